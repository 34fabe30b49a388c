// Recording benchmark: 384x288 MPEG-4 Part 2 + MP3 AVI from the simulated
// card and microphone, through the player's own window (TV mode, Play,
// wait, Stop), beside a bare gst-launch pipeline doing the same work, one
// after the other in one run. Measures the CPU seconds of each child
// process and the frames in each written file against 25 a second.
//
// ZOL_BENCH_RECORD_SECONDS sets the recording's length (30 by default).
// Preview while recording is off, so both sides only encode and write; a
// third run records with it on, the card's one picture split between the
// window and the file.
#include <fcntl.h>
#include <gst/gst.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/program.h"
#include "bench_support.h"
#include "platform/dshow/device_sim.h"
#include "platform/dshow/encoder.h"
#include "platform/dshow/filtergraph.h"

namespace {

constexpr int kFps = 25;
constexpr const char* kVideoCodec = "avenc_mpeg4";
constexpr const char* kAudioCodec = "lamemp3enc";

int index_of(const std::vector<dshow::TMoniker>& codecs, const char* id) {
  for (size_t i = 0; i < codecs.size(); ++i)
    if (codecs[i].id == QLatin1String(id)) return int(i);
  return -1;
}

// The player's side, in a child process: prints "recording_cpu <s>" (Play
// to the end of Stop) and "recorded_s <s>".
int player_child(int argc, char** argv, const QString& file, double seconds, bool preview) {
  QTemporaryDir dir(QDir::tempPath() + "/zolrecbench-XXXXXX");
  if (!bench::UseSandbox(dir)) return 1;
  const auto app = bench::StartPlayerRuntime(argc, argv);
  CreateForms([] {});

  const int video = index_of(dshow::VideoCompressors(), kVideoCodec);
  const int audio = index_of(dshow::AudioCompressors(), kAudioCodec);
  if (video < 0 || audio < 0) {
    std::fprintf(stderr, "recording_bench: %s or %s is not installed\n", kVideoCodec, kAudioCodec);
    return 2;
  }
  if (!bench::ChooseSimulatedDevices()) {
    std::fprintf(stderr, "recording_bench: the simulated devices are not listed\n");
    return 1;
  }
  Form1->RecFileName = file;
  Form1->RecVideoCodec = video;
  Form1->RecAudioCodec = audio;
  Form1->RecAudioFormat = 0;  // 44100 Hertz, 16 Bits, 2 Channels
  Form1->RecWidth = 384;
  Form1->RecHeight = 288;
  Form1->RecPreview = preview;
  Form1->SpeedButton16->Click();
  if (!bench::WaitFor([] { return Form1->FilterGraph1->State() == dshow::GraphState::Running; },
                      10000)) {
    std::fprintf(stderr, "recording_bench: TV mode did not start\n");
    return 1;
  }

  // The picture the card shows, for the bare pipeline to draw the same.
  const dshow::sim::Picture picture = dshow::sim::Card().ExpectedPicture();
  const guint colour =
      picture.pattern == dshow::sim::kPatternSnow ? 0xFFFFFFFFu : guint(picture.argb);
  std::printf("pattern %d\ncolour %u\n", picture.pattern, colour);

  const double before = bench::SelfCpu();
  Form1->SpeedButton1->Click();
  if (!Form1->Recording()) {
    std::fprintf(stderr, "recording_bench: the recording did not start\n");
    return 1;
  }
  const double started = bench::SelfCpu();
  QElapsedTimer recorded;
  recorded.start();
  {
    // Idle in the event loop as the running player does.
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
  }
  const double steady = bench::SelfCpu() - started;
  Form1->SpeedButton3->Click();
  const double recorded_s = recorded.elapsed() / 1000.0;
  const double cpu = bench::SelfCpu() - before;
  const bool saved = QFileInfo::exists(file);
  Form1->FilterGraph1->SetActive(false);
  DestroyForms();
  if (!saved) {
    std::fprintf(stderr, "recording_bench: the player kept no file\n");
    return 1;
  }
  std::printf("recording_cpu %.3f\nsteady_cpu %.3f\nrecorded_s %.3f\n", cpu, steady, recorded_s);
  return 0;
}

struct Counted {
  long frames = -1;
  double duration = -1;
};

// The video frames ffprobe decodes in the file, and the file's length.
Counted count_frames(const QString& file) {
  Counted c;
  QProcess p;
  p.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                      "stream=nb_read_frames:format=duration", "-of", "default=nw=1", file});
  if (!p.waitForFinished(120'000)) return c;
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    if (line.startsWith("nb_read_frames=")) c.frames = line.mid(15).toLong();
    if (line.startsWith("duration=")) c.duration = line.mid(9).toDouble();
  }
  return c;
}

