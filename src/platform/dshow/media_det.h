#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/dshow/riff_header.h"

namespace dshow {

// The media detector: the number of streams a file holds (video and audio),
// or -1 when the file cannot be read. Blocks for at most a few seconds.
int MediaDetOutputStreams(const QString& file_name);

// The media types the detector reports, as the platform names them.
enum class MajorType { Video, Audio, Text, Other };
enum class FormatType {
  None,
  VideoInfo,
  VideoInfo2,
  WaveFormatEx,
  MPEGVideo,
  MPEG2Video,
  DvInfo,
  MPEGStreams,
  DolbyAC3,
  MPEG2Audio,
  DVD_LPCMAudio,
  Other
};

// A subtype: a named one ("RGB24", "MPEG2_VIDEO"), or the subtype made from
// a four-character code or from a wave format tag.
struct MediaSubtype {
  enum Kind { Named, FourCC, WaveTag } kind = Named;
  QString name;       // Named; empty when none is known
  uint32_t code = 0;  // FourCC: the code; WaveTag: the tag
};

// One output stream of a file: its media type, its format block (when the
// block holds the fields) and its length in seconds (negative when unknown).
struct MediaDetStream {
  MajorType major = MajorType::Other;
  MediaSubtype subtype;
  FormatType format = FormatType::None;
  std::optional<BitmapInfoHeader> video;
  std::optional<WaveFormatEx> audio;
  double length = -1;
};

struct MediaDetResult {
  enum Status { Opened, NotOpened } status = NotOpened;
  std::vector<MediaDetStream> streams;
};

// Reads a file's streams without playing it: GStreamer's discoverer for the
// streams, sizes, rates and length, the file's own RIFF header (AVI, WAV)
// for its literal format blocks. Blocks for at most a few seconds.
MediaDetResult MediaDetStreams(const QString& file_name);

}  // namespace dshow
