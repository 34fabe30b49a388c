#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace dshow {

// The leading fields of a BITMAPINFOHEADER.
struct BitmapInfoHeader {
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
};

// The leading fields of a WAVEFORMATEX.
struct WaveFormatEx {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint16_t wBitsPerSample = 0;
};

// One stream of an AVI file's header list (or the format chunk of a WAV
// file): its kind, handler code and format block, where the block is long
// enough to hold the fields.
struct RiffStream {
  enum Kind { kVideo, kAudio, kOther } kind = kOther;
  uint32_t fccHandler = 0;
  std::optional<BitmapInfoHeader> video;
  std::optional<WaveFormatEx> audio;
};

// The streams of an AVI or WAV file's header, read with every length
// checked against what is there. Not RIFF, or not AVI/WAV: no value.
std::optional<std::vector<RiffStream>> ReadRiffStreams(const QByteArray& head);
// The same, from the first bytes of a file (at most a few megabytes are read).
std::optional<std::vector<RiffStream>> ReadRiffStreams(const QString& file_name);

// A four-character code from its four bytes, lowest byte first.
constexpr uint32_t MakeFourCC(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
         uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
}

// The same from a text of four characters.
inline uint32_t FourCCOf(const char* code) {
  return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
         uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
}

}  // namespace dshow
