#pragma once

// Turns GStreamer's errors into the result codes the graph reports.

#include <gst/gst.h>

#include "platform/dshow/filtergraph.h"

namespace dshow {

// The code for an error a pipeline posted.
HRESULT hresult_from_gerror(const GError* error);

// "<system text> ($XXXXXXXX)."
QString error_message(HRESULT code);

}  // namespace dshow
