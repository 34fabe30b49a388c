// Broadcast benchmark: the simulated card broadcast through the player's own
// window ("From TV", preview off, the default Fair Quality), read by network
// viewers on loopback. Side by side in one run, the first three on a tuned
// station (a flat picture, whose every picture is encoded):
//   - the player's CPU over the broadcast with 8 viewers against 1 viewer
//     (the encoding is done once whatever the number of viewers);
//   - the time from a late viewer's connect to its first decoded picture;
//   - the broadcast's CPU against the same encoding in a bare gst-launch
//     pipeline;
//   - the video bit rate sent against the one configured (the sum of the two
//     settings, 100 x 1024 bit/s by default), on snow and on a flat picture
//     (a tuned station), read from the broadcast's copy on disk; beside it the
//     encoder alone on snow.
// ZOL_BENCH_BROADCAST_SECONDS sets the broadcast's length (30 by default).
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
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/program.h"
#include "app/settings_table.h"
#include "bench_support.h"
#include "platform/dshow/asfwriter.h"
#include "platform/dshow/device_sim.h"
#include "platform/dshow/filtergraph.h"
#include "platform/net/wm_stream_server.h"
#include "platform/registry/tregistry.h"

namespace {

const char* const kHttpUrl = "http://127.0.0.1:2032/";

void idle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

// One station in the stored channel list, for a flat picture.
void store_one_station() {
  registry::TRegistry reg;
  reg.OpenKey(settings::kChannelsKey, true);
  reg.WriteInteger("canale", 0);
  reg.WriteString("1", "E2 | 48.25");
}

// The simulated card and microphone chosen from their menus.
bool choose_simulated_devices() {
  if (bench::ChooseSimulatedDevices()) return true;
  std::fprintf(stderr, "broadcast_bench: the simulated devices are not listed\n");
  return false;
}

// A viewer that reads the stream without decoding it.
std::unique_ptr<QProcess> start_reader() {
  auto p = std::make_unique<QProcess>();
  p->start("gst-launch-1.0",
           {"-q", "souphttpsrc", QString("location=") + kHttpUrl, "!", "fakesink", "sync=false"});
  p->waitForStarted(5000);
  return p;
}

// Milliseconds from a new viewer's connect to its first decoded picture,
// decoded in this process by GStreamer's HTTP source and ASF demuxer.
double first_picture_ms() {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(
      (std::string("souphttpsrc location=") + kHttpUrl +
       " ! asfdemux name=d d.video_0 ! queue ! decodebin ! fakesink name=out sync=false")
          .c_str(),
      &error);
  if (!pipeline) {
    if (error) g_error_free(error);
    return -1;
  }
  auto seen = std::make_shared<std::atomic<bool>>(false);
  GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  GstPad* pad = gst_element_get_static_pad(out, "sink");
  gst_pad_add_probe(
      pad, GST_PAD_PROBE_TYPE_BUFFER,
      [](GstPad*, GstPadProbeInfo*, gpointer data) {
        static_cast<std::atomic<bool>*>(data)->store(true);
        return GST_PAD_PROBE_OK;
      },
      seen.get(), nullptr);
  gst_object_unref(pad);
  gst_object_unref(out);
  QElapsedTimer clock;
  clock.start();
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  const bool got = bench::WaitFor([&] { return seen->load(); }, 20000);
  const double ms = clock.nsecsElapsed() / 1e6;
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return got ? ms : -1;
}

// The player's side, in a child process: the broadcast with `viewers`
// readers; prints "broadcast_cpu <s>" over the steady part and, with one
// viewer, "first_picture_ms <ms>" for a viewer joining late.
int player_child(int argc, char** argv, int viewers, double seconds) {
  QTemporaryDir dir(QDir::tempPath() + "/zolbcastbench-XXXXXX");
  if (!bench::UseSandbox(dir)) return 1;
  const auto app = bench::StartPlayerRuntime(argc, argv);
  store_one_station();
  CreateForms([] {});
  if (!choose_simulated_devices()) return 1;
  Form1->PreviewBroadcast = false;
  Form1->Broadcast1->Action()->trigger();
  Form1->ChangeChannel(0);
  // The picture the card sends, for the bare pipeline to draw the same.
  const dshow::sim::Picture picture = dshow::sim::Card().ExpectedPicture();
  const guint colour =
      picture.pattern == dshow::sim::kPatternSnow ? 0xFFFFFFFFu : guint(picture.argb);
  std::printf("pattern %d\ncolour %u\n", picture.pattern, colour);
  if (!Form1->ASFWriter1->Streaming()) {
    std::fprintf(stderr, "broadcast_bench: the broadcast did not start\n");
    return 1;
  }
  std::vector<std::unique_ptr<QProcess>> readers;
  for (int i = 0; i < viewers; ++i) readers.push_back(start_reader());
  net::WMStreamServer* server = Form1->ASFWriter1->NetworkSink();
  if (!bench::WaitFor([&] { return server->ViewerCount() == viewers; }, 20000)) {
    std::fprintf(stderr, "broadcast_bench: the viewers did not connect\n");
    return 1;
  }
  idle(2000);  // the viewers past their start
  const double before = bench::SelfCpu();
  idle(int(seconds * 1000));
  const double cpu = bench::SelfCpu() - before;
  std::printf("broadcast_cpu %.3f\nviewers_left %d\n", cpu, server->ViewerCount());
  if (viewers == 1) {
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
      times.push_back(first_picture_ms());
      idle(300);
    }
    std::printf("first_picture_ms %.1f\n", bench::Median(times));
  }
  for (auto& r : readers) r->kill();
  Form1->FilterGraph1->SetActive(false);
  DestroyForms();
  return 0;
}

