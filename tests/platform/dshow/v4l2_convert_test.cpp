/*
 * Pins down the conversions between DirectShow's values and V4L2's: frequencies, TV standards,
 * pixel formats, frame times, signal strength and crossbar pins. The tests pass plain values to
 * free functions, so they need no device and no order among themselves. Where both directions
 * exist, values are also sent there and back, and further rows show where several V4L2 values fall
 * on one DirectShow value. Edge rows cover zero, unknown and very large input.
 */
#include "platform/dshow/v4l2_convert.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include "platform/dshow/analog_decoder.h"
#include "platform/dshow/crossbar.h"
#include "platform/dshow/tuner.h"

using namespace dshow;
using namespace dshow::v4l2;

// CAP_1HZ wins over CAP_LOW when both are set. 48.26 MHz is 772.16 units of 62.5 kHz and gives
// 772; 48.29 MHz is 772.64 and gives 773. UINT64_MAX / 16 + 1 is 2^60, which a plain 64-bit
// multiplication by 16 would wrap to 0.
TEST(V4l2Convert, TunerUnits) {
  struct Case {
    uint64_t hz;
    uint32_t capability;
    uint32_t units;
  };
  const Case cases[] = {
      {48'250'000, 0, 772},  // 62.5 kHz units
      {175'250'000, 0, 2804},
      {855'250'000, 0, 13684},
      {48'260'000, 0, 772},  // rounded to the nearest unit
      {48'290'000, 0, 773},
      {100'000'000, V4L2_TUNER_CAP_LOW, 1'600'000},  // 62.5 Hz units
      {87'500'000, V4L2_TUNER_CAP_LOW, 1'400'000},
      {108'000'000, V4L2_TUNER_CAP_LOW | V4L2_TUNER_CAP_STEREO, 1'728'000},
      {101'700'000, V4L2_TUNER_CAP_1HZ | V4L2_TUNER_CAP_LOW, 101'700'000},
      // Far beyond the top unit: saturates, never wraps round to a small count.
      {UINT64_MAX / 16 + 1, 0, UINT32_MAX},
      {UINT64_MAX, V4L2_TUNER_CAP_LOW, UINT32_MAX},
      {UINT64_MAX, V4L2_TUNER_CAP_1HZ, UINT32_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    EXPECT_EQ(HzToTunerUnits(c.hz, c.capability), c.units);
  }
  EXPECT_EQ(TunerUnitsToHz(772, 0), 48'250'000u);
  EXPECT_EQ(TunerUnitsToHz(1'600'000, V4L2_TUNER_CAP_LOW), 100'000'000u);
  // One unit is 62.5 Hz, and the half is rounded up.
  EXPECT_EQ(TunerUnitsToHz(1, V4L2_TUNER_CAP_LOW), 63u);
  EXPECT_EQ(TunerUnitsToHz(2, V4L2_TUNER_CAP_LOW), 125u);
  // No overflow at the top of the 32-bit unit range.
  EXPECT_EQ(TunerUnitsToHz(UINT32_MAX, 0), uint64_t(UINT32_MAX) * 62'500);
}

TEST(V4l2Convert, StandardsBothWays) {
  // Bits that name no single standard are passed over; each of the others needs a V4L2 mask that
  // leads back to it.
  for (long bit = 1; bit <= AnalogVideo_PAL_N_COMBO; bit <<= 1) {
    if (!IsSingleStandard(bit)) continue;
    SCOPED_TRACE(AnalogVideoStandardName(bit).toStdString());
    EXPECT_NE(StandardToV4l2(bit), 0u);
    EXPECT_EQ(StandardFromV4l2(StandardToV4l2(bit)), bit);
  }
  struct Case {
    long standard;
    uint64_t v4l2;
  };
  const Case to_v4l2[] = {
      {AnalogVideo_PAL_B, V4L2_STD_PAL_B | V4L2_STD_PAL_B1},
      {AnalogVideo_PAL_D, V4L2_STD_PAL_D | V4L2_STD_PAL_D1 | V4L2_STD_PAL_K},
      {AnalogVideo_SECAM_L1, V4L2_STD_SECAM_LC},
      {AnalogVideo_PAL_N_COMBO, V4L2_STD_PAL_Nc},
      {AnalogVideo_NTSC_M_J, V4L2_STD_NTSC_M_JP},
      {AnalogVideo_NTSC_433, V4L2_STD_NTSC_443},
      {AnalogVideo_PAL_B | AnalogVideo_SECAM_K,
       V4L2_STD_PAL_B | V4L2_STD_PAL_B1 | V4L2_STD_SECAM_K},
      {0, 0},
  };
  for (const auto& c : to_v4l2) EXPECT_EQ(StandardToV4l2(c.standard), c.v4l2) << c.standard;
  // On the way back part of a mask is enough: PAL_K alone gives PAL_D, and the Korean NTSC_M_KR
  // gives NTSC_M. ATSC is digital, has no analog bit and gives 0.
  const Case from_v4l2[] = {
      {AnalogVideo_PAL_B | AnalogVideo_PAL_D | AnalogVideo_PAL_G | AnalogVideo_PAL_H |
           AnalogVideo_PAL_I,
       V4L2_STD_PAL},
      {AnalogVideo_PAL_D, V4L2_STD_PAL_K},
      {AnalogVideo_NTSC_M, V4L2_STD_NTSC_M_KR},
      {AnalogVideo_SECAM_L | AnalogVideo_SECAM_L1, V4L2_STD_SECAM_L | V4L2_STD_SECAM_LC},
      {0, V4L2_STD_ATSC_8_VSB},
      {0, 0},
  };
  for (const auto& c : from_v4l2) EXPECT_EQ(StandardFromV4l2(c.v4l2), c.standard) << c.v4l2;
}

// A v4l2 of 0 marks a subtype without a V4L2 format, a null gst one without a GStreamer format.
// GStreamer names follow the byte order in memory, so RGB24, stored blue first, is BGR. MJPG is
// compressed and carries a media type instead of a raw format name.
TEST(V4l2Convert, PixelFormats) {
  struct Case {
    GUID subtype;
    uint32_t v4l2;
    const char* gst;
    uint16_t bits;
  };
  const Case cases[] = {
      {MEDIASUBTYPE_YUY2, V4L2_PIX_FMT_YUYV, "YUY2", 16},
      {MEDIASUBTYPE_UYVY, V4L2_PIX_FMT_UYVY, "UYVY", 16},
      {MEDIASUBTYPE_YVYU, V4L2_PIX_FMT_YVYU, "YVYU", 16},
      {MEDIASUBTYPE_AYUV, V4L2_PIX_FMT_VUYA32, "VUYA", 32},
      {MEDIASUBTYPE_Y41P, V4L2_PIX_FMT_Y41P, nullptr, 12},
      {MEDIASUBTYPE_Y411, 0, "IYU1", 12},
      {MEDIASUBTYPE_Y211, 0, nullptr, 8},
      {MEDIASUBTYPE_I420, V4L2_PIX_FMT_YUV420, "I420", 12},
      {MEDIASUBTYPE_RGB24, V4L2_PIX_FMT_BGR24, "BGR", 24},
      {MEDIASUBTYPE_RGB32, V4L2_PIX_FMT_XBGR32, "BGRx", 32},
      {MEDIASUBTYPE_MJPG, V4L2_PIX_FMT_MJPEG, "image/jpeg", 24},
  };
  for (const auto& c : cases) {
    const PixelFormat* f = FindBySubtype(c.subtype);
    ASSERT_NE(f, nullptr);
    SCOPED_TRACE(f->name);
    EXPECT_EQ(f->v4l2, c.v4l2);
    EXPECT_EQ(f->bits_per_pixel, c.bits);
    if (c.gst) {
      EXPECT_STREQ(f->gst_format, c.gst);
    } else {
      EXPECT_EQ(f->gst_format, nullptr);
    }
    // Rows with 0 have no way back: FindByV4l2(0) gives null, which must not be dereferenced here.
    if (c.v4l2) {
      EXPECT_EQ(FindByV4l2(c.v4l2)->subtype, c.subtype);
    }
  }
  // YUYV is YUY2 under another name: both reach the driver as YUYV, which
  // reads back as YUY2.
  EXPECT_EQ(FindBySubtype(MEDIASUBTYPE_YUYV)->v4l2, uint32_t(V4L2_PIX_FMT_YUYV));
  // Two V4L2 codes can lead to one subtype, though the table above sends RGB32 out as XBGR32 and
  // MJPG as MJPEG.
  EXPECT_EQ(FindByV4l2(V4L2_PIX_FMT_BGR32)->subtype, MEDIASUBTYPE_RGB32);
  EXPECT_EQ(FindByV4l2(V4L2_PIX_FMT_JPEG)->subtype, MEDIASUBTYPE_MJPG);
  EXPECT_EQ(FindByV4l2(V4L2_PIX_FMT_SBGGR8), nullptr);
  EXPECT_EQ(FindByV4l2(0), nullptr);
  EXPECT_EQ(FindBySubtype(FORMAT_VideoInfo), nullptr);
}

// Lines are packed: RGB24 at 766 pixels takes 2298 bytes, not the 2300 that rounding up to four
// would give. For I420 the line is that of the Y plane, 640 bytes, while the image counts all
// planes: 640 x 480 x 12 / 8 = 460800. MJPG has no line length, and its image size allows 24 bits
// a pixel.
TEST(V4l2Convert, LineAndImageSizes) {
  struct Case {
    GUID subtype;
    uint32_t width, height, bytes_per_line, image_size;
  };
  const Case cases[] = {
      {MEDIASUBTYPE_YUY2, 768, 576, 1536, 884'736},
      {MEDIASUBTYPE_YUY2, 766, 576, 1532, 882'432},
      {MEDIASUBTYPE_RGB24, 766, 576, 2298, 1'323'648},
      {MEDIASUBTYPE_RGB32, 768, 576, 3072, 1'769'472},
      {MEDIASUBTYPE_AYUV, 320, 240, 1280, 307'200},
      {MEDIASUBTYPE_I420, 640, 480, 640, 460'800},
      {MEDIASUBTYPE_Y41P, 640, 480, 960, 460'800},
      {MEDIASUBTYPE_MJPG, 640, 480, 0, 921'600},
  };
  for (const auto& c : cases) {
    const PixelFormat& f = *FindBySubtype(c.subtype);
    SCOPED_TRACE(std::string(f.name) + " " + std::to_string(c.width));
    EXPECT_EQ(BytesPerLine(f, c.width), c.bytes_per_line);
    EXPECT_EQ(ImageSize(f, c.width, c.height), c.image_size);
  }
}

// Times are in units of 100 ns. 333'333 and 333'334 both mean 30/1, while a time near no usual
// rate becomes 10'000'000 over itself. For 3'000'000'001 the denominator is held at 2^31 - 1 and
// the numerator scaled to match, 7'158'278.8 rounded up. For INT64_MAX that numerator would round
// to 0, so it is held at 1.
TEST(V4l2Convert, FrameTimes) {
  struct Case {
    REFERENCE_TIME avg;
    int num, den;
  };
  const Case cases[] = {
      {400'000, 25, 1},
      {333'333, 30, 1},
      {333'334, 30, 1},
      {333'667, 30000, 1001},
      {166'833, 60000, 1001},
      {10'000'000, 1, 1},
      {0, 0, 1},
      {-5, 0, 1},
      {1'234'567, 10'000'000, 1'234'567},
      {200'000, 50, 1},
      // Over 214 s a frame: the denominator still fits an int.
      {3'000'000'001, 7'158'279, 2'147'483'647},
      {INT64_MAX, 1, 2'147'483'647},
  };
  for (const auto& c : cases) {
    int num = -1, den = -1;
    FrameRateOf(c.avg, &num, &den);
    EXPECT_EQ(num, c.num) << c.avg;
    EXPECT_EQ(den, c.den) << c.avg;
  }
  EXPECT_EQ(IntervalToReferenceTime(1, 25), 400'000);
  EXPECT_EQ(IntervalToReferenceTime(1001, 30000), 333'667);
  EXPECT_EQ(IntervalToReferenceTime(1, 0), 0);
  uint32_t num = 0, den = 0;
  // An interval is the rate turned over, seconds a frame: 1/30 here, where FrameRateOf gives 30/1.
  ReferenceTimeToInterval(333'333, &num, &den);
  EXPECT_EQ(num, 1u);
  EXPECT_EQ(den, 30u);
  ReferenceTimeToInterval(333'667, &num, &den);
  EXPECT_EQ(num, 1001u);
  EXPECT_EQ(den, 30000u);
}

// Strength runs from 0 to 0xffff, and the upper half, from 0x8000 on, counts as a signal.
TEST(V4l2Convert, Signal) {
  EXPECT_EQ(SignalFromV4l2(0), AMTUNER_NOSIGNAL);
  EXPECT_EQ(SignalFromV4l2(0x7fff), AMTUNER_NOSIGNAL);
  EXPECT_EQ(SignalFromV4l2(0x8000), AMTUNER_SIGNALPRESENT);
  EXPECT_EQ(SignalFromV4l2(0xffff), AMTUNER_SIGNALPRESENT);
}

// Pins are laid out by kind, whatever order the card lists them in, and v4l2_index keeps the
// card's own number, -1 if it has none. related is the index of the matching pin: the tuner's
// picture at 0 and its sound at 3 name each other. A second composite input goes to the end, so it
// does not shift the pins before it.
TEST(V4l2Convert, CrossbarOrder) {
  struct Pin {
    long type, related;
    int64_t v4l2;
    bool operator==(const Pin&) const = default;
  };
  auto pins = [](const std::vector<CrossbarInput>& in) {
    std::vector<Pin> out;
    for (const auto& p : in) out.push_back({p.physical_type, p.related, p.v4l2_index});
    return out;
  };
  // A card that lists its tuner after composite, and its audio inputs.
  EXPECT_EQ(pins(MapCrossbarInputs({{0, false, "Composite1"},
                                    {1, true, "Television"},
                                    {2, false, "S-Video"},
                                    {3, false, "Composite over S-Video"}},
                                   {{0, "Line In"}, {1, "TV"}})),
            (std::vector<Pin>{{PhysConn_Video_Tuner, 3, 1},
                              {PhysConn_Video_Composite, 4, 0},
                              {PhysConn_Video_SVideo, 4, 2},
                              {PhysConn_Audio_Tuner, 0, 1},
                              {PhysConn_Audio_Line, 1, 0},
                              {PhysConn_Video_Composite, 4, 3}}));
  // No audio inputs: the card's own tuner sound takes index 3.
  EXPECT_EQ(pins(MapCrossbarInputs(
                {{0, true, "Tuner"}, {1, false, "Composite"}, {2, false, "SVideo"}}, {})),
            (std::vector<Pin>{{PhysConn_Video_Tuner, 3, 0},
                              {PhysConn_Video_Composite, -1, 1},
                              {PhysConn_Video_SVideo, -1, 2},
                              {PhysConn_Audio_Tuner, 0, -1}}));
  // A webcam: one camera, nothing else.
  EXPECT_EQ(pins(MapCrossbarInputs({{0, false, "Camera 1"}}, {})),
            (std::vector<Pin>{{PhysConn_Video_USB, -1, 0}}));
  EXPECT_TRUE(MapCrossbarInputs({}, {}).empty());
}
