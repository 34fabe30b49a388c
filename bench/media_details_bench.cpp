// Media details benchmark: the time to read the details of 50 files made
// here (AVI, MP4, Matroska, MPEG program stream, WAV, MP3), against ffprobe
// reading the same files, side by side: one process a file on both sides
// (this program started again with --probe <file> reads one file's
// details), and our reader's loop in this process beside them. Each figure
// is the median of a few runs over all the files.

#include <gst/gst.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "bench_support.h"
#include "playback/media_details.h"

namespace {

// Makes a set of short clips in a temporary directory, then reads all of them with GetMediaDetails
// and with ffprobe in alternating passes. A pass yields one total time for the whole set, or -1 as
// soon as one file fails, and main prints the medians and their ratio.
constexpr int kRuns = 3;
constexpr int kFiles = 50;

struct Kind {
  const char* suffix;
  QStringList codecs;
};

// Two seconds of picture and sound feed all the kinds; the audio kinds drop the picture with -vn.
const QStringList kSources = {"-f", "lavfi", "-i", "testsrc=duration=2:size=320x240:rate=25",
                              "-f", "lavfi", "-i", "sine=frequency=440:duration=2"};

QStringList make_files(const QString& dir) {
  const Kind kinds[] = {
      {"avi", {"-c:v", "mpeg4", "-vtag", "XVID", "-c:a", "libmp3lame"}},
      {"mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
      {"mkv", {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus"}},
      {"mpg", {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob"}},
      {"wav", {"-vn", "-c:a", "pcm_s16le"}},
      {"mp3", {"-vn", "-c:a", "libmp3lame"}},
  };
  QStringList files;
  for (int i = 0; i < kFiles; ++i) {
    // The kinds take turns, so file 7 gets kind 7 % 6 = 1 and is named file07.mp4. Fifty files
    // over six kinds make nine each of AVI and MP4 and eight of each other kind.
    const Kind& kind = kinds[i % std::size(kinds)];
    const QString path =
        QString("%1/file%2.%3").arg(dir).arg(i, 2, 10, QChar('0')).arg(kind.suffix);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-loglevel", "error", "-y"} + kSources + kind.codecs +
                               QStringList{path});
    // One failure gives an empty list, which main detects by comparing the size with kFiles.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return {};
    files << path;
  }
  return files;
}

double details_ms(const QStringList& files) {
  QElapsedTimer timer;
  timer.start();
  for (const QString& f : files)
    if (GetMediaDetails(f).videoMajorType == kDetailsError) return -1;
  return double(timer.nsecsElapsed()) / 1e6;
}

// One process a file: `program` with `args` and the file's path.
double processes_ms(const QString& program, const QStringList& args, const QStringList& files) {
  QElapsedTimer timer;
  timer.start();
  for (const QString& f : files) {
    QProcess probe;
    probe.start(program, args + QStringList{f});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0)
      return -1;
    probe.readAllStandardOutput();
  }
  return double(timer.nsecsElapsed()) / 1e6;
}

// --probe <file>: one file's details in a process of its own, as ffprobe does.
int probe(int argc, char** argv) {
  gst_init(&argc, &argv);
  QCoreApplication app(argc, argv);
  const EnumVid details = GetMediaDetails(QString::fromLocal8Bit(argv[2]));
  if (details.videoMajorType == kDetailsError) return 1;
  std::printf("%s\n", qPrintable(details.videoMajorType));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && QByteArray(argv[1]) == "--probe") return probe(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid() || !bench::UseSandbox(dir)) return 1;
  auto app = bench::StartPlayerRuntime(argc, argv);
  const QStringList files = make_files(dir.path());
  if (files.size() != kFiles) {
    std::fprintf(stderr, "media_details_bench: ffmpeg could not make the files\n");
    return 1;
  }
  const QString self = QCoreApplication::applicationFilePath();
  std::vector<double> ours, in_process, theirs;
  for (int run = 0; run < kRuns; ++run) {
    ours.push_back(processes_ms(self, {"--probe"}, files));
    in_process.push_back(details_ms(files));
    theirs.push_back(processes_ms("ffprobe",
                                  {"-v", "error", "-show_streams", "-show_format", "-of", "json"},
                                  files));
  }
  const double a = bench::Median(ours), b = bench::Median(theirs);
  std::printf("media details benchmark: %d files, median of %d runs\n", kFiles, kRuns);
  std::printf("  %-44s  %10.0f ms\n", "GetMediaDetails (one process a file)", a);
  std::printf("  %-44s  %10.0f ms\n", "ffprobe (one process a file)", b);
  std::printf("  %-44s  %10.0f ms\n", "GetMediaDetails (all in one process)",
              bench::Median(in_process));
  std::printf("  %-44s  x%.2f (aim: 1.5 or less)\n", "GetMediaDetails / ffprobe, process a file",
              b > 0 ? a / b : -1);
  return 0;
}