// Video bits a second (the first stream) of an ASF file from `from` seconds on,
// over the time all its packets span, and its pictures a second; -1 when
// it cannot be read.
std::pair<double, double> video_rate(const QString& file, double from) {
  QProcess probe;
  probe.start("ffprobe", {"-v", "error", "-show_entries", "packet=stream_index,pts_time,size",
                          "-of", "csv=p=0", file});
  if (!probe.waitForFinished(60000)) return {-1, -1};
  double first = -1, last = 0, bits = 0, pictures = 0;
  for (const QString& line : QString(probe.readAllStandardOutput()).split('\n')) {
    const QStringList f = line.split(',');
    if (f.size() < 3 || f[1].toDouble() < from) continue;
    if (first < 0) first = f[1].toDouble();
    last = std::max(last, f[1].toDouble());
    if (f[0] != "0") continue;
    bits += 8 * f[2].toDouble();
    ++pictures;
  }
  return last > first ? std::pair{bits / (last - first), pictures / (last - first)}
                      : std::pair{-1.0, -1.0};
}

// The player's side of the bit-rate rows: "From TV" with the defaults and the
// copy on disk, on snow or on a tuned station, for `seconds`; prints
// "configured_bps", "video_bps" and "pictures" over the steady part.
int rate_child(int argc, char** argv, bool flat, double seconds) {
  QTemporaryDir dir(QDir::tempPath() + "/zolbcastbench-XXXXXX");
  if (!bench::UseSandbox(dir)) return 1;
  const auto app = bench::StartPlayerRuntime(argc, argv);
  store_one_station();
  CreateForms([] {});
  if (!choose_simulated_devices()) return 1;
  const QString copy = QDir(dir.path()).filePath("copy.asf");
  Form1->PreviewBroadcast = false;
  Form1->SaveBroadcastCopy = true;
  Form1->ASFWriter1->SetFileName(copy);
  Form1->Broadcast1->Action()->trigger();
  if (flat) Form1->ChangeChannel(0);
  const int pattern = dshow::sim::Card().ExpectedPicture().pattern;
  if (!Form1->ASFWriter1->Streaming() ||
      pattern != (flat ? dshow::sim::kPatternSolid : dshow::sim::kPatternSnow)) {
    std::fprintf(stderr, "broadcast_bench: the broadcast did not start as asked\n");
    return 1;
  }
  idle(int(seconds * 1000));
  const dshow::AsfProfile profile = Form1->ASFWriter1->GetCurrentProfile();
  vcl::Fire(Form1->SpeedButton3->OnClick, Form1->SpeedButton3);  // Stop: the copy is complete
  // The first seconds pay for what was sent before the station came.
  const auto [bps, pictures] = video_rate(copy, 3);
  std::printf("configured_bps %d\nvideo_bps %.0f\npictures %.2f\n",
              profile.Video() ? profile.Video()->bitrate : -1, bps, pictures);
  Form1->FilterGraph1->SetActive(false);
  DestroyForms();
  return 0;
}

