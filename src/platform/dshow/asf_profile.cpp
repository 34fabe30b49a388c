/*
 * Keeps a fixed table of named encoding settings and turns a row into an AsfProfile on request. A
 * lookup by name builds a fresh value from its row, with the video stream first where the row has
 * one and the audio stream after it. The finders walk that stream list by format type, so they
 * work just as well on a profile a caller put together.
 */
#include "platform/dshow/asf_profile.h"

#include <array>

namespace dshow {
namespace {

struct VideoRow {
  int width, height, fps, bitrate;
};
struct AudioRow {
  int rate, channels, bitrate;
};
struct ProfileRow {
  const char* name;
  std::optional<VideoRow> video;
  AudioRow audio;
};

// Windows Media Video 8 and Windows Media Audio 8; the audio formats are
// the nearest the encoder accepts.
const std::array kProfiles{
    ProfileRow{"wmp_V80_768Video", VideoRow{320, 240, 25, 700000}, AudioRow{44100, 2, 64000}},
    ProfileRow{"wmp_V80_BESTVBRVideo", VideoRow{640, 480, 30, 1500000}, AudioRow{44100, 2, 128000}},
    ProfileRow{"wmp_V80_HIGHVBRVideo", VideoRow{320, 240, 30, 600000}, AudioRow{44100, 2, 64000}},
    ProfileRow{"wmp_V80_FAIRVBRVideo", VideoRow{240, 180, 15, 250000}, AudioRow{32000, 1, 32000}},
    ProfileRow{"wmp_V80_288MonoAudio", std::nullopt, AudioRow{22050, 1, 24000}},
};

}  // namespace

bool AsfProfile::HasVideo() const { return Video() != nullptr; }
bool AsfProfile::HasAudio() const { return Audio() != nullptr; }

// The first match wins. The pointer leads into streams, so it is good only until that vector
// changes or the profile is destroyed.
const AsfStream* AsfProfile::Video() const {
  for (const AsfStream& s : streams)
    if (s.IsVideo()) return &s;
  return nullptr;
}

const AsfStream* AsfProfile::Audio() const {
  for (const AsfStream& s : streams)
    if (s.format_type == FORMAT_WaveFormatEx) return &s;
  return nullptr;
}

std::optional<AsfProfile> SystemProfile(const QString& name) {
  for (const ProfileRow& row : kProfiles) {
    if (name != QLatin1String(row.name)) continue;
    AsfProfile profile{row.name, {}};
    // The row wmp_V80_288MonoAudio has no video, so its profile gets one stream and Video()
    // returns null for it.
    if (row.video) {
      AsfStream video{FORMAT_VideoInfo, MEDIASUBTYPE_I420, "avenc_wmv2", row.video->bitrate};
      video.width = row.video->width;
      video.height = row.video->height;
      video.fps = row.video->fps;
      profile.streams.push_back(video);
    }
    AsfStream audio{FORMAT_WaveFormatEx, MEDIASUBTYPE_WMAudioV8, "avenc_wmav2", row.audio.bitrate};
    audio.rate = row.audio.rate;
    audio.channels = row.audio.channels;
    profile.streams.push_back(audio);
    return profile;
  }
  return std::nullopt;
}

std::vector<QString> SystemProfileNames() {
  std::vector<QString> names;
  for (const ProfileRow& row : kProfiles) names.emplace_back(row.name);
  return names;
}

}  // namespace dshow
