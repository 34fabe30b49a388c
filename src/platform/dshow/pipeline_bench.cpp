#include "platform/dshow/pipeline_bench.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <ctime>

#include "platform/dshow/graph_observer.h"

namespace dshow {
namespace {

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
void append_line(const QString& path, const QByteArray& line) {
  static QByteArray report;
  report += line + '\n';
  QSaveFile out(path);
  if (out.open(QIODevice::WriteOnly)) {
    out.write(report);
    out.commit();
  }
}

class TBenchReport : public TGraphObserver {
 public:
  explicit TBenchReport(QString path) : path_(std::move(path)) {}

  void FramePainted() override {
    ++painted_;
    if (first_frame_written_) return;
    first_frame_written_ = true;
    append_line(path_, "first_frame_ms " + QByteArray::number(ms_since_process_start()));
  }

  bool GraphComplete() override {
    append_line(path_, "frames_painted " + QByteArray::number(painted_));
    append_line(path_, "done");
    QCoreApplication::quit();
    return true;
  }

 private:
  QString path_;
  bool first_frame_written_ = false;
  long long painted_ = 0;
};

}  // namespace

void AttachBenchReport(const QString& report_path) {
  static TBenchReport* report = nullptr;
  delete report;
  report = report_path.isEmpty() ? nullptr : new TBenchReport(report_path);
  AttachGraphObserver(report);
}

}  // namespace dshow