// The player's recording graph without the player: the simulated card's
// caps, the same converters, queues, encoders and multiplexer.
std::vector<std::string> gst_pipeline(const QString& file, int pattern, unsigned colour) {
  const std::string q = "queue max-size-buffers=0 max-size-bytes=0 max-size-time=10000000000";
  const std::string d =
      "avimux name=mux ! filesink location=" + file.toStdString() +
      " videotestsrc is-live=true pattern=" + std::to_string(pattern) +
      " foreground-color=" + std::to_string(colour) +
      " ! video/x-raw,format=YUY2,width=384,height=288,framerate=25/1 "
      "! queue ! videoconvert ! avenc_mpeg4 ! " +
      q +
      " ! mux. audiotestsrc is-live=true wave=sine freq=440 volume=0.3 ! queue ! audioconvert ! "
      "audioresample ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! lamemp3enc ! " +
      q + " ! mux.";
  std::vector<std::string> argv{"gst-launch-1.0", "-e", "-q"};
  for (const QString& part : QString::fromStdString(d).split(' ', Qt::SkipEmptyParts))
    argv.push_back(part.toStdString());
  return argv;
}

// Frames dropped: against 25 a second of the file's own length; beside it
// against the time asked for.
void print_row(const char* name, double cpu, const Counted& c, double seconds) {
  const long in_file = long(c.duration * kFps + 0.5);
  const long asked = long(seconds * kFps + 0.5);
  std::printf("  %-34s  %8.2f s  %6ld frames in %.2f s: %ld dropped (%+ld against %ld)\n", name,
              cpu, c.frames, c.duration, std::max(0L, in_file - c.frames), c.frames - asked, asked);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 30;
  if (const QByteArray s = qgetenv("ZOL_BENCH_RECORD_SECONDS"); !s.isEmpty()) {
    bool ok = false;
    seconds = s.toDouble(&ok);
    if (!ok || seconds <= 0 || seconds > 3600) {
      std::fprintf(stderr, "recording_bench: ZOL_BENCH_RECORD_SECONDS must be 0..3600 seconds\n");
      return 1;
    }
  }
  if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--player") {
    int one = 1;
    return player_child(one, argv, QString::fromLocal8Bit(argv[2]), seconds, argc == 4);
  }
  QTemporaryDir dir(QDir::tempPath() + "/zolrecbench-XXXXXX");
  if (!dir.isValid()) return 1;
  const QString self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath();
  const QString ours_file = dir.filePath("player.avi");
  const QString bare_file = dir.filePath("gst-launch.avi");
  const QString preview_file = dir.filePath("player-preview.avi");

  std::printf("recording benchmark: %.0f s of the simulated card, 384x288 25 fps %s + %s AVI\n",
              seconds, kVideoCodec, kAudioCodec);
  std::printf("  %-34s  %10s\n", "", "CPU");
  const bench::ChildRun ours =
      bench::RunChild({self.toStdString(), "--player", ours_file.toStdString()}, 0, 120'000);
  const double pattern = bench::ValueAfter(ours.out, "pattern");  // snow when the player said none
  const bench::ChildRun bare =
      bench::RunChild(gst_pipeline(bare_file, pattern < 0 ? dshow::sim::kPatternSnow : int(pattern),
                                   unsigned(std::max(0.0, bench::ValueAfter(ours.out, "colour")))),
                      seconds, 120'000);

  double ours_cpu = -1, ours_recorded = seconds;  // NOLINT
  if (!ours.ok) {
    std::printf("  %-34s  skipped: %s\n", "zolplayer", ours.note.c_str());
  } else {
    ours_cpu = bench::ValueAfter(ours.out, "recording_cpu");
    ours_recorded = bench::ValueAfter(ours.out, "recorded_s");
    print_row("zolplayer, Play to Stop", ours_cpu, count_frames(ours_file), seconds);
    std::printf("  %-34s  %8.2f s  (%.2f s between Play and Stop)\n", "zolplayer, recording only",
                bench::ValueAfter(ours.out, "steady_cpu"), ours_recorded);
    std::printf("  %-34s  %8.2f s  (start-up and TV mode included)\n", "zolplayer, whole process",
                ours.cpu_s);
  }
  if (!bare.ok)
    std::printf("  %-34s  skipped: %s\n", "gst-launch", bare.note.c_str());
  else
    print_row("gst-launch, whole process", bare.cpu_s, count_frames(bare_file), seconds);
  const bench::ChildRun preview = bench::RunChild(
      {self.toStdString(), "--player", preview_file.toStdString(), "preview"}, 0, 120'000);
  if (!preview.ok)
    std::printf("  %-34s  skipped: %s\n", "zolplayer, preview on", preview.note.c_str());
  else
    print_row("zolplayer, preview on, Play to Stop",
              bench::ValueAfter(preview.out, "recording_cpu"), count_frames(preview_file), seconds);
  if (ours.ok && bare.ok && bare.cpu_s > 0)
    std::printf(
        "  zolplayer / gst-launch             CPU x%.2f; recording only, per second x%.2f "
        "(aim: within x1.10, no frames dropped)\n",
        ours_cpu / bare.cpu_s,
        bench::ValueAfter(ours.out, "steady_cpu") / ours_recorded / (bare.cpu_s / seconds));
  return ours.ok && bare.ok && preview.ok ? 0 : 1;
}
