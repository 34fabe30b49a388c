#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace dshow {

// Registers the source element for mms:// and mmsh:// addresses: the
// stream is read over HTTP as a Windows Media player asks for it, and the
// streaming framing ($H header, $D data, $E end chunks) is taken off, so
// what reaches the demultiplexer is a plain ASF stream. Once per process.
void RegisterMmshSource();

// The data packet size that an ASF header's file properties give, when the
// header holds them whole.
std::optional<uint32_t> AsfPacketSize(const QByteArray& header);

// Takes the framing off a stream of bytes, chunk by chunk.
class MmshDeframer {
 public:
  enum class Kind { Header, Data, End, Skipped };
  // A chunk's type and length from its 4-byte basic header; no value when
  // the bytes are not a framing chunk.
  struct Basic {
    char type;
    uint16_t length;  // bytes that follow the basic header
  };
  static std::optional<Basic> ReadBasic(const uint8_t* four);
  // The payload of a whole chunk (basic header's type, the `length` bytes
  // after it). Data payloads are padded to the header's packet size. No
  // value when the chunk is malformed.
  std::optional<QByteArray> Payload(const Basic& basic, const QByteArray& body, Kind* kind);

 private:
  QByteArray header_;
  std::optional<uint32_t> packet_size_;
};

}  // namespace dshow
