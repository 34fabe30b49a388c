/*
 * Reads GStreamer error messages and assembles bins; lookups return owned references, while
 * ParseBin returns a bin still floating for its parent to sink.
 */
#include "platform/dshow/gst_util.h"

namespace dshow {

GstErrorInfo ParseErrorMessage(GstMessage* msg) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(msg, &error, &debug);
  return {GErrorPtr(error), GCharPtr(debug)};
}

GstElement* ParseBin(const char* description, const char* who) {
  GError* raw = nullptr;
  GstElement* bin = gst_parse_bin_from_description(description, TRUE, &raw);
  GErrorPtr error(raw);
  // The parser can report an error and still return a bin, so both are released.
  if (error) {
    g_warning("%s: %s", who, error->message);
    drop_floating(bin);
    return nullptr;
  }
  return bin;
}

GstElementPtr ChildByName(GstElement* bin, const char* name) {
  return GstElementPtr(gst_bin_get_by_name(GST_BIN(bin), name));
}

bool SetCapsFilter(GstElement* bin, const char* name, GstCapsPtr caps) {
  const GstElementPtr filter = ChildByName(bin, name);
  if (!filter) return false;
  g_object_set(filter.get(), "caps", caps.get(), nullptr);
  return true;
}

bool AddChain(GstBin* bin, const std::vector<GstElement*>& chain) {
  bool ok = true;
  for (GstElement* e : chain) ok = ok && e;
  // Nothing is in the bin yet, so one null element releases all the others.
  if (!ok) {
    for (GstElement* e : chain) drop_floating(e);
    return false;
  }
  GstElement* previous = nullptr;
  for (GstElement* e : chain) {
    // If linking A to B fails, both stay in the bin and a following C is dropped.
    if (!ok) {
      drop_floating(e);
      continue;
    }
    if (!gst_bin_add(bin, e)) {  // a name taken by another branch
      drop_floating(e);
      ok = false;
      continue;
    }
    if (previous && !gst_element_link(previous, e)) ok = false;
    previous = e;
  }
  return ok;
}

}  // namespace dshow
