#pragma once

// The result codes of the graph and the device interfaces, their texts,
// and the error the graph raises with them.

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace dshow {

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED
inline constexpr HRESULT HR_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002u);
inline constexpr HRESULT HR_PATH_NOT_FOUND = static_cast<HRESULT>(0x80070003u);
inline constexpr HRESULT HR_ACCESS_DENIED = static_cast<HRESULT>(0x80070005u);
// HRESULT_FROM_WIN32(ERROR_BUSY): the device refuses the change while it streams.
inline constexpr HRESULT HR_DISK_FULL = static_cast<HRESULT>(0x80070070u);
inline constexpr HRESULT HR_DEVICE_BUSY = static_cast<HRESULT>(0x800700AAu);
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0x80040200u);
// The source's stream, or the sink, is already rendered.
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
inline constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
inline constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
inline constexpr HRESULT VFW_E_TIMEOUT = static_cast<HRESULT>(0x8004022Eu);
inline constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = static_cast<HRESULT>(0x8004022Fu);
inline constexpr HRESULT VFW_E_CANNOT_LOAD_SOURCE_FILTER = static_cast<HRESULT>(0x80040241u);
inline constexpr HRESULT VFW_E_NO_AUDIO_HARDWARE = static_cast<HRESULT>(0x80040256u);
// The filter's device cannot be opened.
inline constexpr HRESULT VFW_E_NO_CAPTURE_HARDWARE = static_cast<HRESULT>(0x80040263u);
inline constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);

inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// The error texts the platform would give for a result code.
QString ErrorText(HRESULT code);

// Raised by graph operations the player treats as errors. what() holds the
// full text the default error box shows: "<system text> ($<HEX code>)."
class EDirectShowError : public std::runtime_error {
 public:
  EDirectShowError(const QString& system_text, HRESULT code);
  // The platform's own text for the code.
  explicit EDirectShowError(HRESULT code);
  HRESULT Code() const { return code_; }
  QString Text() const { return QString::fromUtf8(what()); }

 private:
  HRESULT code_;
};

}  // namespace dshow
