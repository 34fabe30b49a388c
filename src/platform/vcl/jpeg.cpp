/*
 * Turns JPEG bytes into a 32-bit RGB QImage through libjpeg. DecodeJpeg hands the data to
 * decode_into, whose error callbacks jump back into it or note a truncated file, so that failure
 * comes out as a null image. LoadJpegResource reads a resource or file and takes the same path.
 */
#include "platform/vcl/jpeg.h"

#include <QFile>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

// The resources live in a static library; naming their initialiser keeps
// them linked and registered.
static void init_resources() { Q_INIT_RESOURCE(resources); }

namespace vcl {
namespace {

// Pictures larger than this are refused rather than allocated.
constexpr long long max_pixels = 64LL * 1024 * 1024;

// The handlers cast cinfo->err back to this type, so pub has to stay the first member.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  bool truncated;
};

// libjpeg requires that error_exit does not return; the jump lands in the setjmp branch of
// decode_into.
[[noreturn]] void on_error(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

void on_message(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  // Negative levels are warnings. At an early end of data libjpeg warns and carries on with a
  // made-up end marker, so the flag is the only sign of it; other warnings are let pass.
  if (level < 0 && err->pub.msg_code == JWRN_JPEG_EOF) err->truncated = true;
}

// The default handler would print to stderr.
void no_output(j_common_ptr) {}

// Decodes into *out (owned by the caller, so nothing with a destructor lives
// between setjmp and the jumps out of libjpeg).
bool decode_into(const QByteArray& data, QImage* out) {
  jpeg_decompress_struct cinfo;
  // With a null memory manager pointer jpeg_destroy_decompress frees nothing, so the error branch
  // also works if creating the decompressor fails.
  std::memset(&cinfo, 0, sizeof cinfo);
  ErrorManager err;
  std::memset(&err, 0, sizeof err);
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = on_error;
  err.pub.emit_message = on_message;
  err.pub.output_message = no_output;

  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
               static_cast<unsigned long>(data.size()));
  // The product is formed in 64 bits, as two JPEG dimensions can overflow an int. 8192 x 8192 is
  // exactly the limit and passes.
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || cinfo.image_width == 0 ||
      cinfo.image_height == 0 ||
      static_cast<long long>(cinfo.image_width) * cinfo.image_height > max_pixels) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }

  // libjpeg turns YCCK into CMYK but not CMYK into RGB, so that last step is done in the row loop.
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
  const J_COLOR_SPACE rgb32 = JCS_EXT_BGRX;
#else
  const J_COLOR_SPACE rgb32 = JCS_EXT_XRGB;
#endif
  // Reading the header sets a default here, so the choice must come after it and before
  // decompression starts.
  cinfo.out_color_space = cmyk ? JCS_CMYK : rgb32;
  jpeg_start_decompress(&cinfo);

  *out = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                QImage::Format_RGB32);
  if (out->isNull()) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // The row comes from libjpeg's image pool, so destroying cinfo frees it on the error path too.
  JSAMPARRAY cmyk_row = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                          JPOOL_IMAGE, cinfo.output_width * 4, 1)
                             : nullptr;
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    auto* line = reinterpret_cast<QRgb*>(out->scanLine(y));
    if (!cmyk) {
      JSAMPROW row = reinterpret_cast<JSAMPROW>(line);
      jpeg_read_scanlines(&cinfo, &row, 1);
      continue;
    }
    jpeg_read_scanlines(&cinfo, cmyk_row, 1);
    // Adobe writes CMYK inverted: each byte is 255 - ink.
    const JSAMPLE* p = cmyk_row[0];
    for (JDIMENSION x = 0; x < cinfo.output_width; ++x, p += 4) {
      const int k = p[3];
      // As 255 means no ink, a channel is scaled by k: 200 with k = 128 gives 100, and k = 0 gives
      // black.
      line[x] = qRgb(p[0] * k / 255, p[1] * k / 255, p[2] * k / 255);
    }
  }
  jpeg_finish_decompress(&cinfo);
  const bool truncated = err.truncated;
  jpeg_destroy_decompress(&cinfo);
  return !truncated;
}

}  // namespace

QImage DecodeJpeg(const QByteArray& data) {
  if (data.size() < 4) return {};
  QImage image;
  // After a failure the image may be partly filled, so a fresh null one is returned.
  if (!decode_into(data, &image)) return {};
  return image;
}

QImage LoadJpegResource(const QString& qrc_path) {
  // The static runs the registration once, before the first resource is opened.
  static const bool registered = (init_resources(), true);
  (void)registered;
  QFile f(qrc_path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return DecodeJpeg(f.readAll());
}

}  // namespace vcl
