/*
 * Builds media files for tests, either by running GStreamer pipelines described as text or by
 * starting the ffmpeg program. The pipeline makers assemble a description from shared source
 * fragments and hand it to run(), which blocks until the stream ends, fails or times out. The
 * makers return the path only on success, so callers can test for an empty string. WaitUntil is
 * separate: it polls a condition while events are processed.
 */
#include "support/media.h"

#include <gst/gst.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cmath>
#include <random>

#include "platform/dshow/gst_ptr.h"
#include "support/folders.h"

namespace testsupport {
namespace {

constexpr int kFps = 25;
constexpr int kAudioRate = 44100;
constexpr int kSamplesPerBuffer = 441;  // 10 ms

// The buffer count sets the length and makes the source end the stream by itself: 2 s at 25 frames
// per second is 50 buffers. The closing "mux." links the branch to the muxer of that name, which
// MakeClip puts first.
QString video_branch(double seconds, int width, int height) {
  return QStringLiteral(
             "videotestsrc pattern=smpte num-buffers=%1 ! "
             "video/x-raw,width=%2,height=%3,framerate=%4/1 ! videoconvert ! "
             "avenc_mpeg4 bitrate=2000000 ! queue ! mux. ")
      .arg(std::lround(seconds * kFps))
      .arg(width)
      .arg(height)
      .arg(kFps);
}

// Counts blocks of 441 samples: 2 s is 2 * 44100 / 441 = 200 buffers. The text ends in an open
// link, so the caller must append an encoder.
QString audio_source(double seconds) {
  return QStringLiteral(
             "audiotestsrc wave=sine freq=440 samplesperbuffer=%1 num-buffers=%2 ! "
             "audio/x-raw,rate=%3,channels=2 ! audioconvert ! ")
      .arg(kSamplesPerBuffer)
      .arg(std::lround(seconds * kAudioRate / kSamplesPerBuffer))
      .arg(kAudioRate);
}

// Keeps a path with spaces as one value in the pipeline description.
QString quoted(const QString& path) {
  QString p = path;
  p.replace(QLatin1Char('"'), QLatin1String("\\\""));
  return QLatin1Char('"') + p + QLatin1Char('"');
}

// Runs a gst-launch style description to its end (bounded).
bool run(const QString& description) {
  GError* raw = nullptr;
  dshow::GstElementPtr pipeline(
      dshow::adopt_floating(gst_parse_launch(description.toUtf8().constData(), &raw)));
  dshow::GErrorPtr error(raw);
  // The parser can return a pipeline and still report an error, so both are checked.
  if (!pipeline || error) {
    qWarning("media fixture: %s", error ? error->message : "cannot build pipeline");
    return false;
  }
  dshow::GstBusPtr bus(gst_element_get_bus(pipeline.get()));
  gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
  // Waits on the bus directly, without needing an event loop. After 60 s without either message
  // the result is null, which counts as failure but prints no warning.
  dshow::GstMessagePtr msg(gst_bus_timed_pop_filtered(
      bus.get(), 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
  bool ok = msg && GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_EOS;
  if (msg && !ok) {
    GError* err = nullptr;
    gst_message_parse_error(msg.get(), &err, nullptr);
    dshow::GErrorPtr owned(err);
    qWarning("media fixture: %s", err ? err->message : "error");
  }
  // An element must be back in the NULL state before its last reference goes; this also closes the
  // output file before the caller reads it.
  gst_element_set_state(pipeline.get(), GST_STATE_NULL);
  return ok;
}

}  // namespace

QString MakeClip(const QString& path, double seconds, bool video, bool audio, int width,
                 int height) {
  // Without a branch the muxer would have no input.
  if (!video && !audio) return {};
  const bool mkv = QFileInfo(path).suffix().compare(QLatin1String("mkv"), Qt::CaseInsensitive) == 0;
  QString d = (mkv ? QStringLiteral("matroskamux name=mux ! filesink location=%1 ")
                   : QStringLiteral("avimux name=mux ! filesink location=%1 "))
                  .arg(quoted(path));
  if (video) d += video_branch(seconds, width, height);
  if (audio) d += audio_source(seconds) + QStringLiteral("avenc_mp2 ! queue ! mux. ");
  return run(d) ? path : QString();
}

QString TempClip(const QString& name, double seconds, bool video, bool audio, int width,
                 int height) {
  const QString path = TempDir() + name;
  QDir().mkpath(QFileInfo(path).path());
  return MakeClip(path, seconds, video, audio, width, height);
}

QString MakeAudioOnly(const QString& path, double seconds) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  QString d = audio_source(seconds);
  if (suffix == QLatin1String("wav"))
    d += QStringLiteral("wavenc ! filesink location=%1").arg(quoted(path));
  else if (suffix == QLatin1String("mp3"))
    d += QStringLiteral("lamemp3enc ! id3v2mux ! filesink location=%1").arg(quoted(path));
  else
    d += QStringLiteral("avenc_mp2 ! avimux ! filesink location=%1").arg(quoted(path));
  return run(d) ? path : QString();
}

QString MakeGarbage(const QString& path, int bytes) {
  std::mt19937 random(20040101);
  QByteArray data(bytes, Qt::Uninitialized);
  for (char& c : data) c = char(random() & 0xff);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) return {};
  return path;
}

QString MakeDamagedAvi(const QString& path, unsigned seed, int bytes) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "testsrc=duration=8:size=320x240:rate=25", "-c:v", "mpeg4", path});
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return {};
  QByteArray data = file.readAll();
  // An empty file would make the modulo below divide by zero.
  if (data.isEmpty()) return {};
  // The same seed gives the same places and values for a file of the same size. A place can be
  // drawn twice, so `bytes` is the upper limit of changed bytes.
  std::mt19937 random(seed);
  for (int i = 0; i < bytes; ++i) {
    const auto at = random() % unsigned(data.size());
    data[int(at)] = char(random() & 0xff);
  }
  // The size has not changed, so writing from the start replaces the whole file without truncating
  // it.
  if (!file.seek(0) || file.write(data) != data.size()) return {};
  return path;
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    // Checks once more at the deadline, so a condition met during the last pass still counts.
    if (timer.elapsed() >= ms) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

QString TempFfmpegFile(const QString& name, const QStringList& ffmpeg_args) {
  const QString path = TempDir() + name;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               QStringList{"-loglevel", "error", "-y"} + ffmpeg_args + QStringList{path});
  // Also false when ffmpeg cannot be started, so a missing program gives an empty path.
  if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return {};
  return path;
}

}  // namespace testsupport
