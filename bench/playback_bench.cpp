// Playback benchmark: our player against a bare playbin (the anchor,
// <build>/bench-tools/playbin_anchor), mpv and VLC, side by side in one run,
// on two 10-second 640x360 files made here (MPEG-4/MP2 AVI, H.264/AAC MP4)
// and a 1080p H.264 file full screen. Measures the time from process start
// to the first picture, the CPU seconds to play the file through and the
// peak resident memory. Sound goes to a synchronised null sink everywhere.
//
// The player side starts <build>/zolplayer with ZOL_BENCH_REPORT set: the
// player writes "first_frame_ms <n>" and its picture's size at its first
// painted frame, the frames painted and received and "done" at the end of
// the stream, then quits. The anchor times its first frame the same way
// (from process start, when the picture reaches its sink) and scales to the
// player's picture size, so both put the same pixels on the screen.
#include <fcntl.h>
#include <gst/gst.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSize>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"

// Plays the same clips through the player and through other programs, each run in its own child
// process, and prints medians and ratios. main makes the clips; window_rows and full_screen_rows
// describe the contenders as Rows, measure runs these, and run does the fork, the timeout and the
// accounting. The first frame has two sources: gst-launch is caught by a marker on its stdout, the
// player by the report file it leaves. The player's Row must stay first in a list, because the
// ratios and the painted count take sums[0] as the player's.
extern char** environ;

namespace {

// Full runs per row: a single 10 s run's CPU time varies by 10-20% on a shared machine.
constexpr int kRuns = 9;
// Runs that stop at the first frame, added to the first frame's median: a
// single start varies by several milliseconds. Even, so each of two rows
// comes first as often as the other.
constexpr int kFirstFrameRuns = 16;
// Sets the length of all the clips and also the number of decoded frames that is printed: 10 s at
// 25 fps is 250.
constexpr double kClipSeconds = 10.0;
// The clips play in real time against synchronised sinks, so a run needs at least about 10 s; a
// limit near that would kill good runs.
constexpr int kTimeoutMs = 60'000;

using Clock = std::chrono::steady_clock;

struct Sample {
  double first_frame_ms = -1;
  long long frames_painted = -1;
  long long frames_received = -1;
  QSize picture;  // the player's picture on screen
  std::string out;  // the process's standard output
  double cpu_s = -1;
  double wall_s = -1;
  double peak_mib = -1;
  bool ok = false;
  std::string note;
};

// Both branches are cut to the same length by buffer counts: 250 frames at 25 fps, and 1000 audio
// buffers of 441 samples, which at 44100 Hz last 10 ms each. The pipeline must reach the end of
// the stream before it is stopped, since avimux completes the index and header then. An error, or
// no end within 120 seconds, gives false.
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

// The environment of this process with `extra` set over it: an inherited
// value of the same name is left out, so the bench's own choice wins.
std::vector<std::string> environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const bool overridden = std::any_of(extra.begin(), extra.end(), [&](const auto& x) {
      return entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
    });
    if (!overridden) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// CLOCK_MONOTONIC in nanoseconds, as the programs under test read it.
long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// Starts argv with extra environment, keeps its standard output, and waits
// for its end with its resource use. The moment of the start goes with it
// (ZOL_BENCH_SPAWN_NS), so it times its first frame from there. With
// `enough`, the process is killed as soon as that holds on its output so
// far (the sample then has no resource use).
Sample run(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
           const std::function<bool(const std::string&)>& enough = {}) {
  Sample s;
  std::vector<std::string> with_spawn = extra_env;
  with_spawn.push_back("ZOL_BENCH_SPAWN_NS=" + std::to_string(monotonic_ns()));
  std::vector<std::string> env_store = environment(with_spawn);
  std::vector<std::string> argv_store = argv;
  std::vector<char*> envp = pointers(env_store), args = pointers(argv_store);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    s.note = "pipe failed";
    return s;
  }
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(out[1], STDOUT_FILENO);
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
  bool open_pipe = true;
  int status = 0;
  rusage usage{};
  for (;;) {
    if (open_pipe) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char chunk[4096];
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0)
          open_pipe = false;
        else if (s.out.size() < 65536)
          s.out.append(chunk, size_t(n));
      }
    } else {
      usleep(20'000);
    }
    if (enough && enough(s.out)) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      close(out[0]);
      s.ok = true;
      return s;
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
  s.cpu_s = bench::CpuSeconds(usage);
  s.peak_mib = double(usage.ru_maxrss) / 1024.0;
  s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!s.ok) s.note = "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return s;
}

