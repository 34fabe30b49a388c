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

}  // namespace dshow
