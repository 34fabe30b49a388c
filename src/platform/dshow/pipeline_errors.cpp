/*
 * Translates between error worlds: a table scanned from the top turns a GError's domain and code
 * into an HRESULT, and EDirectShowError turns an HRESULT into text. Specific codes stand above
 * their domain's catch-all row, so a new row placed below the catch-all would never be reached.
 */
#include "platform/dshow/pipeline_errors.h"

#include <array>

namespace dshow {
namespace {

// The domain is held as a function, not a value: GStreamer registers its quarks at run time, so
// they cannot sit in a constexpr table.
struct DomainEntry {
  GQuark (*domain)();
  int code;  // -1: any code of the domain
  HRESULT hr;
};

// First match wins.
constexpr std::array kGstErrors{
    DomainEntry{gst_resource_error_quark, GST_RESOURCE_ERROR_NOT_FOUND, HR_FILE_NOT_FOUND},
    DomainEntry{gst_resource_error_quark, GST_RESOURCE_ERROR_NOT_AUTHORIZED, HR_ACCESS_DENIED},
    DomainEntry{gst_resource_error_quark, GST_RESOURCE_ERROR_OPEN_READ, HR_ACCESS_DENIED},
    DomainEntry{gst_resource_error_quark, GST_RESOURCE_ERROR_NO_SPACE_LEFT, HR_DISK_FULL},
    DomainEntry{gst_resource_error_quark, GST_RESOURCE_ERROR_BUSY, HR_DEVICE_BUSY},
    DomainEntry{gst_resource_error_quark, -1, VFW_E_NOT_FOUND},
    DomainEntry{gst_core_error_quark, GST_CORE_ERROR_MISSING_PLUGIN, VFW_E_CANNOT_RENDER},
    DomainEntry{gst_stream_error_quark, GST_STREAM_ERROR_CODEC_NOT_FOUND, VFW_E_CANNOT_RENDER},
    DomainEntry{gst_stream_error_quark, GST_STREAM_ERROR_TYPE_NOT_FOUND, VFW_E_UNSUPPORTED_STREAM},
    DomainEntry{gst_stream_error_quark, GST_STREAM_ERROR_WRONG_TYPE, VFW_E_UNSUPPORTED_STREAM},
    DomainEntry{gst_stream_error_quark, GST_STREAM_ERROR_FORMAT, VFW_E_UNSUPPORTED_STREAM},
    DomainEntry{gst_stream_error_quark, GST_STREAM_ERROR_DEMUX, VFW_E_INVALID_FILE_FORMAT},
    DomainEntry{gst_stream_error_quark, GST_STREAM_ERROR_DECODE, VFW_E_INVALID_FILE_FORMAT},
    DomainEntry{gst_stream_error_quark, -1, VFW_E_UNSUPPORTED_STREAM},
    DomainEntry{gst_library_error_quark, -1, E_FAIL},
    DomainEntry{gst_core_error_quark, -1, E_FAIL},
};

}  // namespace

QString error_message(HRESULT code) { return EDirectShowError(code).Text(); }

// GST_RESOURCE_ERROR_SEEK, for example, has no row of its own and falls to the resource catch-all,
// VFW_E_NOT_FOUND.
HRESULT hresult_from_gerror(const GError* error) {
  if (!error) return E_FAIL;
  for (const auto& e : kGstErrors)
    if (error->domain == e.domain() && (e.code == -1 || error->code == e.code)) return e.hr;
  // Reached by domains outside the table, such as GIO's.
  return E_FAIL;
}

}  // namespace dshow
