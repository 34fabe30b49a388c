/*
 * Turns result codes into readable text and carries a code inside an exception. The one-argument
 * constructor asks ErrorText for the text and delegates to the two-argument one, which builds the
 * what() string and keeps the number for Code(). The string is stored as UTF-8 by toStdString,
 * which is the encoding Text() reads back.
 */
#include "platform/dshow/hresult.h"

#include <array>

namespace dshow {
namespace {

struct ErrorEntry {
  HRESULT code;
  const char* text;
};

// The array's size is deduced from the entries, so a new code needs just one more entry. No
// success code is listed.
constexpr std::array kErrorTexts{
    ErrorEntry{E_FAIL, "Unspecified error."},
    ErrorEntry{E_OUTOFMEMORY, "Not enough memory to complete this operation."},
    ErrorEntry{E_INVALIDARG, "One or more arguments are not valid."},
    ErrorEntry{HR_FILE_NOT_FOUND, "Cannot find the file specified."},
    ErrorEntry{HR_PATH_NOT_FOUND, "Cannot find the path specified."},
    ErrorEntry{HR_ACCESS_DENIED, "Access to the file is denied."},
    ErrorEntry{HR_DISK_FULL, "There is not enough space on the disk."},
    ErrorEntry{HR_DEVICE_BUSY, "The requested resource is in use."},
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

}  // namespace

// The first matching entry wins, and a code without one, S_OK included, gives the fallback text.
QString ErrorText(HRESULT code) {
  for (const auto& e : kErrorTexts)
    if (e.code == code) return QString::fromLatin1(e.text);
  return QStringLiteral("Unknown error.");
}

// HRESULT is signed, so the cast keeps the hex digits from starting with a minus. E_FAIL reads
// "Unspecified error. ($80004005).", and padding to eight digits turns 1 into 00000001. Passing
// both strings in one arg() call keeps a percent mark within system_text from being taken as a
// placeholder.
EDirectShowError::EDirectShowError(const QString& system_text, HRESULT code)
    : std::runtime_error(QStringLiteral("%1 ($%2).")
                             .arg(system_text, QString::number(static_cast<uint32_t>(code), 16)
                                                   .toUpper()
                                                   .rightJustified(8, QLatin1Char('0')))
                             .toStdString()),
      code_(code) {}

EDirectShowError::EDirectShowError(HRESULT code) : EDirectShowError(ErrorText(code), code) {}

}  // namespace dshow
