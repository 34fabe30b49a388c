#include "platform/dshow/pipeline_errors.h"

#include <array>

#include "platform/dshow/capture_graph.h"
#include "platform/dshow/media_type.h"

namespace dshow {
namespace {

struct ErrorEntry {
  HRESULT code;
  const char* text;
};

constexpr std::array kErrorTexts{
    ErrorEntry{E_FAIL, "Unspecified error."},
    ErrorEntry{E_OUTOFMEMORY, "Not enough memory to complete this operation."},
    ErrorEntry{E_INVALIDARG, "One or more arguments are not valid."},
    ErrorEntry{HR_FILE_NOT_FOUND, "Cannot find the file specified."},
    ErrorEntry{HR_PATH_NOT_FOUND, "Cannot find the path specified."},
    ErrorEntry{HR_ACCESS_DENIED, "Access to the file is denied."},
    ErrorEntry{VFW_E_NOT_FOUND, "The object or name was not found."},
    ErrorEntry{VFW_E_CANNOT_RENDER,
               "No combination of filters could be found to render the stream."},
    ErrorEntry{VFW_E_WRONG_STATE, "The operation cannot be done in the graph's current state."},
    ErrorEntry{VFW_E_TIMEOUT, "The operation timed out."},
    ErrorEntry{VFW_E_INVALID_FILE_FORMAT, "The file format is not valid."},
    ErrorEntry{VFW_E_NO_AUDIO_HARDWARE,
               "Cannot play back the audio stream: no audio hardware is available."},
    ErrorEntry{VFW_E_UNSUPPORTED_STREAM, "Cannot play back the file: the format is not supported."},
    ErrorEntry{VFW_E_CANNOT_LOAD_SOURCE_FILTER,
               "The source filter for this file could not be loaded."},
    ErrorEntry{E_NOINTERFACE, "No such interface supported."},
    ErrorEntry{E_POINTER, "Invalid pointer."},
    ErrorEntry{E_NOTIMPL, "Not implemented."},
    ErrorEntry{VFW_E_NOT_CONNECTED,
               "The operation cannot be performed because the pins are not connected."},
    ErrorEntry{VFW_E_INVALIDMEDIATYPE, "The specified media type is invalid."},
    ErrorEntry{VFW_E_NO_CAPTURE_HARDWARE, "Cannot open the capture device."},
    ErrorEntry{VFW_E_ALREADY_CONNECTED, "The stream is already rendered."},
};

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
    DomainEntry{gst_resource_error_quark, GST_RESOURCE_ERROR_NO_SPACE_LEFT, E_FAIL},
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

QString ErrorText(HRESULT code) {
  for (const auto& e : kErrorTexts)
    if (e.code == code) return QString::fromLatin1(e.text);
  return QStringLiteral("Unknown error.");
}

QString error_message(HRESULT code) { return EDirectShowError(code).Text(); }

HRESULT hresult_from_gerror(const GError* error) {
  if (!error) return E_FAIL;
  for (const auto& e : kGstErrors)
    if (error->domain == e.domain() && (e.code == -1 || error->code == e.code)) return e.hr;
  return E_FAIL;
}

EDirectShowError::EDirectShowError(const QString& system_text, HRESULT code)
    : std::runtime_error(QStringLiteral("%1 ($%2).")
                             .arg(system_text, QString::number(static_cast<uint32_t>(code), 16)
                                                   .toUpper()
                                                   .rightJustified(8, QLatin1Char('0')))
                             .toStdString()),
      code_(code) {}

EDirectShowError::EDirectShowError(HRESULT code) : EDirectShowError(ErrorText(code), code) {}

}  // namespace dshow
