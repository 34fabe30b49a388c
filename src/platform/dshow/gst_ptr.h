#pragma once

// Small owners for GStreamer and GLib objects, so every path releases them.

#include <gst/gst.h>

#include <memory>

namespace dshow {

struct GstObjectUnref {
  void operator()(gpointer p) const {
    if (p) gst_object_unref(p);
  }
};
struct GstMiniObjectUnref {
  void operator()(gpointer p) const {
    if (p) gst_mini_object_unref(GST_MINI_OBJECT_CAST(p));
  }
};
struct GErrorFree {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};

template <typename T>
using GstObjectPtr = std::unique_ptr<T, GstObjectUnref>;
using GstElementPtr = GstObjectPtr<GstElement>;
using GstBusPtr = GstObjectPtr<GstBus>;
using GstPadPtr = GstObjectPtr<GstPad>;

using GstMessagePtr = std::unique_ptr<GstMessage, GstMiniObjectUnref>;
using GstCapsPtr = std::unique_ptr<GstCaps, GstMiniObjectUnref>;
using GstSamplePtr = std::unique_ptr<GstSample, GstMiniObjectUnref>;
using GstQueryPtr = std::unique_ptr<GstQuery, GstMiniObjectUnref>;

// Plain GObjects (discoverer, its results).
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GCharPtr = std::unique_ptr<gchar, GFree>;

// Takes a floating reference (fresh from a factory) into an owner.
template <typename T>
GstObjectPtr<T> adopt_floating(T* object) {
  if (object) gst_object_ref_sink(object);
  return GstObjectPtr<T>(object);
}

// A new owning reference to an object someone else holds.
template <typename T>
GstObjectPtr<T> add_ref(T* object) {
  if (object) gst_object_ref(object);
  return GstObjectPtr<T>(object);
}

// Releases an element that was never added anywhere, floating or not.
inline void drop_floating(GstElement* element) {
  if (element) gst_object_unref(gst_object_ref_sink(element));
}

}  // namespace dshow
