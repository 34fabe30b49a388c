// Playback benchmark: our player against a bare gst-launch playbin, side by
// side in one run, on a 10-second 640x360 file made here. Measures the time
// from process start to the first picture and the CPU seconds to play the
// file through. Sound goes to a synchronised null sink on both sides.
//
// The player side starts <build>/zolplayer with ZOL_BENCH_REPORT set: the
// player writes "first_frame_ms <n>" at its first painted frame and "done"
// at the end of the stream, then quits.
#include <fcntl.h>
#include <gst/gst.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace {

constexpr int kRuns = 3;
constexpr double kClipSeconds = 10.0;
constexpr int kTimeoutMs = 60'000;

using Clock = std::chrono::steady_clock;

struct Sample {
  double first_frame_ms = -1;
  long long frames_painted = -1;
  double cpu_s = -1;
  double wall_s = -1;
  bool ok = false;
  std::string note;
};

bool make_clip(const QString& path) {
  const QString d =
      QStringLiteral(
          "avimux name=mux ! filesink location=\"%1\" "
          "videotestsrc pattern=smpte num-buffers=%2 ! video/x-raw,width=640,height=360,"
          "framerate=25/1 ! videoconvert ! avenc_mpeg4 bitrate=2000000 ! queue ! mux. "
          "audiotestsrc samplesperbuffer=441 num-buffers=%3 ! audio/x-raw,rate=44100,channels=2 ! "
          "audioconvert ! avenc_mp2 ! queue ! mux.")
          .arg(path)
          .arg(int(kClipSeconds * 25))
          .arg(int(kClipSeconds * 100));
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(d.toUtf8().constData(), &error);
  if (!pipeline || error) {
    std::fprintf(stderr, "cannot build the clip pipeline: %s\n", error ? error->message : "?");
    if (error) g_error_free(error);
    return false;
  }
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
                                               GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
  if (msg) gst_message_unref(msg);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(pipeline);
  return ok;
}

// Starts argv with extra environment, watches its stdout for `marker` (the
// first frame of gst-launch), and waits for its end with its resource use.
Sample run(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
           const std::string& marker) {
  Sample s;
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const bool overridden = std::any_of(extra_env.begin(), extra_env.end(), [&](const auto& x) {
      return entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
    });
    if (!overridden) env_store.push_back(entry);
  }
  env_store.insert(env_store.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp, args;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_store = argv;
  for (auto& a : argv_store) args.push_back(a.data());
  args.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    s.note = "pipe failed";
    return s;
  }
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(marker.empty() ? null_fd : out[1], STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    s.note = "fork failed";
    return s;
  }
  std::string buffer;
  bool open_pipe = true;
  int status = 0;
  rusage usage{};
  for (;;) {
    if (open_pipe) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char chunk[4096];
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0) {
          open_pipe = false;
        } else if (s.first_frame_ms < 0 && !marker.empty()) {
          buffer.append(chunk, size_t(n));
          if (buffer.find(marker) != std::string::npos)
            s.first_frame_ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
          if (buffer.size() > 65536) buffer.erase(0, buffer.size() - 1024);
        }
      }
    } else {
      usleep(20'000);
    }
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (std::chrono::duration<double, std::milli>(Clock::now() - start).count() > kTimeoutMs) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      s.note = "timed out";
      close(out[0]);
      return s;
    }
  }
  close(out[0]);
  s.wall_s = std::chrono::duration<double>(Clock::now() - start).count();
  s.cpu_s = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!s.ok) s.note = "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return s;
}

