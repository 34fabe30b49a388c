#include "platform/dshow/pipeline_bench.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <ctime>

namespace dshow {
namespace {

QString report_path() { return qEnvironmentVariable("ZOL_BENCH_REPORT"); }

// Milliseconds since the kernel started this process (field 22 of
// /proc/self/stat is the start time in clock ticks since boot).
long long ms_since_process_start() {
  QFile stat(QStringLiteral("/proc/self/stat"));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = stat.readAll();
  const int paren = line.lastIndexOf(')');
  if (paren < 0) return -1;
  const QList<QByteArray> fields = line.mid(paren + 2).split(' ');
  // fields[0] is field 3 (state), so field 22 is fields[19].
  if (fields.size() < 20) return -1;
  const double start_s = fields[19].toDouble() / double(sysconf(_SC_CLK_TCK));
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double now_s = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
  return static_cast<long long>((now_s - start_s) * 1000.0);
}

// The whole report is rewritten on every line (temp file + rename).
void append_line(const QByteArray& line) {
  static QByteArray report;
  report += line + '\n';
  QSaveFile out(report_path());
  if (out.open(QIODevice::WriteOnly)) {
    out.write(report);
    out.commit();
  }
}

bool first_frame_written = false;

}  // namespace

bool bench_enabled() { return !report_path().isEmpty(); }

void bench_first_frame() {
  if (first_frame_written || !bench_enabled()) return;
  first_frame_written = true;
  append_line("first_frame_ms " + QByteArray::number(ms_since_process_start()));
}

void bench_done() {
  if (!bench_enabled()) return;
  append_line("done");
  QCoreApplication::quit();
}

}  // namespace dshow