std::vector<std::string> player_env(const QString& registry, const QTemporaryDir& dir) {
  return {"ZOL_NULL_AUDIO=1", "ZOL_SIMULATED_DEVICES=1",
          "ZOL_REGISTRY_DIR=" + registry.toStdString(),
          "XDG_CONFIG_HOME=" + dir.filePath("config").toStdString()};
}

// The settings a first exit writes, with "Auto Full Screen Start" on: a
// stored key must hold every value, so the player writes them itself (it
// leaves through its exit path on SIGTERM). Empty when that fails.
QByteArray full_screen_settings(const QString& player, const QTemporaryDir& dir) {
  const QString registry = dir.filePath("registry-first-exit");
  QDir().mkpath(registry);
  std::vector<std::string> env_store = environment(player_env(registry, dir));
  std::vector<char*> envp = pointers(env_store);
  std::string exe = player.toStdString();
  char* args[] = {exe.data(), nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    execve(args[0], args, envp.data());
    _exit(127);
  }
  if (pid < 0) return {};
  usleep(1'000'000);
  kill(pid, SIGTERM);
  int status = 0;
  const auto start = Clock::now();
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() - start > std::chrono::seconds(30)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return {};
    }
    usleep(20'000);
  }
  QFile hive(registry + "/HKEY_CURRENT_USER.reg");
  if (!hive.open(QIODevice::ReadOnly)) return {};
  QByteArray text = hive.readAll();
  const QByteArray off = "\"VALUE76\"=dword:00000000";
  if (!text.contains(off)) return {};
  return text.replace(off, "\"VALUE76\"=dword:00000001");
}

// `settings`: a stored settings key to start with (empty: none). With
// `first_only`, the player is stopped at its first frame.
Sample run_player(const QString& player, const QString& clip, const QTemporaryDir& dir,
                  const QString& tag, const QByteArray& settings = {}, bool first_only = false) {
  const QString report = dir.filePath(QStringLiteral("report-%1.txt").arg(tag));
  const QString registry = dir.filePath(QStringLiteral("registry-%1").arg(tag));
  QDir().mkpath(registry);
  if (!settings.isEmpty()) {
    QFile hive(registry + "/HKEY_CURRENT_USER.reg");
    if (hive.open(QIODevice::WriteOnly)) hive.write(settings);
  }
  std::vector<std::string> env = player_env(registry, dir);
  env.push_back("ZOL_BENCH_REPORT=" + report.toStdString());
  const auto first_written = [&](const std::string&) {
    QFile written(report);
    return written.open(QIODevice::ReadOnly) && written.readAll().contains("first_frame_ms ");
  };
  Sample s = run({player.toStdString(), clip.toStdString()}, env,
                 first_only ? std::function<bool(const std::string&)>(first_written) : nullptr);
  QFile file(report);
  bool done = false;
  s.first_frame_ms = -1;
  if (file.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (line.startsWith("first_frame_ms ")) s.first_frame_ms = line.mid(15).toDouble();
      if (line.startsWith("frames_painted ")) s.frames_painted = line.mid(15).toLongLong();
      if (line.startsWith("frames_received ")) s.frames_received = line.mid(16).toLongLong();
      if (line.startsWith("picture ")) {
        const QList<QByteArray> wh = line.mid(8).split('x');
        if (wh.size() == 2) s.picture = QSize(wh[0].toInt(), wh[1].toInt());
      }
      if (line.trimmed() == "done") done = true;
    }
  }
  if (s.first_frame_ms < 0 || (!done && !first_only)) {
    s.ok = false;
    if (s.note.empty()) s.note = done ? "no first frame reported" : "did not report the end";
  }
  return s;
}

