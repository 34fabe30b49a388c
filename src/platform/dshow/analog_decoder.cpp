/*
 * Looks up analog TV standards in one table and puts the shared checks in front of a decoder
 * backend. Each getter asks Admit first, then checks its pointer, then calls the backend, so a
 * refused call returns the refusal even when the pointer is null.
 */
#include "platform/dshow/analog_decoder.h"

namespace dshow {

namespace {

struct StandardInfo {
  long bit;
  const char* name;
  long lines;
};

// Line counts are stored per standard because the family does not decide them: PAL_M and PAL_60
// have 525 lines, the other PAL entries 625.
constexpr StandardInfo kStandards[] = {
    {AnalogVideo_NTSC_M, "NTSC_M", 525},     {AnalogVideo_NTSC_M_J, "NTSC_M_J", 525},
    {AnalogVideo_NTSC_433, "NTSC_433", 525}, {AnalogVideo_PAL_B, "PAL_B", 625},
    {AnalogVideo_PAL_D, "PAL_D", 625},       {AnalogVideo_PAL_G, "PAL_G", 625},
    {AnalogVideo_PAL_H, "PAL_H", 625},       {AnalogVideo_PAL_I, "PAL_I", 625},
    {AnalogVideo_PAL_M, "PAL_M", 525},       {AnalogVideo_PAL_N, "PAL_N", 625},
    {AnalogVideo_PAL_60, "PAL_60", 525},     {AnalogVideo_SECAM_B, "SECAM_B", 625},
    {AnalogVideo_SECAM_D, "SECAM_D", 625},   {AnalogVideo_SECAM_G, "SECAM_G", 625},
    {AnalogVideo_SECAM_H, "SECAM_H", 625},   {AnalogVideo_SECAM_K, "SECAM_K", 625},
    {AnalogVideo_SECAM_K1, "SECAM_K1", 625}, {AnalogVideo_SECAM_L, "SECAM_L", 625},
    {AnalogVideo_SECAM_L1, "SECAM_L1", 625}, {AnalogVideo_PAL_N_COMBO, "PAL_N_COMBO", 625},
};

// Compares the whole value, not single bits: 0x30, PAL_B with PAL_D, finds nothing, and neither
// does 0. The three lookups below then give an empty name, 0 lines and false.
const StandardInfo* find_standard(long standard) {
  for (const auto& s : kStandards)
    if (s.bit == standard) return &s;
  return nullptr;
}

}  // namespace

QString AnalogVideoStandardName(long standard) {
  const StandardInfo* s = find_standard(standard);
  return s ? QString::fromLatin1(s->name) : QString();
}

long NumberOfLines(long standard) {
  const StandardInfo* s = find_standard(standard);
  return s ? s->lines : 0;
}

bool IsSingleStandard(long standard) { return find_standard(standard) != nullptr; }

HRESULT AnalogVideoDecoderBase::get_AvailableTVFormats(long* standards) {
  if (const HRESULT hr = Admit({"get_AvailableTVFormats"}); FAILED(hr)) return hr;
  if (!standards) return E_POINTER;
  *standards = AvailableStandards();
  return S_OK;
}

HRESULT AnalogVideoDecoderBase::put_TVFormat(long standard) {
  // The standard goes into the admission as text, such as "(16)" for PAL_B. ApplyTVFormat runs
  // only after admission, so a refusal leaves the device's format alone.
  if (const HRESULT hr = Admit({"put_TVFormat", CallArguments({standard})}); FAILED(hr)) return hr;
  return ApplyTVFormat(standard);
}

HRESULT AnalogVideoDecoderBase::get_TVFormat(long* standard) {
  if (const HRESULT hr = Admit({"get_TVFormat"}); FAILED(hr)) return hr;
  if (!standard) return E_POINTER;
  return ReadTVFormat(standard);
}

HRESULT AnalogVideoDecoderBase::get_HorizontalLocked(long* locked) {
  if (const HRESULT hr = Admit({"get_HorizontalLocked"}); FAILED(hr)) return hr;
  if (!locked) return E_POINTER;
  return ReadHorizontalLocked(locked);
}

HRESULT AnalogVideoDecoderBase::get_NumberOfLines(long* lines) {
  if (const HRESULT hr = Admit({"get_NumberOfLines"}); FAILED(hr)) return hr;
  if (!lines) return E_POINTER;
  return ReadNumberOfLines(lines);
}

}  // namespace dshow
