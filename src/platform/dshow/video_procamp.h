#pragma once

// The picture controls of a capture device: brightness, contrast, hue,
// saturation and the others a card offers.

#include <QString>

#include "platform/dshow/admission.h"

namespace dshow {

enum VideoProcAmpProperty : long {
  VideoProcAmp_Brightness = 0,
  VideoProcAmp_Contrast = 1,
  VideoProcAmp_Hue = 2,
  VideoProcAmp_Saturation = 3,
  VideoProcAmp_Sharpness = 4,
  VideoProcAmp_Gamma = 5,
  VideoProcAmp_ColorEnable = 6,
  VideoProcAmp_WhiteBalance = 7,
  VideoProcAmp_BacklightCompensation = 8,
  VideoProcAmp_Gain = 9,
};
inline constexpr long kVideoProcAmpPropertyCount = VideoProcAmp_Gain + 1;

enum VideoProcAmpFlags : long {
  VideoProcAmp_Flags_Auto = 0x1,
  VideoProcAmp_Flags_Manual = 0x2,
};

// The device has no such control.
inline constexpr HRESULT E_PROP_ID_UNSUPPORTED = static_cast<HRESULT>(0x80070490u);

class IAMVideoProcAmp {
 public:
  virtual ~IAMVideoProcAmp() = default;
  virtual HRESULT GetRange(long property, long* min, long* max, long* stepping_delta,
                           long* default_value, long* caps_flags) = 0;
  virtual HRESULT Set(long property, long value, long flags) = 0;
  virtual HRESULT Get(long property, long* value, long* flags) = 0;
};

// The range of one control as a device reports it.
struct ProcAmpRange {
  long min = 0, max = 0, step = 1, default_value = 0;
};

// What every backend shares: calls admitted, pointers and ranges checked
// (a value outside the range is E_INVALIDARG); the backend reads and
// writes its hardware.
class VideoProcAmpBase : public IAMVideoProcAmp, public TAdmission {
 public:
  HRESULT GetRange(long property, long* min, long* max, long* stepping_delta, long* default_value,
                   long* caps_flags) override;
  HRESULT Set(long property, long value, long flags) override;
  HRESULT Get(long property, long* value, long* flags) override;

 protected:
  // False when the device lacks the control.
  virtual bool Range(long property, ProcAmpRange* range) = 0;
  virtual HRESULT Read(long property, long* value) = 0;
  virtual HRESULT Write(long property, long value) = 0;
};

// "Brightness", "Contrast", ...; empty for an unknown property.
QString VideoProcAmpPropertyName(long property);

}  // namespace dshow