// The bare anchor with `video_sink` (a bin description) as playbin's sink;
// with `first_only`, stopped at its first frame.
Sample run_anchor(const QString& anchor, const QString& uri, const std::string& video_sink,
                  bool first_only = false) {
  const auto first_written = [](const std::string& out) {
    return out.find('\n', std::min(out.size(), out.find("first_frame_ms "))) != std::string::npos;
  };
  Sample s = run({anchor.toStdString(), uri.toStdString(), video_sink}, {},
                 first_only ? std::function<bool(const std::string&)>(first_written) : nullptr);
  s.first_frame_ms = bench::ValueAfter(s.out, "first_frame_ms");
  if (s.ok && s.first_frame_ms < 0) {
    s.ok = false;
    s.note = "no first frame reported";
  }
  return s;
}

// An X11 sink showing the picture at `size` (its own size when empty), as
// the player's window does.
std::string scaled_sink(const QSize& size) {
  if (size.isEmpty()) return "videoconvert ! ximagesink sync=true";
  return QString("videoconvert ! videoscale ! video/x-raw,width=%1,height=%2 ! ximagesink sync=true")
      .arg(size.width())
      .arg(size.height())
      .toStdString();
}

// VLC refuses to run as root: as root it runs as nobody, with a home of its
// own and a readable copy of the display's cookie, in the bench's folder.
std::vector<std::string> vlc_command(const QTemporaryDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  if (geteuid() == 0) {
    const QString home = dir.filePath("vlc-home");
    QDir().mkpath(home);
    QFile::setPermissions(home, QFileDevice::Permissions(0x7777));
    std::vector<std::string> env = {"HOME=" + home.toStdString(),
                                    "DISPLAY=" + qEnvironmentVariable("DISPLAY").toStdString()};
    const QString cookie = qEnvironmentVariable("XAUTHORITY");
    if (!cookie.isEmpty()) {
      const QString copy = home + "/Xauthority";
      QFile::remove(copy);
      QFile::copy(cookie, copy);
      QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ReadOther |
                                      QFileDevice::ReadGroup | QFileDevice::WriteOwner);
      env.push_back("XAUTHORITY=" + copy.toStdString());
    }
    argv = {"runuser", "-u", "nobody", "--", "env"};
    argv.insert(argv.end(), env.begin(), env.end());
  }
  argv.push_back("vlc");
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

