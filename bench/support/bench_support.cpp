#include "bench_support.h"

#include <gst/gst.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <algorithm>

#include "app/program.h"
#include "platform/backends.h"
#include "platform/vcl/application.h"
#include "platform/win/exe_dir.h"

namespace bench {

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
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
  gst_init(&argc, &argv);
  auto app = std::make_unique<QApplication>(argc, argv);
  platform::UseTestBackends();
  SetEndProcessHook([](int) {});
  SetProgramArguments({win::ExeDir() + "zolplayer"});
  return app;
}

}  // namespace bench
