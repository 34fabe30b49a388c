/*
 * Writes the playback figures of a run to a text file as the graph reports them. FramePainted and
 * FrameReceived raise atomic counters, the first painted frame also writes the start-up lines, and
 * GraphComplete writes the totals and ends the program. AttachBenchReport keeps the one report
 * object in a static.
 */
#include "platform/dshow/pipeline_bench.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <atomic>
#include <mutex>

#include "platform/dshow/graph_observer.h"
#include "platform/dshow/process_clock.h"

namespace dshow {
namespace {

// The whole report is rewritten on every line (temp file + rename).
void append_line(const QString& path, const QByteArray& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  static QByteArray report;
  report += line + '\n';
  QSaveFile out(path);
  // When the file cannot be opened, the line stays in memory and goes out with the next write.
  if (out.open(QIODevice::WriteOnly)) {
    out.write(report);
    out.commit();
  }
}

class TBenchReport : public TGraphObserver {
 public:
  explicit TBenchReport(QString path) : path_(std::move(path)) {}

  // Called on the GUI thread, or on a streaming thread for a native output.
  void FramePainted(int width, int height) override {
    ++painted_;
    // exchange hands false to a single caller, so the first-frame lines are written once even when
    // threads race; the count above still includes every frame.
    if (first_frame_written_.exchange(true)) return;
    append_line(path_, "first_frame_ms " + QByteArray::number(MsSinceProcessStart()));
    append_line(path_, "picture " + QByteArray::number(width) + "x" + QByteArray::number(height));
  }

  void FrameReceived() override { ++received_; }

  bool GraphComplete() override {
    append_line(path_, "frames_painted " + QByteArray::number(painted_.load()));
    append_line(path_, "frames_received " + QByteArray::number(received_.load()));
    append_line(path_, "done");
    QCoreApplication::quit();
    return true;
  }

 private:
  QString path_;
  std::atomic<bool> first_frame_written_{false};
  std::atomic<long long> painted_{0};
  std::atomic<long long> received_{0};
};

}  // namespace

void AttachBenchReport(const QString& report_path) {
  static TBenchReport* report = nullptr;
  delete report;
  report = report_path.isEmpty() ? nullptr : new TBenchReport(report_path);
  AttachGraphObserver(report);
}

}  // namespace dshow
