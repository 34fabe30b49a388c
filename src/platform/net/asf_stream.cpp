/*
 * Reads ASF headers and data packets and wraps them as '$' chunks for sending, keeping no state
 * between calls. ParseAsfHeader yields the packet size and the video stream numbers, which
 * StartsKeyFrame and FromKeyFrame use to begin playback at a key frame. FindTimes records where a
 * packet's times lie, and SendTime and ShiftTimes work from those places. FromKeyFrame can move
 * payloads, so places found before it do not fit the packet it returns. Packet fields are reached
 * through one parser, parse_packet, which notes offsets so that they can be patched in place.
 */
#include "platform/net/asf_stream.h"

#include <cstring>

namespace net {
namespace {

using Guid = uint8_t[16];

// The ids are held in the byte order they have in the stream, so a plain memcmp finds them.
constexpr Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kDataObject = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                    0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kVideoMedia = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

constexpr int kHeaderObjectSize = 30;
// The data object's own leading bytes count as header here, so the first packet begins right after
// them.
constexpr int kDataObjectStart = 50;

// Little-endian read of 0 to 8 bytes: 34 12 gives 0x1234. With no bytes it gives 0, so a field
// absent from a packet reads as zero. The caller checks the bounds.
uint64_t le(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

bool is(const uint8_t* p, const Guid& guid) { return std::memcmp(p, guid, 16) == 0; }

// Bytes of a field whose length type is given by two flag bits.
int field_bytes(int type) { return type == 3 ? 4 : type; }

// The length counts the payload and the 8 bytes between the first length field and it: a payload
// of 1000 gives 1008, written twice, and 1012 bytes in all. It has 16 bits, so the payload may be
// at most 65527 bytes.
QByteArray framed(char type, const QByteArray& payload, uint32_t location, uint8_t flags) {
  const int length = payload.size() + 8;
  QByteArray out;
  out.reserve(4 + length);
  out.append('$').append(type);
  out.append(char(length & 0xFF)).append(char(length >> 8 & 0xFF));
  for (int i = 0; i < 4; ++i) out.append(char(location >> (8 * i) & 0xFF));
  out.append(char(0));  // incarnation
  out.append(char(flags));
  out.append(char(length & 0xFF)).append(char(length >> 8 & 0xFF));
  out.append(payload);
  return out;
}

}  // namespace

// The result stays invalid unless the data holds the complete header object and the first 50 bytes
// of the data object after it.
AsfHeaderInfo ParseAsfHeader(const QByteArray& data) {
  AsfHeaderInfo info;
  const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
  const int n = int(data.size());
  if (n < kHeaderObjectSize || !is(p, kHeaderObject)) return info;
  const uint64_t header_size = le(p + 16, 8);
  // The test of n comes first so that the subtraction cannot go below zero; comparing this way
  // round, a huge 64-bit size cannot wrap past the check.
  if (n < kDataObjectStart || header_size < kHeaderObjectSize ||
      header_size > uint64_t(n - kDataObjectStart))
    return info;
  if (!is(p + header_size, kDataObject)) return info;
  // An object needs 24 bytes for its id and size; a shorter rest is ignored. The minimum size
  // below also makes each round move forward.
  for (uint64_t at = kHeaderObjectSize; at + 24 <= header_size;) {
    const uint64_t size = le(p + at + 16, 8);
    if (size < 24 || size > header_size - at) return info;  // no sum that can wrap
    const uint8_t* object = p + at;
    if (is(object, kFileProperties) && size >= 100) {
      info.packet_size = int(le(object + 96, 4));
    } else if (is(object, kStreamProperties) && size >= 74) {
      if (is(object + 24, kVideoMedia))
        info.video_streams.push_back(int(le(object + 72, 2) & 0x7F));
    }
    at += size;
  }
  info.size = int(header_size) + kDataObjectStart;
  // The limit leaves room for the 8 bytes framed() adds to its 16-bit length. A size too large for
  // int turns negative and fails the first test.
  info.valid = info.packet_size > 0 && info.packet_size <= 65535 - 8;
  return info;
}

namespace {

struct Payload {
  int begin = 0, end = 0;  // bytes of the whole payload, its header included
  int time_at = 0, time_bytes = 0;  // its presentation time
  int stream = 0;
  bool key = false;
  bool starts = false;  // begins its media object
};

// Places are offsets from the packet's start. payload_flags_at is set only when multiple is true,
// and payloads may be partly filled when valid is false.
struct ParsedPacket {
  bool valid = false;
  bool multiple = false;
  int padding_at = 0, padding_type = 0;  // the padding length field
  int send_at = 0;
  int payload_flags_at = 0;
  int payloads_end = 0;
  std::vector<Payload> payloads;
};

ParsedPacket parse_packet(const QByteArray& packet) {
  ParsedPacket out;
  const auto* p = reinterpret_cast<const uint8_t*>(packet.constData());
  const int n = int(packet.size());
  int at = 0;
  auto need = [&](int bytes) { return at + bytes <= n; };
  if (!need(1)) return out;
  // The low four bits give the length of this data, so a first byte of 0x82 skips three bytes.
  if (p[0] & 0x80) at += 1 + (p[0] & 0x0F);  // error correction data
  if (!need(2)) return out;
  const uint8_t length_flags = p[at], property_flags = p[at + 1];
  at += 2;
  out.multiple = length_flags & 0x01;
  // These fields are stepped over without being read, so running past the end is left for the next
  // need() to catch.
  at += field_bytes(length_flags >> 5 & 3) + field_bytes(length_flags >> 1 & 3);
  out.padding_at = at;
  out.padding_type = length_flags >> 3 & 3;
  at += field_bytes(out.padding_type);
  out.send_at = at;
  at += 6;  // send time, duration
  const int replicated_type = property_flags & 3, offset_type = property_flags >> 2 & 3,
            object_type = property_flags >> 4 & 3;
  int payloads = 1, payload_length_type = 0;
  if (out.multiple) {
    if (!need(1)) return out;
    out.payload_flags_at = at;
    payloads = p[at] & 0x3F;
    payload_length_type = p[at] >> 6 & 3;
    ++at;
  }
  for (int i = 0; i < payloads; ++i) {
    Payload payload;
    payload.begin = at;
    if (!need(1 + field_bytes(object_type) + field_bytes(offset_type) +
              field_bytes(replicated_type)))
      return out;
    payload.stream = p[at] & 0x7F;
    payload.key = p[at] & 0x80;
    at += 1 + field_bytes(object_type);
    const int offset_at = at;
    const uint64_t offset = le(p + at, field_bytes(offset_type));
    at += field_bytes(offset_type);
    const uint64_t replicated = le(p + at, field_bytes(replicated_type));
    at += field_bytes(replicated_type);
    // A compressed payload has a time where the offset would be, so its offset cannot be tested
    // for zero.
    payload.starts = replicated == 1 || offset == 0;  // 1: compressed, whole objects
    // Checked before the cast below, which a large 32-bit value would not survive.
    if (replicated > uint64_t(n)) return out;
    if (replicated == 1) {
      // Compressed: the offset field holds the presentation time.
      payload.time_at = offset_at;
      payload.time_bytes = field_bytes(offset_type);
    } else if (replicated >= 8) {
      payload.time_at = at + 4;  // after the media object's size
      payload.time_bytes = 4;
    }
    at += int(replicated);
    if (out.multiple) {
      if (!need(field_bytes(payload_length_type))) return out;
      const uint64_t length = le(p + at, field_bytes(payload_length_type));
      at += field_bytes(payload_length_type);
      if (length > uint64_t(n - at)) return out;
      at += int(length);
    } else {
      // A single payload has no length of its own and is taken to the packet's end, padding
      // included.
      at = n;
    }
    payload.end = at;
    out.payloads.push_back(payload);
  }
  out.payloads_end = at;
  out.valid = true;
  return out;
}

bool is_video(int stream, const std::vector<int>& video_streams) {
  for (int video : video_streams)
    if (stream == video) return true;
  return false;
}

// The first payload that starts a key frame of a video stream; -1 for none.
int key_payload(const ParsedPacket& parsed, const std::vector<int>& video_streams) {
  for (size_t i = 0; i < parsed.payloads.size(); ++i) {
    const Payload& payload = parsed.payloads[i];
    if (payload.key && payload.starts && is_video(payload.stream, video_streams)) return int(i);
  }
  return -1;
}

}  // namespace

// Without video streams any packet will do as a start; with them, a packet that cannot be parsed
// does not count.
bool StartsKeyFrame(const QByteArray& packet, const std::vector<int>& video_streams) {
  if (video_streams.empty()) return true;
  const ParsedPacket parsed = parse_packet(packet);
  return parsed.valid && key_payload(parsed, video_streams) >= 0;
}

// Payloads of other streams ahead of the key frame are kept. The packet comes back unchanged when
// nothing precedes the key frame, or when it has no padding field to take up the freed bytes.
QByteArray FromKeyFrame(const QByteArray& packet, const std::vector<int>& video_streams) {
  if (video_streams.empty()) return packet;
  const ParsedPacket parsed = parse_packet(packet);
  const int key = parsed.valid ? key_payload(parsed, video_streams) : -1;
  if (key <= 0 || !parsed.multiple || parsed.padding_type == 0) return packet;
  // Video payloads before the key frame go; the packet keeps its size, the
  // bytes taken out become padding.
  QByteArray out = packet.left(parsed.payloads.front().begin);
  int kept = 0;
  for (int i = 0; i < int(parsed.payloads.size()); ++i) {
    const Payload& payload = parsed.payloads[size_t(i)];
    if (i < key && is_video(payload.stream, video_streams)) continue;
    out += packet.mid(payload.begin, payload.end - payload.begin);
    ++kept;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(packet.constData());
  const int bytes = field_bytes(parsed.padding_type);
  // With payloads from 20 to 920 and padding of 80, dropping 300 bytes leaves out at 620 and makes
  // the padding 380, again 1000 in all. A one-byte field cannot hold 380, so that packet would be
  // returned whole.
  const uint64_t padding =
      le(p + parsed.padding_at, bytes) + uint64_t(parsed.payloads_end - out.size());
  if (bytes < 4 && padding >> (8 * bytes)) return packet;  // does not fit the field
  for (int i = 0; i < bytes; ++i) out[parsed.padding_at + i] = char(padding >> (8 * i) & 0xFF);
  // The top two bits give the size of the payload length fields and must stay; only the count
  // below them changes.
  out[parsed.payload_flags_at] = char((p[parsed.payload_flags_at] & 0xC0) | kept);
  out.append(QByteArray(packet.size() - out.size(), '\0'));
  return out;
}

PacketTimes FindTimes(const QByteArray& packet) {
  PacketTimes times;
  const ParsedPacket parsed = parse_packet(packet);
  if (!parsed.valid || parsed.send_at + 4 > packet.size()) return times;
  times.send_at = parsed.send_at;
  for (const Payload& payload : parsed.payloads)
    if (payload.time_bytes > 0) times.presentation.emplace_back(payload.time_at, payload.time_bytes);
  times.valid = true;
  return times;
}

// The read has no bounds check, so times must come from this packet or one laid out alike.
uint32_t SendTime(const QByteArray& packet, const PacketTimes& times) {
  if (!times.valid) return 0;
  return uint32_t(le(reinterpret_cast<const uint8_t*>(packet.constData()) + times.send_at, 4));
}

// Works on its own copy, so the caller's packet keeps its times. Times stop at zero instead of
// wrapping: with ms 2000, 5000 becomes 3000 and 1500 becomes 0.
QByteArray ShiftTimes(QByteArray packet, const PacketTimes& times, uint32_t ms) {
  if (!times.valid || ms == 0) return packet;
  auto shift = [&](int at, int bytes) {
    if (at < 0 || at + bytes > packet.size()) return;
    const uint64_t t = le(reinterpret_cast<const uint8_t*>(packet.constData()) + at, bytes);
    const uint64_t moved = t > ms ? t - ms : 0;
    for (int i = 0; i < bytes; ++i) packet[at + i] = char(moved >> (8 * i) & 0xFF);
  };
  shift(times.send_at, 4);
  for (const auto& [at, bytes] : times.presentation) shift(at, bytes);
  return packet;
}

QByteArray FrameHeader(const QByteArray& header) { return framed('H', header, 0, 0x0C); }

// The sequence number goes into the location field, which is 0 for a header.
QByteArray FrameData(const QByteArray& packet, uint32_t sequence) {
  return framed('D', packet, sequence, 0x00);
}

QByteArray FrameEnd() {
  // Length 4: the reason, 0 for the end of the broadcast.
  return QByteArray("$E\x04\x00\x00\x00\x00\x00", 8);
}

}  // namespace net
