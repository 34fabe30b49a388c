#pragma once

// Pipeline plumbing shared by the graph and the devices.

#include <gst/gst.h>

#include <functional>
#include <vector>

#include "platform/dshow/gst_ptr.h"

namespace dshow {

// The error of an error message, with the element's debug details.
struct GstErrorInfo {
  GErrorPtr error;
  GCharPtr debug;
  const char* Text() const { return error ? error->message : "?"; }
  const char* Details() const { return debug ? debug.get() : ""; }
};
GstErrorInfo ParseErrorMessage(GstMessage* msg);

// A bin from a launch description, its unlinked pads ghosted; floating,
// or null (with a warning naming who asked) when it does not parse.
GstElement* ParseBin(const char* description, const char* who);

// The bin's element of that name.
GstElementPtr ChildByName(GstElement* bin, const char* name);

// Calls `visit` on the bin's elements at any depth until it returns true;
// whether it did.
bool AnyElementOf(GstBin* bin, const std::function<bool(GstElement*)>& visit);

// Whether the bin holds, at any depth, an element made by that factory.
bool HasElementOf(GstBin* bin, const char* factory);

// Gives the caps to the bin's capsfilter of that name; false when it has none.
bool SetCapsFilter(GstElement* bin, const char* name, GstCapsPtr caps);

// Adds the elements to the bin and links them in order; false when one is
// missing or a link fails. Every element is taken.
bool AddChain(GstBin* bin, const std::vector<GstElement*>& chain);

}  // namespace dshow
