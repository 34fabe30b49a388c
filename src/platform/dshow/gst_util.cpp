/*
 * Helpers that build bins from text or element lists, find and configure elements inside them, and
 * unpack error messages. Built bins go out as raw floating pointers for the caller to adopt, while
 * looked-up elements come back in owners that release their reference.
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
  // The parser can report an error and still return a partly built bin, so the error decides and
  // that bin is released.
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
  // Checked before anything is added, so a null entry leaves the bin untouched.
  bool ok = true;
  for (GstElement* e : chain) ok = ok && e;
  if (!ok) {
    for (GstElement* e : chain) drop_floating(e);
    return false;
  }
  GstElement* previous = nullptr;
  for (GstElement* e : chain) {
    // After a failure the rest are released, but those already added stay in the bin: if a-b fails
    // to link in a, b, c, the bin keeps a and b, and c is dropped.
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

bool AnyElementOf(GstBin* bin, const std::function<bool(GstElement*)>& visit) {
  if (!bin) return false;
  GstIterator* it = gst_bin_iterate_recurse(bin);
  GValue item = G_VALUE_INIT;
  bool found = false;
  while (!found && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    found = visit(GST_ELEMENT(g_value_get_object(&item)));
    // Drops the value's reference, so visit must take its own to keep the element.
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  return found;
}

bool HasElementOf(GstBin* bin, const char* factory) {
  return AnyElementOf(bin, [factory](GstElement* element) {
    GstElementFactory* f = gst_element_get_factory(element);
    return f && g_strcmp0(GST_OBJECT_NAME(f), factory) == 0;
  });
}

}  // namespace dshow