bool present(const char* program) {
  return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

struct Summary {
  std::string name;
  double first_ms = -1, cpu_s = -1, painted = -1, received = -1, peak_mib = -1;
  int ok_runs = 0;
  std::string note;
};

struct Row {
  std::string name;
  std::function<Sample(int)> one_run;
  std::string skip;  // why the row is not run
  std::function<Sample(int)> first_frame_run = {};  // a run to the first frame only (optional)
};

// Runs the rows' runs in turn (first run of every row, then the second...),
// so a change in the machine's load falls on every row alike. Each round
// starts one row further on, so no row always follows the same program; the
// first round starts with the first row.
std::vector<Summary> measure(const std::vector<Row>& rows) {
  std::vector<Summary> sums(rows.size());
  std::vector<std::vector<double>> first(rows.size()), cpu(rows.size()), painted(rows.size()),
      received(rows.size()), peak(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    sums[r].name = rows[r].name;
    sums[r].note = rows[r].skip;
  }
  for (int i = 0; i < kRuns; ++i) {
    for (size_t k = 0; k < rows.size(); ++k) {
      const size_t r = (k + size_t(i)) % rows.size();
      if (!rows[r].skip.empty()) continue;
      const Sample s = rows[r].one_run(i);
      if (!s.ok) {
        sums[r].note = s.note;
        continue;
      }
      ++sums[r].ok_runs;
      if (s.first_frame_ms >= 0) first[r].push_back(s.first_frame_ms);
      cpu[r].push_back(s.cpu_s);
      peak[r].push_back(s.peak_mib);
      if (s.frames_painted >= 0) painted[r].push_back(double(s.frames_painted));
      if (s.frames_received >= 0) received[r].push_back(double(s.frames_received));
    }
  }
  std::vector<size_t> first_rows;
  for (size_t r = 0; r < rows.size(); ++r)
    if (rows[r].skip.empty() && rows[r].first_frame_run && sums[r].ok_runs > 0)
      first_rows.push_back(r);
  for (int i = 0; i < kFirstFrameRuns; ++i)
    for (size_t k = 0; k < first_rows.size(); ++k) {
      const size_t r = first_rows[(k + size_t(i)) % first_rows.size()];
      const Sample s = rows[r].first_frame_run(i);
      if (s.ok && s.first_frame_ms >= 0) first[r].push_back(s.first_frame_ms);
    }
  for (size_t r = 0; r < rows.size(); ++r) {
    sums[r].painted = bench::Median(painted[r]);
    sums[r].received = bench::Median(received[r]);
    sums[r].first_ms = bench::Median(first[r]);
    sums[r].cpu_s = bench::Median(cpu[r]);
    sums[r].peak_mib = bench::Median(peak[r]);
  }
  return sums;
}

void print(const Summary& s) {
  if (s.ok_runs == 0) {
    std::printf("  %-34s  skipped: %s\n", s.name.c_str(), s.note.c_str());
    return;
  }
  char first[16] = "-";
  // The figure stays a dash when there is no first frame, as for mpv, which is run without a
  // marker.
  if (s.first_ms >= 0) std::snprintf(first, sizeof first, "%.0f", s.first_ms);
  std::printf("  %-38s  %8s ms  %7.2f s  %8.1f MiB  (%d/%d runs)\n", s.name.c_str(), first, s.cpu_s,
              s.peak_mib, s.ok_runs, kRuns);
}

void header() {
  std::printf("  %-38s  %11s  %9s  %12s\n", "", "first frame", "CPU", "peak memory");
}

void ratio(const Summary& ours, const Summary& theirs) {
  if (ours.ok_runs == 0 || theirs.ok_runs == 0) return;
  // "-" where a side has no figure (mpv reports no first frame).
  auto times = [](double a, double b) {
    char text[16] = "-";
    if (a >= 0 && b > 0) std::snprintf(text, sizeof text, "x%.2f", a / b);
    return std::string(text);
  };
  std::printf("  zolplayer / %-26s  first frame %s, CPU %s, peak memory %s\n", theirs.name.c_str(),
              times(ours.first_ms, theirs.first_ms).c_str(),
              times(ours.cpu_s, theirs.cpu_s).c_str(),
              times(ours.peak_mib, theirs.peak_mib).c_str());
}

bool ffmpeg_clip(const QStringList& args, const QString& clip) {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", QStringList{"-loglevel", "error", "-y"} + args + QStringList{clip});
  // waitForFinished returns false both when ffmpeg cannot be started and when it takes over five
  // minutes. The exit status is tested as well because the exit code means nothing after a crash.
  return ffmpeg.waitForFinished(300000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
         ffmpeg.exitCode() == 0;
}

QString uri_of(const QString& path) {
  // The returned string belongs to the caller, hence the g_free once it is copied. The conversion
  // also escapes characters that may not stand in a URI.
  gchar* raw_uri = gst_filename_to_uri(path.toUtf8().constData(), nullptr);
  const QString uri = QString::fromUtf8(raw_uri);
  g_free(raw_uri);
  return uri;
}

void print_painted(const Summary& ours) {
  if (ours.ok_runs > 0 && ours.painted >= 0)
    std::printf("  %-38s  %.0f painted of %.0f decoded (%d in the file)\n", "zolplayer frames",
                ours.painted, ours.received, int(kClipSeconds * 25));
}

// What the rows run: the player and the anchor (empty when not built).
struct Programs {
  QString player, anchor;
};

std::string why_not(const QString& program, const char* what) {
  return program.isEmpty() ? std::string("no ") + what + " in the build" : "";
}

// A 640x360 file in a window: the player against the anchor at the player's
// picture size, mpv and VLC in windows of that size (and, with `null_video`,
// the anchor showing nothing).
void window_rows(const char* title, const Programs& p, const QString& clip,
                 const QTemporaryDir& dir, const char* tag, bool null_video) {
  std::printf(
      "%s: %.0f s 640x360, sound to a synchronised null sink, median of %d runs (first frame: "
      "of %d, with %d stopped there)\n",
      title, kClipSeconds, kRuns, kRuns + kFirstFrameRuns, kFirstFrameRuns);
  header();
  const QString uri = uri_of(clip);
  const bool have_x = !qEnvironmentVariableIsEmpty("DISPLAY");
  // The player's picture size, known after its first run (its row runs first).
  auto picture = std::make_shared<QSize>();
  auto geometry = [picture] {
    const QSize size = picture->isEmpty() ? QSize(640, 360) : *picture;
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
  };
  std::vector<Row> rows = {
      {"zolplayer",
       [&, picture](int n) {
         Sample s = run_player(p.player, clip, dir, QStringLiteral("%1-%2").arg(tag).arg(n));
         if (!s.picture.isEmpty()) *picture = s.picture;
         return s;
       },
       why_not(p.player, "zolplayer"),
       [&](int n) {
         return run_player(p.player, clip, dir, QStringLiteral("%1-first-%2").arg(tag).arg(n), {},
                           true);
       }},
      {"playbin, scaled to ximagesink",
       [&, picture](int) { return run_anchor(p.anchor, uri, scaled_sink(*picture)); },
       have_x ? why_not(p.anchor, "playbin_anchor") : "no X display",
       [&, picture](int) { return run_anchor(p.anchor, uri, scaled_sink(*picture), true); }},
      {"mpv --vo=x11",
       [&, geometry](int) {
         return run({"mpv", "--no-config", "--really-quiet", "--vo=x11", "--ao=null", "--no-osc",
                     "--geometry=" + geometry(), clip.toStdString()},
                    {});
       },
       !have_x ? "no X display" : present("mpv") ? "" : "mpv is not installed"},
      {"vlc -I qt --vout=xcb_x11",
       [&, geometry](int) {
         const std::string g = geometry();
         const std::string w = g.substr(0, g.find('x')), h = g.substr(g.find('x') + 1);
         return run(vlc_command(dir, {"-I", "qt", "--no-qt-privacy-ask", "--vout=xcb_x11",
                                      "--aout=adummy", "--play-and-exit",
                                      "--no-video-title-show", "--no-qt-video-autoresize",
                                      "--width=" + w, "--height=" + h, clip.toStdString()}),
                    {});
       },
       !have_x ? "no X display" : present("vlc") ? "" : "vlc is not installed"},
  };
  if (null_video)
    rows.push_back({"playbin, fakesink sync=true",
                    [&](int) { return run_anchor(p.anchor, uri, "fakesink sync=true"); },
                    why_not(p.anchor, "playbin_anchor")});
  const std::vector<Summary> sums = measure(rows);
  for (const Summary& s : sums) print(s);
  if (!picture->isEmpty())
    std::printf("  %-38s  %dx%d\n", "picture size (all windows)", picture->width(),
                picture->height());
  print_painted(sums[0]);
  for (size_t r = 1; r < sums.size(); ++r) ratio(sums[0], sums[r]);
}

// A 1920x1080 H.264 file played full screen: the player, mpv and VLC with
// their X11 outputs, and the anchor with a sink that scales to the screen.
void full_screen_rows(const Programs& p, const QTemporaryDir& dir) {
  const QString clip = dir.filePath("bench-1080p.mp4");
  if (!ffmpeg_clip({"-f", "lavfi", "-i",
                    QString("testsrc2=size=1920x1080:rate=25:duration=%1").arg(kClipSeconds),
                    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"},
                   clip)) {
    std::printf("full screen: skipped (ffmpeg could not make the 1080p file)\n");
    return;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen ? screen->size() : QSize(1920, 1080);
  std::printf(
      "full screen: %.0f s 1920x1080 H.264 on a %dx%d screen, %d frames in the file, median of %d "
      "runs\n",
      kClipSeconds, size.width(), size.height(), int(kClipSeconds * 25), kRuns);
  header();
  const QByteArray settings = p.player.isEmpty() ? QByteArray() : full_screen_settings(p.player, dir);
  const QString uri = uri_of(clip);
  const std::vector<Row> rows = {
      {"zolplayer full screen",
       [&](int n) {
         return run_player(p.player, clip, dir, QStringLiteral("fs-%1").arg(n), settings);
       },
       p.player.isEmpty()   ? why_not(p.player, "zolplayer")
       : settings.isEmpty() ? "the player did not write its settings at exit"
                            : ""},
      {"mpv --vo=x11 --fs",
       [&](int) {
         return run({"mpv", "--no-config", "--really-quiet", "--vo=x11", "--fs", "--ao=null",
                     "--no-osc", clip.toStdString()},
                    {});
       },
       present("mpv") ? "" : "mpv is not installed"},
      {"vlc -I qt --vout=xcb_x11 --fullscreen",
       [&](int) {
         return run(vlc_command(dir, {"-I", "qt", "--no-qt-privacy-ask", "--vout=xcb_x11",
                                      "--aout=adummy", "--play-and-exit", "--fullscreen",
                                      "--no-video-title-show", clip.toStdString()}),
                    {});
       },
       present("vlc") ? "" : "vlc is not installed"},
      {"playbin, videoscale ! ximagesink",
       [&](int) { return run_anchor(p.anchor, uri, scaled_sink(QSize(size.width(), size.width() * 9 / 16))); },
       why_not(p.anchor, "playbin_anchor")},
  };
  const std::vector<Summary> sums = measure(rows);
  for (const Summary& s : sums) print(s);
  print_painted(sums[0]);
  for (size_t r = 1; r < sums.size(); ++r) ratio(sums[0], sums[r]);
}

}  // namespace

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  const bool have_x = !qEnvironmentVariableIsEmpty("DISPLAY");
  int qt_argc = 1;
  std::unique_ptr<QCoreApplication> app;
  if (have_x)
    app = std::make_unique<QGuiApplication>(qt_argc, argv);
  else
    app = std::make_unique<QCoreApplication>(qt_argc, argv);
  QTemporaryDir dir(QDir::tempPath() + "/zolbench-XXXXXX");
  const QString avi = dir.filePath("bench-640x360.avi");
  if (!dir.isValid() || !make_clip(avi)) {
    std::fprintf(stderr, "playback_bench: could not make the test file\n");
    return 1;
  }
  // The bench's folder is read by VLC, which runs as nobody when we are root.
  QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755));
  const QString bin = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();
  auto program = [&](const QString& relative) {
    const QString path = QFileInfo(bin + relative).canonicalFilePath();
    return !path.isEmpty() && QFileInfo(path).isExecutable() ? path : QString();
  };
  const Programs programs{program("/../zolplayer"), program("/../bench-tools/playbin_anchor")};

  window_rows("MPEG-4 + MP2 AVI", programs, avi, dir, "avi", true);
  const QString mp4 = dir.filePath("bench-640x360.mp4");
  if (ffmpeg_clip(
          {"-f", "lavfi", "-i",
           QString("testsrc2=size=640x360:rate=25:duration=%1").arg(kClipSeconds), "-f", "lavfi",
           "-i", QString("sine=frequency=440:sample_rate=44100:duration=%1").arg(kClipSeconds),
           "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac",
           "2", "-shortest"},
          mp4))
    window_rows("H.264 + AAC MP4", programs, mp4, dir, "mp4", false);
  else
    std::printf("H.264 + AAC MP4: skipped (ffmpeg could not make the file)\n");
  if (have_x) full_screen_rows(programs, dir);
  return 0;
}
