#pragma once

// Turns GStreamer's errors into the result codes the graph reports.

#include <gst/gst.h>

#include <QString>

#include "platform/dshow/hresult.h"

namespace dshow {

// The code for an error a pipeline posted.
HRESULT hresult_from_gerror(const GError* error);

// "<system text> ($XXXXXXXX)."
QString error_message(HRESULT code);

}  // namespace dshow
