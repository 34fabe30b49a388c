/*
 * Plays a capture device through the sound output with a GStreamer pipeline described as text.
 * Start joins source, queue, converters and sink, and stores the pipeline and device name only
 * after the change to PLAYING was accepted, so a failed Start leaves nothing running, not even the
 * previous loop. Stop is the one way down, for a restart as for the destructor.
 */
#include "platform/win/line_in_loop.h"

#include <gst/gst.h>

#include "platform/backends.h"
#include "platform/dshow/gst_util.h"

namespace win {
namespace {

// Small buffers keep the sound close to the picture.
constexpr const char* kLowLatency = "buffer-time=40000 latency-time=10000";

QString source_of(const QString& device) {
  if (device == QLatin1String("sim"))
    return QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.2");
  QString quoted = device;
  // The name goes between quotes in the launch text; a quote inside it would end the value early.
  quoted.replace('"', QString());
  return QStringLiteral("alsasrc device=\"%1\" %2").arg(quoted, QLatin1String(kLowLatency));
}

QString sink() {
  if (platform::IsTest(platform::Slot::AudioOutput)) return QStringLiteral("fakesink sync=true");
  if (GstElementFactory* f = gst_element_factory_find("alsasink")) {
    gst_object_unref(f);
    return QStringLiteral("alsasink device=default %1").arg(QLatin1String(kLowLatency));
  }
  return QStringLiteral("autoaudiosink");
}

}  // namespace

TLineInLoop::~TLineInLoop() { Stop(); }

bool TLineInLoop::Start(const QString& device, QString& error) {
  if (pipeline_ && device == device_) return true;
  Stop();
  const QString description = source_of(device) +
                              " ! queue max-size-time=100000000 leaky=downstream"
                              " ! audioconvert ! audioresample ! " +
                              sink();
  GError* err = nullptr;
  dshow::GstElementPtr pipeline(gst_parse_launch(description.toUtf8().constData(), &err));
  // The parser can report an error and still return an element, so the error is checked first.
  if (err) {
    error =
        QStringLiteral("line-in loop from \"%1\": %2").arg(device, QString::fromUtf8(err->message));
    g_error_free(err);
    return false;
  }
  if (!pipeline) {
    error = QStringLiteral("line-in loop from \"%1\" could not be built").arg(device);
    return false;
  }
  if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    // Elements must be back in NULL before their last reference goes, also after a failed start.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    error = QStringLiteral("line-in loop from \"%1\" does not start").arg(device);
    return false;
  }
  pipeline_ = std::move(pipeline);
  device_ = device;
  return true;
}

void TLineInLoop::Stop() {
  if (!pipeline_) return;
  gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
  pipeline_.reset();
  device_.clear();
}

}  // namespace win
