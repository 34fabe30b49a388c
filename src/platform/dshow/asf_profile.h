#pragma once

// Windows Media profiles: the streams a broadcast writer encodes. The system
// profiles the player names are rows of one table.

#include <QString>
#include <optional>
#include <vector>

#include "platform/dshow/media_type.h"

namespace dshow {

inline constexpr GUID MEDIASUBTYPE_WMV2 = FourCCGuid("WMV2");
// The wave format tag of Windows Media Audio 8 as a subtype.
inline constexpr GUID MEDIASUBTYPE_WMAudioV8 = FourCCGuid(0x00000161);

// One stream of a profile with its media type.
struct AsfStream {
  GUID format_type;               // FORMAT_VideoInfo or FORMAT_WaveFormatEx
  GUID subtype;                   // the input the stream asks for (video) or its codec (audio)
  const char* encoder = nullptr;  // GStreamer element
  int bitrate = 0;                // bit/s
  // Video: the frame size (source and target rectangles, bitmap header) and rate.
  int width = 0, height = 0, fps = 0;
  // Audio.
  int rate = 0, channels = 0;
  bool IsVideo() const { return format_type == FORMAT_VideoInfo; }
};

struct AsfProfile {
  QString name;
  std::vector<AsfStream> streams;
  bool HasVideo() const;
  bool HasAudio() const;
  const AsfStream* Video() const;
  const AsfStream* Audio() const;
};

// The system profile of that name; none for an unknown name.
std::optional<AsfProfile> SystemProfile(const QString& name);
// Every system profile's name, in table order.
std::vector<QString> SystemProfileNames();

}  // namespace dshow
