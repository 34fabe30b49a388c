#pragma once

// Pure conversions between the capture interfaces' values and V4L2's (and
// GStreamer's raw video formats): tuner units, TV standards, pixel formats,
// frame intervals, signal strength and the crossbar's pin order.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dshow/media_type.h"

namespace dshow::v4l2 {

// One pixel format under its three names. gst_format is the raw video
// format name (or "image/jpeg" for a compressed one), null when GStreamer
// has no such format; v4l2 is 0 when V4L2 has none.
struct PixelFormat {
  GUID subtype;
  const char* name;
  uint32_t v4l2;
  const char* gst_format;
  uint16_t bits_per_pixel;
  bool planar;
  bool compressed;
};

const std::vector<PixelFormat>& PixelFormats();
const PixelFormat* FindBySubtype(const GUID& subtype);
const PixelFormat* FindByV4l2(uint32_t pixelformat);
const PixelFormat* FindByGst(const char* gst_format);

// Bytes of one line of the (first) plane; 0 for compressed formats.
uint32_t BytesPerLine(const PixelFormat& format, uint32_t width);
// Bytes of one frame (the upper bound for compressed formats).
uint32_t ImageSize(const PixelFormat& format, uint32_t width, uint32_t height);

// Tuner frequency units: 62.5 kHz, or 62.5 Hz with V4L2_TUNER_CAP_LOW, or
// 1 Hz with V4L2_TUNER_CAP_1HZ. Rounded to the nearest unit.
uint32_t HzToTunerUnits(uint64_t hz, uint32_t tuner_capability);
uint64_t TunerUnitsToHz(uint32_t units, uint32_t tuner_capability);

// AnalogVideoStandard bits <-> v4l2_std_id, both ways for masks.
uint64_t StandardToV4l2(long standards);
long StandardFromV4l2(uint64_t std_id);

// AMTUNER_SIGNALPRESENT or AMTUNER_NOSIGNAL from v4l2_tuner.signal (0..65535).
// G_TUNER's signal (0..0xffff) from which a station counts as found: half scale.
inline constexpr uint16_t kV4l2SignalThreshold = 0x8000;
long SignalFromV4l2(uint16_t signal);

// A frame interval in seconds (numerator/denominator) <-> 100-ns units.
REFERENCE_TIME IntervalToReferenceTime(uint32_t numerator, uint32_t denominator);
void ReferenceTimeToInterval(REFERENCE_TIME avg_time, uint32_t* numerator, uint32_t* denominator);
// The frame rate of an average frame time as GStreamer caps want it:
// 400000 -> 25/1, 333333 -> 30/1, 333667 -> 30000/1001.
void FrameRateOf(REFERENCE_TIME avg_time, int* numerator, int* denominator);

// The crossbar over a V4L2 device: the first tuner, composite and S-video
// inputs, tuner audio and line audio take indexes 0 to 4 in that order as
// far as the device has them; every other input follows in the device's
// order. A device with a tuner but no audio inputs gets a tuner audio pin of
// its own (the card switches its sound with the input).
struct VideoInputInfo {
  uint32_t index;
  bool is_tuner;
  std::string name;
};
struct AudioInputInfo {
  uint32_t index;
  std::string name;
};
struct CrossbarInput {
  long physical_type;
  long related;        // crossbar index of the partner pin, -1 if none
  int64_t v4l2_index;  // -1 for a pin that needs no ioctl
};
std::vector<CrossbarInput> MapCrossbarInputs(const std::vector<VideoInputInfo>& video,
                                             const std::vector<AudioInputInfo>& audio);

}  // namespace dshow::v4l2
