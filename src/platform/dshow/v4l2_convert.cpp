/*
 * Translates DirectShow values to V4L2 or GStreamer ones and back by table look-up and integer
 * arithmetic, without touching a device. Pixel formats, aliases and TV standards sit in constant
 * tables that the look-ups scan from the front. ReferenceTimeToInterval rests on FrameRateOf, so
 * both recognise the same rates. MapCrossbarInputs classifies the inputs by tuner flag or name,
 * then orders the pins, and only then links partners, because a partner is stored as an index into
 * the final order.
 */
#include "platform/dshow/v4l2_convert.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <numeric>

#include "platform/dshow/analog_decoder.h"
#include "platform/dshow/crossbar.h"
#include "platform/dshow/tuner.h"

namespace dshow::v4l2 {

namespace {

// Searched front to back: the first entry with a V4L2 code or a GStreamer
// format is the one a reverse look-up finds (YUY2 before its alias YUYV).
const std::vector<PixelFormat> kPixelFormats = {
    {MEDIASUBTYPE_YUY2, "YUY2", V4L2_PIX_FMT_YUYV, "YUY2", 16, false, false},
    {MEDIASUBTYPE_UYVY, "UYVY", V4L2_PIX_FMT_UYVY, "UYVY", 16, false, false},
    {MEDIASUBTYPE_YVYU, "YVYU", V4L2_PIX_FMT_YVYU, "YVYU", 16, false, false},
    {MEDIASUBTYPE_YUYV, "YUYV", V4L2_PIX_FMT_YUYV, "YUY2", 16, false, false},
    {MEDIASUBTYPE_AYUV, "AYUV", V4L2_PIX_FMT_VUYA32, "VUYA", 32, false, false},
    {MEDIASUBTYPE_Y411, "Y411", 0, "IYU1", 12, false, false},
    {MEDIASUBTYPE_Y41P, "Y41P", V4L2_PIX_FMT_Y41P, nullptr, 12, false, false},
    {MEDIASUBTYPE_Y211, "Y211", 0, nullptr, 8, false, false},
    {MEDIASUBTYPE_I420, "I420", V4L2_PIX_FMT_YUV420, "I420", 12, true, false},
    {MEDIASUBTYPE_YV12, "YV12", V4L2_PIX_FMT_YVU420, "YV12", 12, true, false},
    {MEDIASUBTYPE_NV12, "NV12", V4L2_PIX_FMT_NV12, "NV12", 12, true, false},
    {MEDIASUBTYPE_Y800, "Y800", V4L2_PIX_FMT_GREY, "GRAY8", 8, false, false},
    {MEDIASUBTYPE_RGB24, "RGB24", V4L2_PIX_FMT_BGR24, "BGR", 24, false, false},
    {MEDIASUBTYPE_RGB32, "RGB32", V4L2_PIX_FMT_XBGR32, "BGRx", 32, false, false},
    {MEDIASUBTYPE_RGB565, "RGB565", V4L2_PIX_FMT_RGB565, "RGB16", 16, false, false},
    {MEDIASUBTYPE_RGB555, "RGB555", V4L2_PIX_FMT_RGB555, "RGB15", 16, false, false},
    {MEDIASUBTYPE_MJPG, "MJPG", V4L2_PIX_FMT_MJPEG, "image/jpeg", 24, false, true},
};

// Older or other names drivers give the same layouts.
struct V4l2Alias {
  // FindByV4l2 replaces alias with canonical before it searches kPixelFormats, so canonical has to
  // be a code that table holds.
  uint32_t alias, canonical;
};
constexpr V4l2Alias kV4l2Aliases[] = {
    {V4L2_PIX_FMT_BGR32, V4L2_PIX_FMT_XBGR32},
    {V4L2_PIX_FMT_JPEG, V4L2_PIX_FMT_MJPEG},
};

struct StandardMap {
  long standard;
  uint64_t v4l2;
};

// Setting a standard gives the driver every variant the standard covers;
// reading maps each variant back to the standard it belongs to.
constexpr StandardMap kStandards[] = {
    {AnalogVideo_NTSC_M, V4L2_STD_NTSC_M | V4L2_STD_NTSC_M_KR},
    {AnalogVideo_NTSC_M_J, V4L2_STD_NTSC_M_JP},
    {AnalogVideo_NTSC_433, V4L2_STD_NTSC_443},
    {AnalogVideo_PAL_B, V4L2_STD_PAL_B | V4L2_STD_PAL_B1},
    {AnalogVideo_PAL_D, V4L2_STD_PAL_D | V4L2_STD_PAL_D1 | V4L2_STD_PAL_K},
    {AnalogVideo_PAL_G, V4L2_STD_PAL_G},
    {AnalogVideo_PAL_H, V4L2_STD_PAL_H},
    {AnalogVideo_PAL_I, V4L2_STD_PAL_I},
    {AnalogVideo_PAL_M, V4L2_STD_PAL_M},
    {AnalogVideo_PAL_N, V4L2_STD_PAL_N},
    {AnalogVideo_PAL_60, V4L2_STD_PAL_60},
    {AnalogVideo_SECAM_B, V4L2_STD_SECAM_B},
    {AnalogVideo_SECAM_D, V4L2_STD_SECAM_D},
    {AnalogVideo_SECAM_G, V4L2_STD_SECAM_G},
    {AnalogVideo_SECAM_H, V4L2_STD_SECAM_H},
    {AnalogVideo_SECAM_K, V4L2_STD_SECAM_K},
    {AnalogVideo_SECAM_K1, V4L2_STD_SECAM_K1},
    {AnalogVideo_SECAM_L, V4L2_STD_SECAM_L},
    {AnalogVideo_SECAM_L1, V4L2_STD_SECAM_LC},
    {AnalogVideo_PAL_N_COMBO, V4L2_STD_PAL_Nc},
};

// Frequencies are multiplied by 16 before dividing, which keeps the 62.5 Hz unit in whole numbers:
// 1,000 Hz are exactly 16 units.
constexpr uint64_t kHzPerUnit16 = 1'000'000;  // 16 units of 62.5 kHz per MHz
constexpr uint64_t kHzPerUnit16Low = 1'000;   // 16 units of 62.5 Hz per kHz

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char holding a non-ASCII byte can be.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool contains(const std::string& haystack, const char* needle) {
  return haystack.find(needle) != std::string::npos;
}

// The tuner flag beats any name, and the order of the tests decides names that hold several
// keywords. A name with none of them counts as composite.
long video_connector(const VideoInputInfo& in) {
  if (in.is_tuner) return PhysConn_Video_Tuner;
  const std::string name = lower(in.name);
  // "Composite over S-Video" is a composite signal on the S-video socket.
  if (contains(name, "composite") || contains(name, "cvbs")) return PhysConn_Video_Composite;
  if (contains(name, "s-video") || contains(name, "svideo") || contains(name, "s video"))
    return PhysConn_Video_SVideo;
  if (contains(name, "scart")) return PhysConn_Video_SCART;
  if (contains(name, "component")) return PhysConn_Video_YRYBY;
  if (contains(name, "camera") || contains(name, "usb")) return PhysConn_Video_USB;
  return PhysConn_Video_Composite;
}

// Keywords match anywhere in the name and the tuner words come first, so "TV Line" becomes a tuner
// pin. A name without a keyword becomes AUX.
long audio_connector(const AudioInputInfo& in) {
  const std::string name = lower(in.name);
  if (contains(name, "tuner") || contains(name, "tv") || contains(name, "television") ||
      contains(name, "radio"))
    return PhysConn_Audio_Tuner;
  if (contains(name, "mic")) return PhysConn_Audio_Mic;
  if (contains(name, "line")) return PhysConn_Audio_Line;
  return PhysConn_Audio_AUX;
}

}  // namespace

const std::vector<PixelFormat>& PixelFormats() { return kPixelFormats; }

const PixelFormat* FindBySubtype(const GUID& subtype) {
  for (const auto& f : kPixelFormats)
    if (f.subtype == subtype) return &f;
  return nullptr;
}

const PixelFormat* FindByV4l2(uint32_t pixelformat) {
  // Zero marks table entries without a V4L2 code; without this test a zero argument would find
  // Y411.
  if (pixelformat == 0) return nullptr;
  for (const auto& a : kV4l2Aliases)
    if (a.alias == pixelformat) pixelformat = a.canonical;
  for (const auto& f : kPixelFormats)
    if (f.v4l2 == pixelformat) return &f;
  return nullptr;
}

const PixelFormat* FindByGst(const char* gst_format) {
  if (!gst_format) return nullptr;
  // Entries unknown to GStreamer hold a null name, which must not reach strcmp.
  for (const auto& f : kPixelFormats)
    if (f.gst_format && std::strcmp(f.gst_format, gst_format) == 0) return &f;
  return nullptr;
}

uint32_t BytesPerLine(const PixelFormat& format, uint32_t width) {
  if (format.compressed) return 0;
  if (format.planar) return width;  // the luma plane
  // Rounds up to whole bytes: 5 pixels of 12 bits are 60 bits and take 8 bytes.
  return static_cast<uint32_t>((uint64_t(width) * format.bits_per_pixel + 7) / 8);
}

// Planar formats count all their planes through the bits per pixel, since BytesPerLine covers luma
// alone: I420 at 640x480 gives 460,800 bytes. Packed formats multiply the rounded-up line, so the
// size agrees with BytesPerLine.
uint32_t ImageSize(const PixelFormat& format, uint32_t width, uint32_t height) {
  if (format.planar || format.compressed)
    return static_cast<uint32_t>(uint64_t(width) * height * format.bits_per_pixel / 8);
  return static_cast<uint32_t>(uint64_t(BytesPerLine(format, width)) * height);
}

uint32_t HzToTunerUnits(uint64_t hz, uint32_t tuner_capability) {
  // Tested before V4L2_TUNER_CAP_LOW, so a tuner reporting both flags works in whole hertz.
  if (tuner_capability & V4L2_TUNER_CAP_1HZ)
    return static_cast<uint32_t>(std::min<uint64_t>(hz, UINT32_MAX));
  const uint64_t per_16_units =
      tuner_capability & V4L2_TUNER_CAP_LOW ? kHzPerUnit16Low : kHzPerUnit16;
  // Anything this large is past the top unit anyway; checked before hz * 16 can wrap.
  if (hz > (UINT64_MAX - per_16_units / 2) / 16) return UINT32_MAX;
  // Adding half the divisor rounds to the nearest unit. For 48,250,000 Hz without the low flag
  // this is 772,500,000 / 1,000,000, so 772 units.
  const uint64_t units = (hz * 16 + per_16_units / 2) / per_16_units;
  return static_cast<uint32_t>(std::min<uint64_t>(units, UINT32_MAX));
}

uint64_t TunerUnitsToHz(uint32_t units, uint32_t tuner_capability) {
  if (tuner_capability & V4L2_TUNER_CAP_1HZ) return units;
  // The 8 is half of 16 and rounds to the nearest hertz. The coarse unit below needs no rounding,
  // as it is exactly 62,500 Hz.
  if (tuner_capability & V4L2_TUNER_CAP_LOW) return (uint64_t(units) * kHzPerUnit16Low + 8) / 16;
  return uint64_t(units) * kHzPerUnit16 / 16;
}

// Standard bits without a table row are dropped, so a mask of nothing but such bits gives 0.
uint64_t StandardToV4l2(long standards) {
  uint64_t id = 0;
  for (const auto& s : kStandards)
    if (standards & s.standard) id |= s.v4l2;
  return id;
}

// One variant bit is enough to report a standard: V4L2_STD_PAL_K alone reads back as
// AnalogVideo_PAL_D, and setting that again asks for PAL_D, PAL_D1 and PAL_K together.
long StandardFromV4l2(uint64_t std_id) {
  long standards = 0;
  for (const auto& s : kStandards)
    if (std_id & s.v4l2) standards |= s.standard;
  return standards;
}

long SignalFromV4l2(uint16_t signal) {
  // Drivers report 0 or 0xffff for a lock; those that scale a strength
  // count as locked from half scale.
  return signal >= kV4l2SignalThreshold ? AMTUNER_SIGNALPRESENT : AMTUNER_NOSIGNAL;
}

// Rounds to the nearest 100 ns: 1/30 gives 333,333 and 1001/30000 gives 333,667, both of which
// FrameRateOf turns back into the rate. A zero denominator gives 0, which FrameRateOf reads as no
// rate.
REFERENCE_TIME IntervalToReferenceTime(uint32_t numerator, uint32_t denominator) {
  if (denominator == 0) return 0;
  return static_cast<REFERENCE_TIME>((uint64_t(numerator) * 10'000'000 + denominator / 2) /
                                     denominator);
}

void ReferenceTimeToInterval(REFERENCE_TIME avg_time, uint32_t* numerator, uint32_t* denominator) {
  // Handled here because the 0/1 that FrameRateOf returns would become 1/0 when turned upside down
  // below.
  if (avg_time <= 0) {
    *numerator = 0;
    *denominator = 1;
    return;
  }
  int num = 0, den = 0;
  FrameRateOf(avg_time, &num, &den);
  // The interval is the frame rate upside down.
  *numerator = static_cast<uint32_t>(den);
  *denominator = static_cast<uint32_t>(num);
}

// Tries a whole rate first, then a multiple of 1000/1001, then the plain fraction. For 333,667 the
// whole rate 30 misses ten million by 10,010, far over its tolerance of 30. The second test gives
// 30 again with an error of 10,000 against an allowed 30,000, so the result is 30000/1001.
void FrameRateOf(REFERENCE_TIME avg_time, int* numerator, int* denominator) {
  if (avg_time <= 0) {
    *numerator = 0;
    *denominator = 1;
    return;
  }
  const int64_t t = avg_time;
  const int64_t n = (10'000'000 + t / 2) / t;
  // An integer rate whose frame time was rounded to 100 ns.
  if (n > 0 && std::llabs(n * t - 10'000'000) <= n) {
    *numerator = static_cast<int>(n);
    *denominator = 1;
    return;
  }
  // The 1000/1001 rates of the 60 Hz standards.
  const int64_t ntsc_n = (10'010'000 + t / 2) / t;
  if (ntsc_n > 0 && std::llabs(ntsc_n * 1000 * t - 10'010'000'000LL) <= ntsc_n * 1000) {
    *numerator = static_cast<int>(ntsc_n * 1000);
    *denominator = 1001;
    return;
  }
  // Other frame times keep their exact ratio in lowest terms: 800,000 gives 10,000,000 / 800,000,
  // reduced to 25/2.
  const int64_t g = std::gcd<int64_t, int64_t>(10'000'000, t);
  int64_t num = 10'000'000 / g, den = t / g;
  if (den > INT_MAX) {
    // Frame times over 214 s: the nearest rate whose denominator fits an int.
    den = INT_MAX;
    // The numerator is scaled to the clamped denominator and kept at 1 or more, so a very long
    // frame time does not turn into rate 0.
    num = std::max<int64_t>(1, std::llround(1e7L * INT_MAX / t));
    const int64_t r = std::gcd(num, den);
    num /= r;
    den /= r;
  }
  *numerator = static_cast<int>(num);
  *denominator = static_cast<int>(den);
}

std::vector<CrossbarInput> MapCrossbarInputs(const std::vector<VideoInputInfo>& video,
                                             const std::vector<AudioInputInfo>& audio) {
  std::vector<CrossbarInput> pins;
  for (const auto& v : video) pins.push_back({video_connector(v), -1, v.index});
  const bool has_tuner = std::any_of(pins.begin(), pins.end(), [](const CrossbarInput& p) {
    return p.physical_type == PhysConn_Video_Tuner;
  });
  for (const auto& a : audio) pins.push_back({audio_connector(a), -1, a.index});
  if (has_tuner && audio.empty()) pins.push_back({PhysConn_Audio_Tuner, -1, -1});

  // The first pin of each of these kinds takes its place in this order;
  // every other pin follows in the order the device lists it.
  constexpr long kCanonical[] = {PhysConn_Video_Tuner, PhysConn_Video_Composite,
                                 PhysConn_Video_SVideo, PhysConn_Audio_Tuner, PhysConn_Audio_Line};
  std::vector<CrossbarInput> out;
  std::vector<bool> taken(pins.size(), false);
  for (long type : kCanonical) {
    for (size_t i = 0; i < pins.size(); ++i) {
      if (!taken[i] && pins[i].physical_type == type) {
        out.push_back(pins[i]);
        taken[i] = true;
        // Only the first pin of a kind is moved forward; a second composite input stays behind for
        // the loop that appends the rest.
        break;
      }
    }
  }
  for (size_t i = 0; i < pins.size(); ++i)
    if (!taken[i]) out.push_back(pins[i]);

  // A tuner's picture goes with the tuner's sound, other pictures with the
  // line input; and back.
  auto find = [&](long type) -> long {
    for (size_t i = 0; i < out.size(); ++i)
      if (out[i].physical_type == type) return long(i);
    return -1;
  };
  const long video_tuner = find(PhysConn_Video_Tuner), audio_tuner = find(PhysConn_Audio_Tuner);
  const long line = find(PhysConn_Audio_Line), composite = find(PhysConn_Video_Composite);
  // An audio pin that is neither tuner nor line keeps its initial -1. A partner the device lacks
  // also gives -1, since that is what find returns.
  for (auto& pin : out) {
    if (pin.physical_type == PhysConn_Video_Tuner)
      pin.related = audio_tuner;
    else if (pin.physical_type == PhysConn_Audio_Tuner)
      pin.related = video_tuner;
    else if (pin.physical_type == PhysConn_Audio_Line)
      pin.related = composite;
    else if (!IsAudioConnector(pin.physical_type))
      pin.related = line;
  }
  return out;
}

}  // namespace dshow::v4l2
