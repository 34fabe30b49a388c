// The AVI/WAV header reader and the Windows Media stream deframer over any
// bytes: no read past the end (the sanitizers watch), and what they give
// back stays within what they were given.

#include "fuzz_support.h"
#include "platform/dshow/mmsh_src.h"
#include "platform/dshow/riff_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = zolfuzz::Bytes(data, size);
  if (const auto streams = dshow::ReadRiffStreams(bytes)) {
    // Each stream needs at least a list header's worth of bytes.
    FUZZ_CHECK(streams->size() <= size / 12 + 1);
  }
  (void)dshow::AsfPacketSize(bytes);

  // The same bytes as a framed stream, chunk after chunk.
  dshow::MmshDeframer deframer;
  size_t at = 0;
  while (at + 4 <= size) {
    const auto basic = dshow::MmshDeframer::ReadBasic(data + at);
    if (!basic) break;
    at += 4;
    if (at + basic->length > size) break;
    dshow::MmshDeframer::Kind kind;
    const QByteArray body = bytes.mid(qsizetype(at), basic->length);
    if (const auto payload = deframer.Payload(*basic, body, &kind)) {
      if (kind == dshow::MmshDeframer::Kind::Header) FUZZ_CHECK(payload->size() + 8 == body.size());
      FUZZ_CHECK(payload->size() <= 64 * 1024);
    }
    at += basic->length;
  }
  return 0;
}