// Video bits a second of the encoder alone on snow at the broadcast's
// default (Fair Quality: 240x180, 15 a second), for ten seconds of pictures.
double encoder_alone_bps() {
  QTemporaryDir dir(QDir::tempPath() + "/zolbcastbench-XXXXXX");
  const QString out = QDir(dir.path()).filePath("snow.wmv");
  QProcess p;
  p.start("gst-launch-1.0",
          {"-q", "videotestsrc", "pattern=snow", "num-buffers=150", "!",
           "video/x-raw,format=I420,width=240,height=180,framerate=15/1", "!", "avenc_wmv2",
           "bitrate=102400", "gop-size=15", "!", "filesink", "location=" + out});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return -1;
  return QFileInfo(out).size() * 8 / 10.0;
}

// Starts argv with its output discarded; the process id, or -1.
pid_t spawn(const std::vector<std::string>& argv) {
  std::vector<std::string> store = argv;
  std::vector<char*> args;
  for (auto& a : store) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Waits for it; its CPU seconds (its own children included), -1 on failure.
double reap_cpu(pid_t pid) {
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? bench::CpuSeconds(usage) : -1;
}

// The broadcast's encoding without the player: the card's format at the
// default stream settings, the same converters and encoders at Fair Quality
// (15 pictures a second, 32 kHz mono sound). The multiplexer
// is left out: it orders its inputs by raw timestamps, and the video
// encoder's output segment starts at 1000 hours (the player brings it to
// running time first; gst-launch cannot), so in gst-launch it would hold the
// video back and the live source would drop most frames.
std::vector<std::string> gst_pipeline(int pattern, unsigned colour) {
  const std::string d =
      "videotestsrc is-live=true pattern=" + std::to_string(pattern) +
      " foreground-color=" + std::to_string(colour) +
      " ! video/x-raw,format=YUY2,width=240,height=180,framerate=25/1 "
      "! queue ! videoconvert ! videoscale ! videorate max-rate=15 ! "
      "video/x-raw,format=I420,width=240,height=180 ! avenc_wmv2 bitrate=102400 gop-size=15 ! "
      "queue ! fakesink sync=false "
      "audiotestsrc is-live=true wave=sine freq=440 volume=0.3 ! queue ! audioconvert ! "
      "audioresample ! audio/x-raw,rate=32000,channels=1 ! avenc_wmav2 bitrate=32000 ! "
      "queue ! fakesink sync=false";
  std::vector<std::string> argv{"gst-launch-1.0", "-e", "-q"};
  for (const QString& part : QString::fromStdString(d).split(' ', Qt::SkipEmptyParts))
    argv.push_back(part.toStdString());
  return argv;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 30;
  if (const QByteArray s = qgetenv("ZOL_BENCH_BROADCAST_SECONDS"); !s.isEmpty()) {
    bool ok = false;
    seconds = s.toDouble(&ok);
    if (!ok || seconds <= 0 || seconds > 3600) {
      std::fprintf(stderr, "broadcast_bench: ZOL_BENCH_BROADCAST_SECONDS must be 0..3600\n");
      return 1;
    }
  }
  if (argc == 3 && std::string(argv[1]) == "--player") {
    int one = 1;
    return player_child(one, argv, std::atoi(argv[2]), seconds);
  }
  if (argc == 3 && std::string(argv[1]) == "--rate") {
    int one = 1;
    return rate_child(one, argv, std::string(argv[2]) == "flat", seconds);
  }
  const QString self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath();
  std::printf(
      "broadcast benchmark: %.0f s of the simulated card, 240x180 15 fps WMV 8 + 32 kHz WMA 8 "
      "ASF served on port 2032\n",
      seconds);
  // The bare pipeline runs beside the one-viewer broadcast, so both see the
  // same load; each is compared per second of its own run. The card shows
  // a station's flat colour, which the player's side reports.
  const double bare_seconds = seconds + 8;
  std::vector<std::string> bare_argv{"timeout", "--preserve-status", "-s", "INT",
                                     std::to_string(int(bare_seconds))};
  for (const std::string& a : gst_pipeline(dshow::sim::kPatternSolid, 0xFFC00000u))
    bare_argv.push_back(a);
  const pid_t bare_pid = spawn(bare_argv);
  const bench::ChildRun one = bench::RunChild({self.toStdString(), "--player", "1"}, 0, 240'000);
  bench::ChildRun bare;
  bare.cpu_s = reap_cpu(bare_pid);
  bare.ok = bare.cpu_s > 0;
  if (!bare.ok) bare.note = "gst-launch failed";
  const bench::ChildRun eight = bench::RunChild({self.toStdString(), "--player", "8"}, 0, 240'000);
  if (one.ok && bench::ValueAfter(one.out, "pattern") != dshow::sim::kPatternSolid)
    std::printf("  (the card showed pattern %.0f, the bare pipeline a flat colour)\n",
                bench::ValueAfter(one.out, "pattern"));

  const double one_cpu = one.ok ? bench::ValueAfter(one.out, "broadcast_cpu") : -1;
  const double eight_cpu = eight.ok ? bench::ValueAfter(eight.out, "broadcast_cpu") : -1;
  auto row = [](const char* name, const bench::ChildRun& r, double cpu, const char* extra) {
    if (!r.ok)
      std::printf("  %-36s  skipped: %s\n", name, r.note.c_str());
    else
      std::printf("  %-36s  %8.2f s CPU  %s\n", name, cpu, extra);
  };
  row("zolplayer, broadcast to 1 viewer", one, one_cpu, "");
  row("zolplayer, broadcast to 8 viewers", eight, eight_cpu, "");
  const std::string bare_note =
      "(whole process, " + std::to_string(int(bare_seconds)) + " s beside the 1-viewer run)";
  row("gst-launch, the same encoding", bare, bare.cpu_s, bare_note.c_str());
  if (one.ok && eight.ok && one_cpu > 0)
    std::printf("  8 viewers / 1 viewer                    CPU x%.2f (aim: within x1.10)\n",
                eight_cpu / one_cpu);
  if (one.ok && bare.ok && bare.cpu_s > 0)
    std::printf("  broadcast / gst-launch, per second      CPU x%.2f (aim: within x1.15)\n",
                (one_cpu / seconds) / (bare.cpu_s / bare_seconds));
  if (one.ok)
    std::printf(
        "  late viewer, connect to first picture   %8.1f ms (median of 5; aim: under 1000)\n",
        bench::ValueAfter(one.out, "first_picture_ms"));

  // The video bit rate held: configured against sent.
  const bench::ChildRun snow = bench::RunChild({self.toStdString(), "--rate", "snow"}, 0, 240'000);
  const bench::ChildRun flat = bench::RunChild({self.toStdString(), "--rate", "flat"}, 0, 240'000);
  for (const auto& [name, r] : {std::pair{"snow", &snow}, std::pair{"flat picture", &flat}}) {
    const double set = r->ok ? bench::ValueAfter(r->out, "configured_bps") : -1;
    const double sent = r->ok ? bench::ValueAfter(r->out, "video_bps") : -1;
    if (!r->ok || set <= 0 || sent <= 0) {
      std::printf("  video bit rate, %-22s skipped: %s\n", name,
                  r->ok ? "the copy could not be read" : r->note.c_str());
      continue;
    }
    std::printf(
        "  video bit rate, %-22s  set %6.0f bit/s, sent %8.0f bit/s  x%.2f  (%.1f pictures/s; "
        "aim: at most x1.05)\n",
        name, set, sent, sent / set, bench::ValueAfter(r->out, "pictures"));
  }
  const double alone = encoder_alone_bps();
  if (alone > 0)
    std::printf("  the encoder alone on snow (set 102400)  sent %8.0f bit/s  x%.2f\n", alone,
                alone / 102400);
  return one.ok && eight.ok && bare.ok && snow.ok && flat.ok ? 0 : 1;
}
