/*
 * Converts YUV frames to 32-bit RGB with swscale contexts that are kept between frames and rebuilt
 * when the video info changes. Convert runs the picture through one context; for planar formats of
 * odd height, that one covers all lines but the last, and a second context converts the last line
 * through a scratch buffer. The contexts and the buffer are reused without a lock, so a converter
 * serves one thread at a time.
 */
#include "platform/dshow/rgb_convert.h"

#include <algorithm>
#include <cstring>
#include <utility>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace dshow {

namespace {

// AV_PIX_FMT_NONE marks a format as not taken; Takes and Convert both rely on it.
AVPixelFormat sws_format(GstVideoFormat format) {
  switch (format) {
    case GST_VIDEO_FORMAT_I420:
    case GST_VIDEO_FORMAT_YV12:  // its chroma planes passed the other way round
      return AV_PIX_FMT_YUV420P;
    case GST_VIDEO_FORMAT_NV12:
      return AV_PIX_FMT_NV12;
    case GST_VIDEO_FORMAT_NV21:
      return AV_PIX_FMT_NV21;
    case GST_VIDEO_FORMAT_Y42B:
      return AV_PIX_FMT_YUV422P;
    case GST_VIDEO_FORMAT_YUY2:
      return AV_PIX_FMT_YUYV422;
    case GST_VIDEO_FORMAT_UYVY:
      return AV_PIX_FMT_UYVY422;
    default:
      return AV_PIX_FMT_NONE;
  }
}

// Unknown or unlisted matrices are treated as BT.601.
int sws_matrix(GstVideoColorMatrix matrix) {
  switch (matrix) {
    case GST_VIDEO_COLOR_MATRIX_BT709:
      return SWS_CS_ITU709;
    case GST_VIDEO_COLOR_MATRIX_FCC:
      return SWS_CS_FCC;
    case GST_VIDEO_COLOR_MATRIX_SMPTE240M:
      return SWS_CS_SMPTE240M;
    case GST_VIDEO_COLOR_MATRIX_BT2020:
      return SWS_CS_BT2020;
    default:
      return SWS_CS_ITU601;
  }
}

}  // namespace

RgbConverter::~RgbConverter() {
  sws_freeContext(body_);
  sws_freeContext(tail_);
}

// Rounds up to a multiple of 64 bytes: width 100 needs 400 and gets 448, while width 720 needs
// 2880 and keeps it.
int RgbConverter::StrideFor(int width) { return (std::max(width, 1) * 4 + 63) & ~63; }

size_t RgbConverter::SizeFor(int width, int height) {
  return size_t(StrideFor(width)) * size_t(std::max(height, 0) + 1);
}

bool RgbConverter::Takes(const GstVideoInfo& from) {
  return sws_format(GST_VIDEO_INFO_FORMAT(&from)) != AV_PIX_FMT_NONE &&
         !GST_VIDEO_INFO_IS_INTERLACED(&from);
}

