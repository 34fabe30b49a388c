#pragma once

// The analog video decoder of a capture device: its TV standards.

#include <QString>

#include "platform/dshow/admission.h"

namespace dshow {

// Bit values of the analog TV standards; the settings store these.
enum AnalogVideoStandard : long {
  AnalogVideo_None = 0,
  AnalogVideo_NTSC_M = 0x1,
  AnalogVideo_NTSC_M_J = 0x2,
  AnalogVideo_NTSC_433 = 0x4,
  AnalogVideo_PAL_B = 0x10,
  AnalogVideo_PAL_D = 0x20,
  AnalogVideo_PAL_G = 0x40,
  AnalogVideo_PAL_H = 0x80,
  AnalogVideo_PAL_I = 0x100,
  AnalogVideo_PAL_M = 0x200,
  AnalogVideo_PAL_N = 0x400,
  AnalogVideo_PAL_60 = 0x800,
  AnalogVideo_SECAM_B = 0x1000,
  AnalogVideo_SECAM_D = 0x2000,
  AnalogVideo_SECAM_G = 0x4000,
  AnalogVideo_SECAM_H = 0x8000,
  AnalogVideo_SECAM_K = 0x10000,
  AnalogVideo_SECAM_K1 = 0x20000,
  AnalogVideo_SECAM_L = 0x40000,
  AnalogVideo_SECAM_L1 = 0x80000,
  AnalogVideo_PAL_N_COMBO = 0x100000,
};

inline constexpr long AnalogVideo_NTSC_Mask = 0x7;
inline constexpr long AnalogVideo_PAL_Mask = 0x100FF0;
inline constexpr long AnalogVideo_SECAM_Mask = 0xFF000;

class IAMAnalogVideoDecoder {
 public:
  virtual ~IAMAnalogVideoDecoder() = default;
  virtual HRESULT get_AvailableTVFormats(long* standards) = 0;
  virtual HRESULT put_TVFormat(long standard) = 0;
  virtual HRESULT get_TVFormat(long* standard) = 0;
  // 1 when the decoder is locked to a picture.
  virtual HRESULT get_HorizontalLocked(long* locked) = 0;
  virtual HRESULT get_NumberOfLines(long* lines) = 0;
};

// What every backend's decoder shares: each call is admitted and its result
// pointer checked; the backend reads and sets its hardware.
class AnalogVideoDecoderBase : public IAMAnalogVideoDecoder, public TAdmission {
 public:
  HRESULT get_AvailableTVFormats(long* standards) override;
  HRESULT put_TVFormat(long standard) override;
  HRESULT get_TVFormat(long* standard) override;
  HRESULT get_HorizontalLocked(long* locked) override;
  HRESULT get_NumberOfLines(long* lines) override;

 protected:
  virtual long AvailableStandards() = 0;
  virtual HRESULT ApplyTVFormat(long standard) = 0;
  virtual HRESULT ReadTVFormat(long* standard) = 0;
  virtual HRESULT ReadHorizontalLocked(long* locked) = 0;
  virtual HRESULT ReadNumberOfLines(long* lines) = 0;
};

// "PAL_B", "NTSC_M", ... for one bit; empty for anything else.
QString AnalogVideoStandardName(long standard);
// 525 for the 60 Hz standards, 625 for the others, 0 for none.
long NumberOfLines(long standard);
// Exactly one known bit set.
bool IsSingleStandard(long standard);

}  // namespace dshow
