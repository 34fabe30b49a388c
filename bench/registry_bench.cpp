// Registry benchmark, in one process over hives made here:
//  - loading a hive whose one key holds 100,000 values;
//  - start-up and the exit path with no auto-resume entries and with 20,000
//    of them, side by side. Start-up is the time from starting a process
//    to its forms all made (settings loaded, recent-files menu built); that
//    process is this program run with --start, which then times its exit.
// Each figure is the median of a few runs; every run reads its hive afresh.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "app/main_form.h"
#include "app/program.h"
#include "bench_support.h"
#include "platform/dshow/filtergraph.h"
#include "platform/registry/store.h"
#include "platform/registry/tregistry.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/mixer.h"

namespace {

constexpr int kRuns = 5;
constexpr int kHiveValues = 100'000;
constexpr int kResumeEntries = 20'000;

bool write_file(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray read_file(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString user_hive() { return registry::HiveFilePath(registry::HKEY_CURRENT_USER); }

double load_ms(const QByteArray& hive) {
  write_file(user_hive(), hive);
  registry::ResetRegistryStore();
  QElapsedTimer timer;
  timer.start();
  registry::TRegistry reg(registry::KEY_READ);
  const bool ok = reg.OpenKeyReadOnly("Software\\Bench") && reg.ValueExists("v99999");
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  return ok ? ms : -1;
}

struct Run {
  double start_ms = -1, exit_ms = -1;
};

// The child's side: start as the program does, report, exit as it does.
int start_child() {
  CreateForms();
  std::printf("started\n");
  std::fflush(stdout);
  QElapsedTimer timer;
  timer.start();
  Form1->Exit1Click(nullptr);
  std::printf("exit %.3f\n", double(timer.nsecsElapsed()) / 1e6);
  std::fflush(stdout);
  Form1->FilterGraph1->SetActive(false);
  DestroyForms();
  return 0;
}

Run start_and_exit(const QString& self, const QByteArray& hive) {
  Run run;
  if (hive.isEmpty())
    QFile::remove(user_hive());
  else
    write_file(user_hive(), hive);
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  child.start(self, {"--start"});
  QByteArray out;
  while (!out.contains("started\n") && child.waitForReadyRead(60000)) out += child.readAll();
  if (out.contains("started\n")) run.start_ms = double(timer.nsecsElapsed()) / 1e6;
  child.waitForFinished(120000);
  out += child.readAll();
  const qsizetype at = out.indexOf("exit ");
  if (at >= 0 && child.exitCode() == 0)
    run.exit_ms = out.mid(at + 5, out.indexOf('\n', at) - at - 5).toDouble();
  else
    run.start_ms = -1;
  return run;
}

// The settings of a first exit, with `entries` auto-resume entries added.
QByteArray with_entries(const QByteArray& settings, int entries) {
  QByteArray hive = settings;
  hive.replace("\"VALUE16\"=dword:00000000",
               "\"VALUE16\"=dword:" + QByteArray::number(entries, 16).rightJustified(8, '0'));
  if (entries == 0) return hive;
  QByteArray names = "[HKEY_CURRENT_USER\\Software\\Brindlewave\\ZOLPlayer\\Names]\r\n";
  QByteArray positions = "[HKEY_CURRENT_USER\\Software\\Brindlewave\\ZOLPlayer\\Positions]\r\n";
  for (int i = 1; i <= entries; ++i) {
    const QByteArray n = QByteArray::number(i);
    names += "\"" + n + "\"=\"/media/films/film-" + n + ".avi\"\r\n";
    positions += "\"" + n + "\"=\"" + QByteArray::number(7'200'000'000LL + i) + "\"\r\n";
  }
  return hive + "\r\n" + names + "\r\n" + positions + "\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  const bool child = argc > 1 && qstrcmp(argv[1], "--start") == 0;
  std::optional<QTemporaryDir> dir;
  if (!child) {
    dir.emplace(QDir::tempPath() + "/zolregbench-XXXXXX");
    if (!bench::UseSandbox(*dir)) return 1;
  }
  const auto app = bench::StartPlayerRuntime(argc, argv);
  if (child) return start_child();
  const QString self = QCoreApplication::applicationFilePath();

  std::printf("registry benchmark: median of %d runs\n", kRuns);

  QByteArray big = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Bench]\r\n";
  for (int i = 0; i < kHiveValues; ++i)
    big += "\"v" + QByteArray::number(i) + "\"=\"value number " + QByteArray::number(i) + "\"\r\n";
  std::vector<double> loads;
  for (int i = 0; i < kRuns; ++i) loads.push_back(load_ms(big));
  std::printf("  %-44s  %10.0f ms\n",
              QStringLiteral("hive of %1 values, load").arg(kHiveValues).toUtf8().constData(),
              bench::Median(loads));

  // A first start and exit write the full settings this run starts from.
  start_and_exit(self, QByteArray());
  const QByteArray settings = read_file(user_hive());
  if (!settings.contains("\"VALUE16\"=dword:00000000")) {
    std::fprintf(stderr, "registry_bench: the first exit wrote no settings\n");
    return 1;
  }
  const QByteArray none = with_entries(settings, 0);
  const QByteArray many = with_entries(settings, kResumeEntries);
  std::vector<double> start[2], exit[2];
  for (int i = 0; i < kRuns; ++i) {
    for (int k = 0; k < 2; ++k) {  // side by side, so both see the same machine
      const Run run = start_and_exit(self, k == 0 ? none : many);
      start[k].push_back(run.start_ms);
      exit[k].push_back(run.exit_ms);
    }
  }
  const double start0 = bench::Median(start[0]), start1 = bench::Median(start[1]);
  std::printf("  %-44s  %10s  %10s\n", "", "start-up", "exit");
  std::printf("  %-44s  %7.0f ms  %7.0f ms\n", "no auto-resume entries", start0,
              bench::Median(exit[0]));
  std::printf("  %-44s  %7.0f ms  %7.0f ms\n",
              QStringLiteral("%1 auto-resume entries").arg(kResumeEntries).toUtf8().constData(),
              start1, bench::Median(exit[1]));
  std::printf("  %-44s  start-up x%.2f\n", "with entries / without",
              start0 > 0 ? start1 / start0 : 0.0);
  return 0;
}
