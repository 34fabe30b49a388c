// The start of a live ASF stream as the stream server reads it, growing as
// the encoder's output arrives.

#include "fuzz_support.h"
#include "platform/net/asf_stream.h"

using net::AsfHeaderInfo;
using net::ParseAsfHeader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = zolfuzz::Bytes(data, size);
  const AsfHeaderInfo info = ParseAsfHeader(bytes);
  if (!info.valid) return 0;
  FUZZ_CHECK(info.size >= 80 && info.size <= bytes.size(), QByteArray::number(info.size));
  FUZZ_CHECK(info.packet_size > 0 && info.packet_size <= 65535 - 8);
  FUZZ_CHECK(
      bytes.mid(info.size - 50, 16) == QByteArray::fromHex("3626B2758E66CF11A6D900AA0062CE6C"),
      bytes.left(info.size));
  // The header alone reads the same; any shorter start of it is not complete.
  const AsfHeaderInfo alone = ParseAsfHeader(bytes.left(info.size));
  FUZZ_CHECK(alone.valid && alone.size == info.size && alone.packet_size == info.packet_size &&
             alone.video_streams == info.video_streams);
  for (const int cut : {info.size - 1, info.size / 2, 49, 30})
    FUZZ_CHECK(!ParseAsfHeader(bytes.left(cut)).valid, QByteArray::number(cut));
  return 0;
}
