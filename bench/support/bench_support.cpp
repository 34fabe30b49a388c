/*
 * Prepares the player for benchmarks and measures time and CPU, here and in child processes.
 * UseSandbox has to run before StartPlayerRuntime, which reads the executable folder back from the
 * environment. ChooseSimulatedDevices works on the main form's menus, so that form must exist by
 * then.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <gst/gst.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdlib>

#include "app/main_form.h"
#include "app/program.h"
#include "platform/dshow/device_sim.h"
#include "platform/backends.h"
#include "platform/vcl/application.h"
#include "platform/win/exe_dir.h"

namespace bench {

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  // An even count gives the upper of the two middle values: 1, 2, 3, 4 gives index 2, so 3.
  return values[values.size() / 2];
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    // The clock is read only after done() has failed, so a condition that already holds succeeds
    // even with ms at 0.
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    usleep(1000);
  }
  return true;
}

bool UseSandbox(const QTemporaryDir& dir) {
  if (!dir.isValid()) return false;
  QDir().mkpath(dir.filePath("registry"));
  QDir().mkpath(dir.filePath("exe"));
  qputenv("ZOL_REGISTRY_DIR", dir.filePath("registry").toLocal8Bit());
  qputenv("ZOL_BENCH_EXE_DIR", dir.filePath("exe").toLocal8Bit());
  qputenv("ZOL_NULL_AUDIO", "1");
  qputenv("ZOL_SIMULATED_DEVICES", "1");
  return true;
}

std::unique_ptr<QApplication> StartPlayerRuntime(int& argc, char** argv) {
  win::SetExeDir(qEnvironmentVariable("ZOL_BENCH_EXE_DIR"));
  // GStreamer takes its own options out of argc and argv first. QApplication keeps a reference to
  // argc, so the caller's variable must outlive it.
  gst_init(&argc, &argv);
  auto app = std::make_unique<QApplication>(argc, argv);
  platform::UseTestBackends();
  SetEndProcessHook([](int) {});
  SetProgramArguments({win::ExeDir() + "zolplayer"});
  return app;
}

double CpuSeconds(const rusage& usage) {
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double SelfCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}

ChildRun RunChild(const std::vector<std::string>& argv, double interrupt_after, int grace_ms) {
  ChildRun r;
  // execvp wants writable char pointers; args points into these copies, which must stay unchanged
  // until the fork.
  std::vector<std::string> store = argv;
  std::vector<char*> args;
  for (auto& a : store) args.push_back(a.data());
  args.push_back(nullptr);
  int out[2];
  // The duplicates made by dup2 lack the close-on-exec flag, so the child's program keeps only its
  // standard streams.
  if (pipe2(out, O_CLOEXEC) != 0) {
    r.note = "pipe failed";
    return r;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(out[1], STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    r.note = "fork failed";
    return r;
  }
  // A blocking read would hold up the exit, interrupt and time-out checks below.
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  QElapsedTimer clock;
  clock.start();
  bool interrupted = interrupt_after <= 0;
  int status = 0;
  rusage usage{};
  // With interrupt_after 2.5 and grace_ms 3000 the limit is 5500 ms from the start.
  const qint64 timeout_ms = qint64(std::max(interrupt_after, 0.0) * 1000) + grace_ms;
  for (;;) {
    char chunk[4096];
    ssize_t n;
    while ((n = read(out[0], chunk, sizeof chunk)) > 0) r.out.append(chunk, size_t(n));
    if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
    if (!interrupted && clock.elapsed() >= qint64(interrupt_after * 1000)) {
      kill(pid, SIGINT);
      interrupted = true;
    }
    if (clock.elapsed() > timeout_ms) {
      kill(pid, SIGKILL);
      // Reaps the killed child; ok stays false and cpu_s stays -1.
      wait4(pid, &status, 0, &usage);
      close(out[0]);
      r.note = "timed out";
      return r;
    }
    usleep(10'000);
  }
  // Collects what the child wrote between the last read and its exit.
  char chunk[4096];
  ssize_t n;
  while ((n = read(out[0], chunk, sizeof chunk)) > 0) r.out.append(chunk, size_t(n));
  close(out[0]);
  r.cpu_s = CpuSeconds(usage);
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // A child ended by a signal has no exit status and is noted as -1.
  if (!r.ok) r.note = "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return r;
}

double ValueAfter(const std::string& text, const std::string& key) {
  const auto at = text.find(key + " ");
  // Skips the key and its space; text there that is not a number gives 0, not -1.
  return at == std::string::npos ? -1 : std::atof(text.c_str() + at + key.size() + 1);
}

bool ChooseSimulatedDevices() {
  auto choose = [](vcl::TMenuItem* menu, const char* name) {
    for (int i = 0; i < menu->Count(); ++i)
      if (menu->Items(i)->Caption() == QLatin1String(name)) {
        menu->Items(i)->Action()->trigger();
        return true;
      }
    return false;
  };
  return choose(Form1->Devices, dshow::sim::kCardName) &&
         choose(Form1->Devices2, dshow::sim::kMicrophoneName);
}

}  // namespace bench
