/*
 * Mends an AVI in place in one pass: it reads the start of the file into memory, finds the header
 * and data lists and the stream headers there, then walks the data chunks on disk, counting chunks
 * and bytes per stream. Only after that walk does it cut the tail and write sizes, frame counts
 * and sound lengths. Decisions about old header values use the copy in memory, which the writes do
 * not alter.
 */
#include "platform/dshow/avi_repair.h"

#include <QFile>
#include <QtEndian>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/dshow/riff_header.h"

namespace dshow {
namespace {

constexpr qint64 kMaxHeader = 1 << 20;

// Does no bounds check, so the caller must know that four bytes are there.
uint32_t u32(const QByteArray& b, qint64 at) {
  return qFromLittleEndian<uint32_t>(reinterpret_cast<const uchar*>(b.constData()) + at);
}

bool put_u32(QFile& file, qint64 at, uint32_t value) {
  uchar bytes[4];
  qToLittleEndian(value, bytes);
  return file.seek(at) && file.write(reinterpret_cast<const char*>(bytes), 4) == 4;
}

bool is(const QByteArray& b, qint64 at, const char (&code)[5]) {
  return at + 4 <= b.size() && u32(b, at) == MakeFourCC(code);
}

// A stream header's place in the file and what it says.
struct StreamHeader {
  qint64 strh = 0;  // start of the strh data
  qint64 strf = -1;
  bool video = false, audio = false;
};

}  // namespace

bool RepairUnfinishedAvi(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return false;
  const qint64 size = file.size();
  const QByteArray head = file.read(std::min(size, kMaxHeader));
  if (!is(head, 0, "RIFF") || !is(head, 8, "AVI ")) return false;

  // The top-level lists up to the data list.
  qint64 hdrl = -1, movi = -1;
  // RIFF chunks are padded to an even length, so a length of 5 advances by 8 + 5 + 1 = 14. The
  // walk stops at the data list without using its length, which may not have been filled in.
  for (qint64 at = 12; at + 12 <= head.size();) {
    const qint64 length = u32(head, at + 4);
    if (is(head, at, "LIST") && is(head, at + 8, "hdrl")) hdrl = at;
    if (is(head, at, "LIST") && is(head, at + 8, "movi")) {
      movi = at;
      break;
    }
    at += 8 + length + (length & 1);
  }
  if (hdrl < 0 || movi < 0) return false;

  // The stream headers in order: stream n is "nn.." in the data.
  std::vector<StreamHeader> streams;
  // Capped at the data list, so a wrong header length cannot make the walk take data for headers.
  const qint64 hdrl_end = std::min<qint64>(hdrl + 8 + u32(head, hdrl + 4), movi);
  qint64 avih = -1;
  for (qint64 at = hdrl + 12; at + 8 <= hdrl_end;) {
    const qint64 length = u32(head, at + 4);
    if (is(head, at, "avih")) avih = at + 8;
    if (is(head, at, "LIST") && is(head, at + 8, "strl")) {
      StreamHeader stream;
      for (qint64 in = at + 12; in + 8 <= at + 8 + length && in + 8 <= head.size();) {
        const qint64 l = u32(head, in + 4);
        // The 48 bytes cover the last field used later, the sample size at offset 44.
        if (is(head, in, "strh") && l >= 48 && in + 8 + 48 <= head.size()) {
          stream.strh = in + 8;
          stream.video = is(head, in + 8, "vids");
          stream.audio = is(head, in + 8, "auds");
        }
        if (is(head, in, "strf")) stream.strf = in + 8;
        in += 8 + l + (l & 1);
      }
      if (stream.strh) streams.push_back(stream);
    }
    at += 8 + length + (length & 1);
  }
  if (avih < 0 || avih + 20 > head.size()) return false;

  // The chunks that are whole. A large file goes on in further RIFF lists
  // after the first one; those are left as they are.
  std::map<int, std::pair<uint32_t, uint64_t>> chunks;  // stream: count, bytes
  qint64 end = movi + 12;
  bool more_lists = false;
  for (qint64 at = end; at + 8 <= size;) {
    if (!file.seek(at)) return false;
    const QByteArray chunk = file.read(8);
    if (chunk.size() < 8) break;
    if (is(chunk, 0, "RIFF")) {
      more_lists = true;
      break;
    }
    const qint64 length = u32(chunk, 4);
    const qint64 next = at + 8 + length + (length & 1);
    // The pad byte is not required: a chunk of length 5 at 100 is whole in a file of 113 bytes,
    // and end then becomes 113, not 114.
    if (at + 8 + length > size) break;
    const char* id = chunk.constData();
    // Id "01wb" counts for stream 1. Chunks without two leading digits are kept but not counted.
    if (id[0] >= '0' && id[0] <= '9' && id[1] >= '0' && id[1] <= '9') {
      auto& [count, bytes] = chunks[(id[0] - '0') * 10 + (id[1] - '0')];
      ++count;
      bytes += uint64_t(length);
    }
    end = std::min(next, size);
    at = next;
  }
  if (!more_lists && end < size && !file.resize(end)) return false;

  // A RIFF size leaves out its own 8-byte id and length: with movi at 2048 and end at 10000, these
  // are 9992 and 7944.
  bool ok =
      put_u32(file, 4, uint32_t(end - 8)) && put_u32(file, movi + 4, uint32_t(end - movi - 8));
  double seconds = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    const StreamHeader& s = streams[i];
    const auto [count, bytes] = chunks[int(i)];
    const uint32_t scale = u32(head, s.strh + 20), rate = u32(head, s.strh + 24);
    if (s.video) {
      ok = ok && put_u32(file, s.strh + 32, count);
      if (seconds == 0 && rate > 0) {
        // 300 frames at scale 1 and rate 25 give 12 seconds. Sound needs this duration and may
        // come before video in the file, hence the second loop.
        seconds = double(count) * scale / rate;
        ok = ok && put_u32(file, avih + 16, count);
      }
    }
  }
  for (size_t i = 0; i < streams.size(); ++i) {
    const StreamHeader& s = streams[i];
    if (!s.audio) continue;
    const auto [count, bytes] = chunks[int(i)];
    const uint32_t sample_size = std::max<uint32_t>(1, u32(head, s.strh + 44));
    // Compressed sound is counted in bytes; its rate is known only at the end.
    if (u32(head, s.strh + 24) == 0 && seconds > 0) {
      // 192000 bytes over 12 seconds give a rate of 16000 with scale 1.
      const uint32_t per_second = uint32_t(double(bytes) / seconds);
      ok = ok && put_u32(file, s.strh + 20, 1) && put_u32(file, s.strh + 24, per_second);
      if (s.strf >= 0 && s.strf + 12 <= head.size() && u32(head, s.strf + 8) == 0)
        ok = ok && put_u32(file, s.strf + 8, per_second);
    }
    ok = ok && put_u32(file, s.strh + 32, uint32_t(bytes / sample_size));
  }
  return file.flush() && ok;
}

}  // namespace dshow
