// The MPEG-4 layer header reader: any bytes give a positive frame duration
// within the coded range, or nothing.

#include "fuzz_support.h"
#include "platform/dshow/stream_retiming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto frame = dshow::Mpeg4FrameDuration(data, size);
  if (frame) FUZZ_CHECK(*frame > 0 && *frame <= 65535 * GST_SECOND);
  return 0;
}
