// The V4L2 conversions: look-ups agree with the table, unit conversions
// come back to the value they started from, frame rates stay positive and
// close, and the crossbar keeps every input once with valid partners.

#include <linux/videodev2.h>

#include <cmath>
#include <set>

#include "fuzz_support.h"
#include "platform/dshow/crossbar.h"
#include "platform/dshow/v4l2_convert.h"

using namespace dshow;
using namespace dshow::v4l2;

namespace {

void check_formats(FuzzedDataProvider& in) {
  const uint32_t code = in.ConsumeIntegral<uint32_t>();
  // Zero marks a table entry without a V4L2 code, so a look-up of 0 must not return such an entry.
  if (const PixelFormat* f = FindByV4l2(code)) FUZZ_CHECK(f->v4l2 != 0);
  const std::string gst = in.ConsumeRandomLengthString(8);
  // Compared as the C string the look-up sees (the input may hold a NUL).
  if (const PixelFormat* f = FindByGst(gst.c_str()))
    FUZZ_CHECK(std::string(gst.c_str()) == f->gst_format);

  const auto& all = PixelFormats();
  const PixelFormat& f = all[in.ConsumeIntegralInRange<size_t>(0, all.size() - 1)];
  // The subtype must lead back to this very entry, hence the pointer comparison. The V4L2 and
  // GStreamer look-ups below are compared by value, which leaves room for entries that share a
  // code.
  FUZZ_CHECK(FindBySubtype(f.subtype) == &f);
  if (f.v4l2) FUZZ_CHECK(FindByV4l2(f.v4l2)->v4l2 == f.v4l2);
  if (f.gst_format) FUZZ_CHECK(std::string(FindByGst(f.gst_format)->gst_format) == f.gst_format);

  const uint32_t width = in.ConsumeIntegral<uint32_t>();
  const uint32_t height = in.ConsumeIntegral<uint32_t>();
  const uint32_t line = BytesPerLine(f, width);
  // Planar and compressed sizes come from the bits per pixel of the whole picture: 640x480 at 12
  // bits is 460800 bytes. Other formats are counted in whole lines, so any padding in BytesPerLine
  // is included.
  const uint64_t exact = f.planar || f.compressed ? uint64_t(width) * height * f.bits_per_pixel / 8
                                                  : uint64_t(line) * height;
  if (exact <= UINT32_MAX) FUZZ_CHECK(ImageSize(f, width, height) == exact);
}

void check_tuner(FuzzedDataProvider& in) {
  // The flags set the size of a tuning unit: 62.5 kHz with none, 62.5 Hz with LOW, 1 Hz with 1HZ.
  static const uint32_t kCaps[] = {0, V4L2_TUNER_CAP_LOW, V4L2_TUNER_CAP_1HZ};
  const uint32_t cap = kCaps[in.ConsumeIntegralInRange<int>(0, 2)];
  const uint32_t units = in.ConsumeIntegral<uint32_t>();
  // Must be exact even where a unit is not a whole number of hertz: one LOW unit, taken as 62 or
  // 63 Hz, still has to come back as 1.
  FUZZ_CHECK(HzToTunerUnits(TunerUnitsToHz(units, cap), cap) == units);

  // Any frequency goes to the nearest unit, or to the largest for those
  // beyond the tuner's range.
  const uint64_t hz = in.ConsumeIntegral<uint64_t>();
  const long double per_unit = cap == V4L2_TUNER_CAP_1HZ   ? 1.0L
                               : cap == V4L2_TUNER_CAP_LOW ? 62.5L
                                                           : 62500.0L;
  // Rounds half up: 100 Hz in units of 62.5 is 1.6, plus 0.5 is 2.1, so 2. The comparison below
  // allows one unit of difference.
  const long double want = std::floor(static_cast<long double>(hz) / per_unit + 0.5L);
  const uint32_t got = HzToTunerUnits(hz, cap);
  if (want >= static_cast<long double>(UINT32_MAX))
    FUZZ_CHECK(got == UINT32_MAX);
  else
    FUZZ_CHECK(std::fabs(static_cast<long double>(got) - want) <= 1.0L);
}

void check_standards(FuzzedDataProvider& in) {
  // Passing all 64 bits yields every standard the mapping can produce; bits outside this mask
  // cannot survive the round trip and are left out of the comparison.
  const long known = StandardFromV4l2(~uint64_t{0});
  const long standards = in.ConsumeIntegral<long>();
  FUZZ_CHECK(StandardFromV4l2(StandardToV4l2(standards)) == (standards & known));
  const uint64_t id = in.ConsumeIntegral<uint64_t>();
  const uint64_t mapped = StandardToV4l2(StandardFromV4l2(id));
  // The other direction is only required to lose nothing: each bit of id that the mapping covers
  // must be in mapped, which may hold further bits.
  FUZZ_CHECK((id & StandardToV4l2(known) & ~mapped) == 0);
}

void check_frame_times(FuzzedDataProvider& in) {
  const REFERENCE_TIME t = in.ConsumeIntegral<REFERENCE_TIME>();
  int num = 0, den = 0;
  // Both conversions run before the test of t, so zero and negative times are tried too, though no
  // result is required of them.
  FrameRateOf(t, &num, &den);
  uint32_t inum = 0, iden = 0;
  ReferenceTimeToInterval(t, &inum, &iden);
  if (t <= 0) return;
  FUZZ_CHECK(num > 0 && den > 0);
  // An interval is seconds per frame, the inverse of the rate, so the parts change places. For t =
  // 400000 the rate is 25 frames a second, and the interval 1/25.
  FUZZ_CHECK(inum == uint32_t(den) && iden == uint32_t(num));
  const long double rate = 1e7L / t, got = static_cast<long double>(num) / den;
  // Past about 2e16 (two thousand days a frame) an int fraction can no longer
  // say the rate to a thousandth; it is then the slowest rate it can say.
  if (rate * INT32_MAX < 1000) {
    FUZZ_CHECK(got <= 1000.0L / INT32_MAX);
    return;
  }
  FUZZ_CHECK(std::fabs(got - rate) <= rate * 1e-3L);
  // Back to 100-ns units within the rounding of the rate.
  const REFERENCE_TIME back = IntervalToReferenceTime(inum, iden);
  FUZZ_CHECK(std::fabs(static_cast<long double>(back - t)) <= t * 1e-3L + 1);

  const uint32_t n = in.ConsumeIntegral<uint32_t>(), d = in.ConsumeIntegral<uint32_t>();
  const REFERENCE_TIME rt = IntervalToReferenceTime(n, d);
  // A zero denominator must give 0 instead of a division. Otherwise the result is the nearest
  // 100-ns unit: 1/25 gives 400000, and 1001/30000 gives 333667.
  if (d == 0)
    FUZZ_CHECK(rt == 0);
  else
    FUZZ_CHECK(std::fabs(rt - 1e7L * n / d) <= 0.5L + 1e-6L * rt);
}

void check_crossbar(FuzzedDataProvider& in) {
  static const char* const kNames[] = {
      "Television", "Composite1", "S-Video",   "Composite over S-Video",
      "Camera",     "SCART",      "Component", "Tuner",
      "Line In",    "Mic",        "Radio",     "Aux"};
  std::vector<VideoInputInfo> video;
  std::vector<AudioInputInfo> audio;
  // One counter numbers both lists, so no video input shares an index with an audio input: after
  // two video inputs, audio starts at 2. The single set below relies on this.
  uint32_t index = 0;
  for (int i = in.ConsumeIntegralInRange<int>(0, 6); i > 0; --i)
    video.push_back({index++, in.ConsumeBool(),
                     in.ConsumeBool() ? kNames[in.ConsumeIntegralInRange<int>(0, 11)]
                                      : in.ConsumeRandomLengthString(12)});
  for (int i = in.ConsumeIntegralInRange<int>(0, 4); i > 0; --i)
    audio.push_back({index++, in.ConsumeBool() ? kNames[in.ConsumeIntegralInRange<int>(0, 11)]
                                               : in.ConsumeRandomLengthString(12)});
  const std::vector<CrossbarInput> pins = MapCrossbarInputs(video, audio);
  bool tuner = false;
  for (const auto& v : video) tuner = tuner || v.is_tuner;
  // A tuner with no audio input at all adds one pin, so three video inputs including a tuner make
  // four pins.
  FUZZ_CHECK(pins.size() == video.size() + audio.size() + (tuner && audio.empty() ? 1 : 0));
  std::set<int64_t> seen;
  for (size_t i = 0; i < pins.size(); ++i) {
    const CrossbarInput& p = pins[i];
    // A negative index marks a pin with no V4L2 input behind it. For the others, insert reports
    // false on a repeated index.
    if (p.v4l2_index >= 0) FUZZ_CHECK(seen.insert(p.v4l2_index).second);
    // -1 means no partner. The range is checked before related is used as an index, and a partner
    // must be of the other kind, audio for video or video for audio.
    FUZZ_CHECK(p.related >= -1 && p.related < static_cast<long>(pins.size()));
    if (p.related >= 0)
      FUZZ_CHECK(IsAudioConnector(p.physical_type) !=
                 IsAudioConnector(pins[p.related].physical_type));
  }
  // No index came twice, so equal counts mean that no input was lost.
  FUZZ_CHECK(seen.size() == video.size() + audio.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One provider feeds the checks in turn. If a check takes more or fewer bytes, the later ones
  // see different data, and saved inputs no longer exercise the same cases.
  FuzzedDataProvider in(data, size);
  check_formats(in);
  check_tuner(in);
  check_standards(in);
  check_frame_times(in);
  check_crossbar(in);
  return 0;
}