// `full_screen`: the stored "Auto Full Screen Start" puts the file full screen.
Sample run_player(const QString& player, const QString& clip, const QTemporaryDir& dir, int n,
                  bool full_screen = false) {
  const QString tag = QStringLiteral("%1%2").arg(full_screen ? "fs-" : "").arg(n);
  const QString report = dir.filePath(QStringLiteral("report-%1.txt").arg(tag));
  const QString registry = dir.filePath(QStringLiteral("registry-%1").arg(tag));
  QDir().mkpath(registry);
  if (full_screen) {
    QFile hive(registry + "/HKEY_CURRENT_USER.reg");
    if (hive.open(QIODevice::WriteOnly))
      hive.write(
          "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Brindlewave\\ZOLPlayer]\r\n"
          "\"VALUE0\"=\"0.60\"\r\n\"VALUE76\"=dword:00000001\r\n\r\n");
  }
  Sample s = run({player.toStdString(), clip.toStdString()},
                 {"ZOL_BENCH_REPORT=" + report.toStdString(), "ZOL_NULL_AUDIO=1",
                  "ZOL_SIMULATED_DEVICES=1", "ZOL_REGISTRY_DIR=" + registry.toStdString(),
                  "XDG_CONFIG_HOME=" + dir.filePath("config").toStdString()},
                 "");
  QFile file(report);
  bool done = false;
  s.first_frame_ms = -1;
  if (file.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (line.startsWith("first_frame_ms ")) s.first_frame_ms = line.mid(15).toDouble();
      if (line.startsWith("frames_painted ")) s.frames_painted = line.mid(15).toLongLong();
      if (line.trimmed() == "done") done = true;
    }
  }
  if (s.first_frame_ms < 0 || !done) {
    s.ok = false;
    if (s.note.empty()) s.note = done ? "no first frame reported" : "did not report the end";
  }
  return s;
}

Sample run_gst(const QString& uri, const std::string& video_sink) {
  return run({"gst-launch-1.0", "-v", "playbin", "uri=" + uri.toStdString(),
              "audio-sink=fakesink sync=true",
              "video-sink=identity name=first silent=false ! " + video_sink},
             {}, "first: last-message = chain");
}

struct Summary {
  std::string name;
  double first_ms = -1, cpu_s = -1, painted = -1;
  int ok_runs = 0;
  std::string note;
};

template <typename F>
Summary measure(const std::string& name, F&& one_run) {
  Summary sum;
  sum.name = name;
  std::vector<double> first, cpu, painted;
  for (int i = 0; i < kRuns; ++i) {
    const Sample s = one_run(i);
    if (!s.ok) {
      sum.note = s.note;
      continue;
    }
    ++sum.ok_runs;
    if (s.first_frame_ms >= 0) first.push_back(s.first_frame_ms);
    cpu.push_back(s.cpu_s);
    if (s.frames_painted >= 0) painted.push_back(double(s.frames_painted));
  }
  sum.painted = bench::Median(painted);
  sum.first_ms = bench::Median(first);
  sum.cpu_s = bench::Median(cpu);
  return sum;
}

void print(const Summary& s) {
  if (s.ok_runs == 0) {
    std::printf("  %-34s  skipped: %s\n", s.name.c_str(), s.note.c_str());
    return;
  }
  std::printf("  %-34s  %10.0f ms  %8.2f s  (%d/%d runs)\n", s.name.c_str(), s.first_ms, s.cpu_s,
              s.ok_runs, kRuns);
}

void ratio(const Summary& ours, const Summary& theirs) {
  if (ours.ok_runs == 0 || theirs.ok_runs == 0) return;
  std::printf("  zolplayer / %-22s  first frame x%.2f, CPU x%.2f\n", theirs.name.c_str(),
              theirs.first_ms > 0 ? ours.first_ms / theirs.first_ms : 0.0,
              theirs.cpu_s > 0 ? ours.cpu_s / theirs.cpu_s : 0.0);
}

bool mpv_present() { return !QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty(); }