bool RgbConverter::Convert(GstVideoFrame* src, uint8_t* bits, int bytes_per_line) {
  const GstVideoInfo& from = src->info;
  const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(&from);
  const AVPixelFormat av = sws_format(format);
  const int width = GST_VIDEO_INFO_WIDTH(&from), height = GST_VIDEO_INFO_HEIGHT(&from);
  if (!Takes(from)) return false;
  // Planar 4:2:0 and 4:2:2 have a fast path for even heights only, about
  // fifteen times quicker: an odd height goes as the lines above its last,
  // then the last line doubled.
  const bool odd =
      (av == AV_PIX_FMT_YUV420P || av == AV_PIX_FMT_YUV422P) && height > 1 && (height & 1);
  const int body = odd ? height - 1 : height;
  if (!body_ || !gst_video_info_is_equal(&from, &in_)) {
    sws_freeContext(body_);
    sws_freeContext(tail_);
    // Cleared because an even height makes no new tail, and the destructor would otherwise free
    // the old one again.
    tail_ = nullptr;
    in_ = from;
    // The stream's matrix and range, to full-range RGB.
    const bool full = from.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
    const int* matrix = sws_getCoefficients(sws_matrix(from.colorimetry.matrix));
    auto make = [&](int lines) {
      SwsContext* c = sws_getContext(width, lines, av, width, lines, AV_PIX_FMT_BGRA, SWS_POINT,
                                     nullptr, nullptr, nullptr);
      // 1 << 16 is 1.0 in 16.16 fixed point: contrast and saturation stay unchanged, with
      // brightness at 0.
      if (c)
        sws_setColorspaceDetails(c, matrix, full ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                 1 << 16, 1 << 16);
      return c;
    };
    body_ = make(body);
    if (odd) tail_ = make(2);
    if (!body_ || (odd && !tail_)) {
      // A null body_ forces a rebuild on the next call, even though in_ already matches; a tail
      // that was made is freed then.
      sws_freeContext(body_);
      body_ = nullptr;
      return false;
    }
  }
  // Semi-planar formats fill two entries and packed ones one; the rest stay null.
  const uint8_t* planes[3] = {};
  int strides[3] = {};
  const int count = int(GST_VIDEO_FRAME_N_PLANES(src));
  for (int i = 0; i < count && i < 3; ++i) {
    planes[i] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(src, i));
    strides[i] = GST_VIDEO_FRAME_PLANE_STRIDE(src, i);
  }
  // YV12 stores V before U; after the swap, index 1 is U for the tail copy below as well.
  if (format == GST_VIDEO_FORMAT_YV12) {
    std::swap(planes[1], planes[2]);
    std::swap(strides[1], strides[2]);
  }
  uint8_t* dest[1] = {bits};
  const int dest_strides[1] = {bytes_per_line};
  // From here on a false result can leave `bits` partly written.
  if (sws_scale(body_, planes, strides, 0, body, dest, dest_strides) != body) return false;
  if (!odd) return true;
  // The last line twice, with its chroma, into two lines of RGB of which the first is kept.
  const int chroma = (width + 1) / 2;
  const int last = height - 1;
  // For 577 lines of 4:2:0, last is 576 and its chroma row 288; 4:2:2 has a chroma row per line.
  const int chroma_row = av == AV_PIX_FMT_YUV420P ? last / 2 : last;
  const int chroma_rows = av == AV_PIX_FMT_YUV420P ? 1 : 2;
  // Room past each part: swscale reads and writes whole blocks.
  const size_t luma_size = size_t(width) * 2 + 64, chroma_size = size_t(chroma) * 2 + 64;
  const size_t rgb_stride = size_t(StrideFor(width));
  // Sized before the pointers are taken, since growing the vector can move its data.
  scratch_.resize(luma_size + 2 * chroma_size + SizeFor(width, 2));
  uint8_t* y = scratch_.data();
  uint8_t* u = y + luma_size;
  uint8_t* v = u + chroma_size;
  uint8_t* out = v + chroma_size;
  for (int i = 0; i < 2; ++i) {
    // Lines are packed at width and chroma bytes, whatever the source strides, to match
    // tail_strides.
    std::memcpy(y + size_t(i) * width, planes[0] + ptrdiff_t(last) * strides[0], size_t(width));
    if (i < chroma_rows) {
      std::memcpy(u + size_t(i) * chroma, planes[1] + ptrdiff_t(chroma_row) * strides[1],
                  size_t(chroma));
      std::memcpy(v + size_t(i) * chroma, planes[2] + ptrdiff_t(chroma_row) * strides[2],
                  size_t(chroma));
    }
  }
  const uint8_t* tail_planes[3] = {y, u, v};
  const int tail_strides[3] = {width, chroma, chroma};
  uint8_t* tail_dest[1] = {out};
  const int tail_dest_strides[1] = {int(rgb_stride)};
  if (sws_scale(tail_, tail_planes, tail_strides, 0, 2, tail_dest, tail_dest_strides) != 2)
    return false;
  // Copies only the picture's own bytes, leaving the padding after the line in `bits` untouched.
  std::memcpy(bits + ptrdiff_t(last) * bytes_per_line, out, size_t(width) * 4);
  return true;
}

}  // namespace dshow
