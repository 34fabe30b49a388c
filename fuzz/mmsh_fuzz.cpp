// The bytes a Windows Media HTTP server sends the player's mms:// source:
// framing chunks taken off one by one, as the source reads them.

#include "fuzz_support.h"
#include "platform/dshow/mmsh_src.h"

using dshow::MmshDeframer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MmshDeframer deframer;
  std::optional<uint32_t> packet_size;
  QByteArray header;
  size_t at = 0;
  while (at + 4 <= size) {
    const auto basic = MmshDeframer::ReadBasic(data + at);
    if (!basic) break;
    at += 4;
    const size_t length = std::min<size_t>(basic->length, size - at);
    const QByteArray body = zolfuzz::Bytes(data + at, length);
    at += length;
    MmshDeframer::Kind kind{};
    const auto payload = deframer.Payload(*basic, body, &kind);
    if (!payload) break;
    if (kind == MmshDeframer::Kind::Header) {
      header += *payload;
      packet_size = dshow::AsfPacketSize(header);
    } else if (kind == MmshDeframer::Kind::Data && packet_size) {
      // Data is padded to the header's packet size.
      FUZZ_CHECK(uint32_t(payload->size()) == *packet_size, *payload);
    } else if (kind == MmshDeframer::Kind::End) {
      break;
    }
  }
  return 0;
}
