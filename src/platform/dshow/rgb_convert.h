#pragma once

#include <gst/video/video.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct SwsContext;

namespace dshow {

// Frames in the decoder's YUV to the window's 32-bit BGRx at the same size,
// through swscale (several times quicker than the library's converter for
// the formats it takes), with the stream's colour matrix and range.
class RgbConverter {
 public:
  RgbConverter() = default;
  RgbConverter(const RgbConverter&) = delete;
  RgbConverter& operator=(const RgbConverter&) = delete;
  ~RgbConverter();

  static bool Takes(const GstVideoInfo& from);
  // swscale writes whole blocks of pixels: a picture it converts into has
  // lines of this many bytes, and room for one more line after its last.
  static int StrideFor(int width);
  static size_t SizeFor(int width, int height);

  // `bits`: a picture of `src`'s size laid out as above.
  bool Convert(GstVideoFrame* src, uint8_t* bits, int bytes_per_line);

 private:
  SwsContext* body_ = nullptr;
  SwsContext* tail_ = nullptr;  // an odd height's last line
  GstVideoInfo in_{};
  std::vector<uint8_t> scratch_;
};

}  // namespace dshow
