/*
 * Checks calls to the picture controls before a backend sees them: admission first, then any
 * pointers, then whether the device has the property, and for Set the flags and the range. Each
 * method asks the backend's Range anew, so no limits are cached here. Controls are presented as
 * manual only.
 */
#include "platform/dshow/video_procamp.h"

#include <array>

namespace dshow {

HRESULT VideoProcAmpBase::GetRange(long property, long* min, long* max, long* stepping_delta,
                                   long* default_value, long* caps_flags) {
  if (const HRESULT hr = Admit({"GetRange"}); FAILED(hr)) return hr;
  if (!min || !max || !stepping_delta || !default_value || !caps_flags) return E_POINTER;
  ProcAmpRange range;
  if (!Range(property, &range)) return E_PROP_ID_UNSUPPORTED;
  *min = range.min;
  *max = range.max;
  *stepping_delta = range.step;
  *default_value = range.default_value;
  *caps_flags = VideoProcAmp_Flags_Manual;
  return S_OK;
}

HRESULT VideoProcAmpBase::Set(long property, long value, long flags) {
  if (const HRESULT hr = Admit({"Set", CallArguments({property, value, flags})}); FAILED(hr))
    return hr;
  ProcAmpRange range;
  if (!Range(property, &range)) return E_PROP_ID_UNSUPPORTED;
  if (flags & VideoProcAmp_Flags_Auto) return E_INVALIDARG;  // no automatic controls
  // Both limits are themselves valid. The step is not compared, so a value between two steps
  // reaches Write.
  if (value < range.min || value > range.max) return E_INVALIDARG;
  return Write(property, value);
}

HRESULT VideoProcAmpBase::Get(long property, long* value, long* flags) {
  if (const HRESULT hr = Admit({"Get"}); FAILED(hr)) return hr;
  if (!value || !flags) return E_POINTER;
  ProcAmpRange range;
  if (!Range(property, &range)) return E_PROP_ID_UNSUPPORTED;
  const HRESULT hr = Read(property, value);
  // The flags are written only on success, so a failed Read leaves the caller's variable as it
  // was.
  if (SUCCEEDED(hr)) *flags = VideoProcAmp_Flags_Manual;
  return hr;
}

QString VideoProcAmpPropertyName(long property) {
  static constexpr std::array kNames{"Brightness",  "Contrast",     "Hue",
                                     "Saturation",  "Sharpness",    "Gamma",
                                     "ColorEnable", "WhiteBalance", "BacklightCompensation",
                                     "Gain"};
  if (property < 0 || property >= long(kNames.size())) return {};
  return QLatin1String(kNames[size_t(property)]);
}

}  // namespace dshow
