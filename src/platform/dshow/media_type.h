/*
 * Gives portable value types for GUIDs, rectangles and video format blocks, so that media types
 * can be copied and compared without manual memory management. Subtypes come in two sorts: those
 * built from a four-character code, which convert both ways through FourCCGuid and FourCCOf, and
 * fixed GUIDs such as the RGB ones, which can just be compared. In AM_MEDIA_TYPE the format type
 * decides whether the embedded video block counts, and its accessors enforce that by returning
 * null otherwise.
 */
#pragma once

// Media types as capture devices describe them: GUIDs for major type,
// subtype, format type and pin category, and the VIDEOINFOHEADER format
// block.

#include <cstdint>

#include "platform/dshow/hresult.h"

namespace dshow {

// A default-constructed GUID is all zeros and so equals GUID_NULL, which is what the GUID fields
// of a fresh AM_MEDIA_TYPE hold.
struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};
  // Being constexpr lets FourCCOf, which compares through it, be evaluated at compile time.
  constexpr bool operator==(const GUID& o) const {
    if (Data1 != o.Data1 || Data2 != o.Data2 || Data3 != o.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (Data4[i] != o.Data4[i]) return false;
    return true;
  }
};

inline constexpr GUID GUID_NULL{};

// The first character lands in the lowest byte: "YUY2" gives 0x32595559. Each char passes through
// uint8_t first, because a negative char would otherwise be sign-extended and set the higher
// bytes.
inline constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}

// The subtype GUID made from a four-character code:
// {code-0000-0010-8000-00AA00389B71}.
inline constexpr GUID FourCCGuid(uint32_t fourcc) {
  return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
// The array of five is four characters and the terminator, so a literal of another length does not
// compile.
inline constexpr GUID FourCCGuid(const char (&code)[5]) {
  return FourCCGuid(MakeFourCC(code[0], code[1], code[2], code[3]));
}
// The four-character code of a subtype built that way, 0 for any other GUID.
inline constexpr uint32_t FourCCOf(const GUID& g) { return FourCCGuid(g.Data1) == g ? g.Data1 : 0; }

// The major types use the same GUID pattern as the code-based subtypes, so FourCCOf returns a
// non-zero code for them too. It cannot tell a major type from a subtype.
inline constexpr GUID MEDIATYPE_Video = FourCCGuid("vids");
inline constexpr GUID MEDIATYPE_Audio = FourCCGuid("auds");
inline constexpr GUID MEDIATYPE_Interleaved = FourCCGuid("iavs");
// The AVI file a capture graph builder writes.
inline constexpr GUID MEDIASUBTYPE_Avi{
    0xE436EB88, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

inline constexpr GUID MEDIASUBTYPE_AYUV = FourCCGuid("AYUV");
inline constexpr GUID MEDIASUBTYPE_UYVY = FourCCGuid("UYVY");
inline constexpr GUID MEDIASUBTYPE_Y411 = FourCCGuid("Y411");
inline constexpr GUID MEDIASUBTYPE_Y41P = FourCCGuid("Y41P");
inline constexpr GUID MEDIASUBTYPE_Y211 = FourCCGuid("Y211");
inline constexpr GUID MEDIASUBTYPE_YUY2 = FourCCGuid("YUY2");
inline constexpr GUID MEDIASUBTYPE_YVYU = FourCCGuid("YVYU");
inline constexpr GUID MEDIASUBTYPE_YUYV = FourCCGuid("YUYV");
inline constexpr GUID MEDIASUBTYPE_I420 = FourCCGuid("I420");
inline constexpr GUID MEDIASUBTYPE_YV12 = FourCCGuid("YV12");
inline constexpr GUID MEDIASUBTYPE_NV12 = FourCCGuid("NV12");
inline constexpr GUID MEDIASUBTYPE_Y800 = FourCCGuid("Y800");
inline constexpr GUID MEDIASUBTYPE_MJPG = FourCCGuid("MJPG");
// The RGB subtypes do not follow the four-character pattern, so FourCCOf gives 0 for them and code
// must compare the GUID itself.
inline constexpr GUID MEDIASUBTYPE_RGB565{
    0xE436EB7B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB555{
    0xE436EB7C, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB24{
    0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB32{
    0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

inline constexpr GUID FORMAT_VideoInfo{
    0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_WaveFormatEx{
    0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_MPEGVideo{
    0x05589F82, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
// Not accepted by AM_MEDIA_TYPE::HasVideoInfo, because its block does not begin with the
// VIDEOINFOHEADER layout.
inline constexpr GUID FORMAT_VideoInfo2{
    0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};

// Pin categories of a capture filter's output pins.
inline constexpr GUID PIN_CATEGORY_CAPTURE{
    0xFB6C4281, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
inline constexpr GUID PIN_CATEGORY_PREVIEW{
    0xFB6C4282, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};

// 100-nanosecond units.
using REFERENCE_TIME = int64_t;

struct RECT {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const RECT&) const = default;
};

struct SIZE {
  int32_t cx = 0, cy = 0;
  bool operator==(const SIZE&) const = default;
};

// Field order and widths follow the Windows structure. The fields add up to 40 bytes, the value
// biSize starts with.
struct BITMAPINFOHEADER {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;  // four-character code, 0 for RGB
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
  bool operator==(const BITMAPINFOHEADER&) const = default;
};

struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  uint32_t dwBitRate = 0;
  uint32_t dwBitErrorRate = 0;
  // Duration of one frame, not a rate: 25 frames per second is 400,000 units of 100 ns. Zero gives
  // no rate, so check it before dividing.
  REFERENCE_TIME AvgTimePerFrame = 0;
  BITMAPINFOHEADER bmiHeader;
  bool operator==(const VIDEOINFOHEADER&) const = default;
};

// The format block of a video media type is held by value; it is valid
// when formattype is FORMAT_VideoInfo or FORMAT_MPEGVideo (both begin with
// the VIDEOINFOHEADER layout).
struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  bool bFixedSizeSamples = true;
  bool bTemporalCompression = false;
  uint32_t lSampleSize = 0;
  GUID formattype;
  // Present in each object whatever the format type says; read it through VideoInfo() so that a
  // block that does not apply is not mistaken for data.
  VIDEOINFOHEADER videoInfo;

  bool HasVideoInfo() const {
    return formattype == FORMAT_VideoInfo || formattype == FORMAT_MPEGVideo;
  }
  // The pointer leads into this object: it is not to be freed and is valid as long as the object
  // lives. It is null for FORMAT_VideoInfo2, audio formats and an unset format type, so set
  // formattype before filling the block through it.
  VIDEOINFOHEADER* VideoInfo() { return HasVideoInfo() ? &videoInfo : nullptr; }
  const VIDEOINFOHEADER* VideoInfo() const { return HasVideoInfo() ? &videoInfo : nullptr; }
  // Compares videoInfo even when the format type makes it meaningless, so two audio types with
  // different leftovers in that block are unequal.
  bool operator==(const AM_MEDIA_TYPE&) const = default;
};

}  // namespace dshow