// A 1920x1080 H.264 file played full screen: the player, mpv with its X11
// output, and playbin with a sink that scales to the screen.
void full_screen_rows(const QString& player, const QTemporaryDir& dir) {
  const QString clip = dir.filePath("bench-1080p.mp4");
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          QString("testsrc2=size=1920x1080:rate=25:duration=%1").arg(kClipSeconds),
                          "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", clip});
  if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
    std::printf("full screen: skipped (ffmpeg could not make the 1080p file)\n");
    return;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen ? screen->size() : QSize(1920, 1080);
  std::printf(
      "full screen: %.0f s 1920x1080 H.264 on a %dx%d screen, %d frames decoded, median of %d "
      "runs\n",
      kClipSeconds, size.width(), size.height(), int(kClipSeconds * 25), kRuns);
  Summary ours;
  ours.name = "zolplayer full screen";
  if (!player.isEmpty())
    ours = measure(ours.name, [&](int n) { return run_player(player, clip, dir, n, true); });
  Summary mpv;
  mpv.name = "mpv --vo=x11 --fs";
  if (mpv_present())
    mpv = measure(mpv.name, [&](int) {
      return run({"mpv", "--no-config", "--really-quiet", "--vo=x11", "--fs", "--ao=null",
                  "--no-osc", clip.toStdString()},
                 {}, "");
    });
  else
    mpv.note = "mpv is not installed";
  gchar* raw_uri = gst_filename_to_uri(clip.toUtf8().constData(), nullptr);
  const QString uri = QString::fromUtf8(raw_uri);
  g_free(raw_uri);
  const std::string scaled = QString(
                                 "videoconvert ! videoscale ! video/x-raw,width=%1,height=%2 ! "
                                 "ximagesink sync=true")
                                 .arg(size.width())
                                 .arg(size.width() * 9 / 16)
                                 .toStdString();
  const Summary gst =
      measure("gst-launch, videoscale ! ximagesink", [&](int) { return run_gst(uri, scaled); });
  print(ours);
  if (ours.ok_runs > 0 && ours.painted >= 0)
    std::printf("  %-34s  %.0f painted of %d decoded\n", "zolplayer frames", ours.painted,
                int(kClipSeconds * 25));
  print(mpv);
  print(gst);
  ratio(ours, mpv);
  ratio(ours, gst);
}

}  // namespace

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  QTemporaryDir dir(QDir::tempPath() + "/zolbench-XXXXXX");
  const QString clip = dir.filePath("bench-640x360.avi");
  if (!dir.isValid() || !make_clip(clip)) {
    std::fprintf(stderr, "playback_bench: could not make the test file\n");
    return 1;
  }
  gchar* raw_uri = gst_filename_to_uri(clip.toUtf8().constData(), nullptr);
  const QString uri = QString::fromUtf8(raw_uri);
  g_free(raw_uri);

  const QString player =
      QFileInfo(QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + "/../zolplayer")
          .canonicalFilePath();

  std::printf(
      "playback benchmark: %.0f s 640x360 MPEG-4 + MP2 AVI, sound to fakesink sync=true, "
      "median of %d runs\n",
      kClipSeconds, kRuns);
  std::printf("  %-34s  %13s  %10s\n", "", "first frame", "CPU");

  Summary ours;
  ours.name = "zolplayer";
  if (player.isEmpty() || !QFileInfo(player).isExecutable()) {
    ours.note = "no zolplayer next to bench/";
  } else {
    ours = measure("zolplayer", [&](int n) { return run_player(player, clip, dir, n); });
    if (ours.ok_runs == 0)
      ours.note = "zolplayer does not play files with the bench report yet (" + ours.note + ")";
  }
  const bool have_x = !qEnvironmentVariableIsEmpty("DISPLAY");
  Summary x_window;
  x_window.name = "gst-launch, ximagesink";
  if (have_x)
    x_window = measure(x_window.name,
                       [&](int) { return run_gst(uri, "videoconvert ! ximagesink sync=true"); });
  else
    x_window.note = "no X display";
  const Summary null_video = measure("gst-launch, fakesink sync=true",
                                     [&](int) { return run_gst(uri, "fakesink sync=true"); });

  print(ours);
  print(x_window);
  print(null_video);
  ratio(ours, x_window);
  ratio(ours, null_video);
  if (have_x) {
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);
    full_screen_rows(ours.ok_runs > 0 ? player : QString(), dir);
  }
  return 0;
}
