/*
 * Runs the command-line media tools as child processes, blocks until each ends or its time limit
 * passes, and turns the outcome into plain values. Failure comes back in the result, as an empty
 * path, a cleared flag or -1, so callers must check it before using the rest.
 */
#include "support/probe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "support/folders.h"

namespace testsupport {

QString FfmpegFile(const QString& name, const QStringList& args) {
  const QString path = TempDir() + name;
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               QStringList{"-loglevel", "error", "-y"} + args + QStringList{path});
  // The wait also returns false when ffmpeg could not be started, so a missing tool gives the same
  // empty path as a failed run.
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return {};
  return path;
}

bool Probed::Has(const QString& kind) const { return First(kind) != nullptr; }

// The pointer refers into `streams`: it is valid only while this object lives and the vector is
// unchanged.
const ProbedStream* Probed::First(const QString& kind) const {
  for (const ProbedStream& s : streams)
    if (s.kind == kind) return &s;
  return nullptr;
}

Probed Ffprobe(const QString& path) {
  QProcess ffprobe;
  ffprobe.start(QStringLiteral("ffprobe"),
                {"-v", "error", "-show_streams", "-show_format", "-of", "json", path});
  Probed probed;
  if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0) return probed;
  const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
  probed.ok = true;
  // The JSON holds the duration as a string, so a missing one falls back to "-1".
  probed.duration = root["format"].toObject()["duration"].toString("-1").toDouble();
  for (const QJsonValue& v : root["streams"].toArray()) {
    const QJsonObject o = v.toObject();
    ProbedStream s;
    s.kind = o["codec_type"].toString();
    s.width = o["width"].toInt();
    s.height = o["height"].toInt();
    // Also a string in the JSON, unlike width and channels; toInt() directly on the value would
    // give 0.
    s.sample_rate = o["sample_rate"].toString().toInt();
    s.channels = o["channels"].toInt();
    probed.streams.push_back(s);
  }
  return probed;
}

std::pair<double, bool> Discover(const QString& path) {
  QProcess p;
  p.start("gst-discoverer-1.0", {"-v", path});
  p.waitForFinished(20000);
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  double seconds = -1;
  const qsizetype at = text.indexOf("Duration: ");
  if (at >= 0) {
    // Skips the 10 characters of the label and takes 17, the length of "0:01:05.500000000", which
    // gives 65.5 s.
    const QStringList hms = text.mid(at + 10, 17).trimmed().split(':');
    if (hms.size() == 3) seconds = hms[0].toInt() * 3600 + hms[1].toInt() * 60 + hms[2].toDouble();
  }
  return {seconds, text.contains("video #") && text.contains("audio #")};
}

Decoded FfmpegDecode(const QString& path) {
  QProcess decode;
  decode.start("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"});
  Decoded d;
  d.finished = decode.waitForFinished(30000);
  // After a timeout the code stays -1.
  if (d.finished) d.exit_code = decode.exitCode();
  d.errors = decode.readAllStandardError().toStdString();
  return d;
}

}  // namespace testsupport
