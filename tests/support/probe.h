#pragma once

// Media made with ffmpeg and read back with ffprobe, the outside reference
// for what a file holds.

#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Runs ffmpeg with `args` (lavfi sources and codecs) writing `name` in the
// test's own folder. Returns the path, or empty when ffmpeg failed.
QString FfmpegFile(const QString& name, const QStringList& args);

// What ffprobe says a file holds.
struct ProbedStream {
  QString kind;  // "video", "audio", ...
  int width = 0, height = 0;
  int sample_rate = 0, channels = 0;
};
struct Probed {
  bool ok = false;
  double duration = -1;
  std::vector<ProbedStream> streams;
  bool Has(const QString& kind) const;
  const ProbedStream* First(const QString& kind) const;
};
Probed Ffprobe(const QString& path);

// What gst-discoverer reads of a file (also of one still being written): its
// duration in seconds (-1 when none) and whether it saw both a video and a
// sound stream.
std::pair<double, bool> Discover(const QString& path);

// ffmpeg decoding the whole file to nowhere: whether it finished (within
// 30 s), its exit code and what it printed as errors.
struct Decoded {
  bool finished = false;
  int exit_code = -1;
  std::string errors;
};
Decoded FfmpegDecode(const QString& path);

}  // namespace testsupport
