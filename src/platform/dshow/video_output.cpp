#include "platform/dshow/video_output.h"

#include <gst/gst.h>

#include <QByteArray>
#include <cstdlib>

#include "platform/dshow/gst_ptr.h"

namespace dshow {
namespace {

bool element_exists(const char* factory) {
  GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), factory);
  if (!feature) return false;
  gst_object_unref(feature);
  return true;
}

// xvimagesink reaches READY only where the server offers an adaptor for it.
bool xvideo_usable() {
  if (!element_exists("xvimagesink")) return false;
  GstElementPtr sink = adopt_floating(gst_element_factory_make("xvimagesink", nullptr));
  if (!sink) return false;
  const bool ready = gst_element_set_state(sink.get(), GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
  gst_element_set_state(sink.get(), GST_STATE_NULL);
  return ready;
}

TVideoOutput choose() {
  // The choice is made before Qt starts (the file named at start prerolls
  // meanwhile), so it goes by what Qt will be given.
  const QByteArray forced = qgetenv("ZOL_VIDEO_OUTPUT");
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  const bool x11 = !qgetenv("DISPLAY").isEmpty() && (platform.isEmpty() || platform == "xcb");
  const bool ximage = x11 && element_exists("ximagesink") && element_exists("videocrop");
  if (!ximage) return TVideoOutput::Painted;
  if (forced == "x") return TVideoOutput::XImage;
  if (forced == "xv") return xvideo_usable() ? TVideoOutput::XVideo : TVideoOutput::Painted;
  if (forced == "native") return xvideo_usable() ? TVideoOutput::XVideo : TVideoOutput::XImage;
  return TVideoOutput::Painted;
}

}  // namespace

TVideoOutput OverlayOutput() {
  static const TVideoOutput output = choose();
  return output;
}

const char* VideoOutputName(TVideoOutput output) {
  switch (output) {
    case TVideoOutput::XVideo:
      return "xvimagesink";
    case TVideoOutput::XImage:
      return "ximagesink";
    case TVideoOutput::Painted:
      break;
  }
  return "painted by the window";
}

}  // namespace dshow
