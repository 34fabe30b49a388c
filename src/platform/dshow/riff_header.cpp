/*
 * Reads stream formats from the head of a RIFF file. The file overload loads a bounded prefix and
 * passes it to the byte overload, which checks the form type and walks the chunks: AVI goes
 * through collect_streams and read_stream_list, WAVE straight to its format chunk. The Bytes views
 * point into the caller's array and copy nothing, so they must not outlive it.
 */
#include "platform/dshow/riff_header.h"

#include <QFile>
#include <algorithm>

namespace dshow {

namespace {

constexpr qint64 kMaxHead = 4 * 1024 * 1024;
constexpr qint64 kFirstRead = 64 * 1024;
constexpr int kMaxDepth = 8;

// A bounds-checked view of bytes.
struct Bytes {
  const uint8_t* data;
  size_t size;
  // Testing offset first and then subtracting avoids the overflow that offset + count could cause.
  // The readers below do not check, so has must be asked before them.
  bool has(size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
  uint16_t u16(size_t at) const { return uint16_t(data[at] | data[at + 1] << 8); }
  uint32_t u32(size_t at) const {
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
           uint32_t(data[at + 3]) << 24;
  }
  Bytes sub(size_t offset, size_t count) const { return {data + offset, count}; }
};

std::optional<BitmapInfoHeader> read_bitmap_info(Bytes b) {
  // biSize, biWidth, biHeight, biPlanes, biBitCount, biCompression
  if (!b.has(0, 20)) return std::nullopt;
  BitmapInfoHeader h;
  h.biWidth = int32_t(b.u32(4));
  h.biHeight = int32_t(b.u32(8));
  h.biBitCount = b.u16(14);
  h.biCompression = b.u32(16);
  return h;
}

std::optional<WaveFormatEx> read_wave_format(Bytes b) {
  // wFormatTag, nChannels, nSamplesPerSec, nAvgBytesPerSec, nBlockAlign, wBitsPerSample
  if (!b.has(0, 16)) return std::nullopt;
  WaveFormatEx w;
  w.wFormatTag = b.u16(0);
  w.nChannels = b.u16(2);
  w.nSamplesPerSec = b.u32(4);
  w.wBitsPerSample = b.u16(14);
  return w;
}

// Walks the chunks of a list body; `chunk` gets each id, list type (0 for
// a plain chunk) and body, cut to what the bytes hold.
template <class F>
void walk(Bytes list, const F& chunk) {
  size_t at = 0;
  while (list.has(at, 8)) {
    const uint32_t id = list.u32(at);
    const size_t declared = list.u32(at + 4);
    const size_t body_at = at + 8;
    const size_t available = list.size - body_at;
    const size_t size = std::min(declared, available);
    // A list's first four body bytes are its type and are split off. A LIST too short to hold one
    // is passed on like a plain chunk.
    if (id == MakeFourCC("LIST") && size >= 4)
      chunk(id, list.u32(body_at), list.sub(body_at + 4, size - 4));
    else
      chunk(id, 0u, list.sub(body_at, size));
    // A chunk that claims all that is left, or more, is the last one.
    if (declared >= available) break;
    // Chunks are padded to even length: a declared size of 5 moves on by 6 body bytes.
    at = body_at + declared + (declared & 1);
  }
}

RiffStream read_stream_list(Bytes strl) {
  RiffStream stream;
  Bytes format{nullptr, 0};
  bool have_format = false;
  walk(strl, [&](uint32_t id, uint32_t, Bytes body) {
    if (id == MakeFourCC("strh") && body.has(0, 8)) {
      const uint32_t type = body.u32(0);
      stream.kind = type == MakeFourCC("vids")   ? RiffStream::kVideo
                    : type == MakeFourCC("auds") ? RiffStream::kAudio
                                                 : RiffStream::kOther;
      stream.fccHandler = body.u32(4);
    } else if (id == MakeFourCC("strf") && !have_format) {
      format = body;
      have_format = true;
    }
  });
  // Decoded only after the walk, because the kind that selects the reader comes from strh,
  // wherever it stands in the list.
  if (have_format) {
    if (stream.kind == RiffStream::kVideo) stream.video = read_bitmap_info(format);
    if (stream.kind == RiffStream::kAudio) stream.audio = read_wave_format(format);
  }
  return stream;
}

void collect_streams(Bytes list, int depth, std::vector<RiffStream>& streams) {
  // Nested hdrl lists recurse, so the limit keeps deep nesting from using up the stack.
  if (depth > kMaxDepth) return;
  walk(list, [&](uint32_t id, uint32_t type, Bytes body) {
    if (id != MakeFourCC("LIST")) return;
    if (type == MakeFourCC("strl"))
      streams.push_back(read_stream_list(body));
    else if (type == MakeFourCC("hdrl"))
      collect_streams(body, depth + 1, streams);
  });
}

}  // namespace

std::optional<std::vector<RiffStream>> ReadRiffStreams(const QByteArray& head) {
  const Bytes all{reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size())};
  if (!all.has(0, 12) || all.u32(0) != MakeFourCC("RIFF")) return std::nullopt;
  const uint32_t form = all.u32(8);
  const Bytes body = all.sub(12, all.size - 12);
  std::vector<RiffStream> streams;
  if (form == MakeFourCC("AVI ")) {
    collect_streams(body, 0, streams);
  } else if (form == MakeFourCC("WAVE")) {
    walk(body, [&](uint32_t id, uint32_t, Bytes chunk) {
      // Only the first format chunk makes a stream. If it is too short to decode, the stream is
      // still added, with audio empty.
      if (id != MakeFourCC("fmt ") || !streams.empty()) return;
      RiffStream stream;
      stream.kind = RiffStream::kAudio;
      stream.audio = read_wave_format(chunk);
      streams.push_back(stream);
    });
  } else {
    return std::nullopt;
  }
  return streams;
}

std::optional<std::vector<RiffStream>> ReadRiffStreams(const QString& file_name) {
  QFile file(file_name);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Only a RIFF file is read further, and only as far as its first list
  // (the AVI header list) or the first few kilobytes, within the bound.
  QByteArray head = file.read(24);
  const Bytes b{reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size())};
  if (!b.has(0, 12) || b.u32(0) != MakeFourCC("RIFF")) return std::nullopt;
  qint64 wanted = kFirstRead;
  // The list's size field is at offset 16 and its body starts at 20, so size + 20 is where the
  // list ends: 100000 asks for 100020 bytes, while a small list still asks for 65536. Widening to
  // qint64 first keeps the sum from wrapping.
  if (b.has(12, 8) && b.u32(12) == MakeFourCC("LIST"))
    wanted = std::max<qint64>(wanted, qint64(b.u32(16)) + 20);
  head += file.read(std::min(wanted, kMaxHead) - head.size());
  return ReadRiffStreams(head);
}

}  // namespace dshow
