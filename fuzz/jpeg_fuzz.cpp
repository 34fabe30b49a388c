// The JPEG decoder: any bytes give a picture or a null image, never a crash;
// a picture is 32-bit RGB within the size limit, and decoding is repeatable.

#include <QImage>

#include "fuzz_support.h"
#include "platform/vcl/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = zolfuzz::Bytes(data, size);
  const QImage image = vcl::DecodeJpeg(bytes);
  if (image.isNull()) return 0;
  FUZZ_CHECK(image.format() == QImage::Format_RGB32);
  FUZZ_CHECK(static_cast<long long>(image.width()) * image.height() <= 64LL * 1024 * 1024);
  FUZZ_CHECK(vcl::DecodeJpeg(bytes) == image);
  return 0;
}
