// Entry point of every test executable. Each test case runs in its own
// process (ctest runs them one by one), so the folders made here are fresh
// for every case: the registry hives and the executable's folder. The
// environment keeps the test switches for the programs a test starts.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "app/exe_files.h"
#include "platform/backends.h"
#include "platform/win/exe_dir.h"

namespace {

// In a sanitized build, the programs a test starts write their sanitizer
// reports into the test's folder, and a report fails the test: a child's
// report on its own stderr, or its exit code, would go unseen by most tests.
void route_child_reports(const QString& folder) {
  for (const char* var : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
    if (qEnvironmentVariableIsSet(var))
      qputenv(var, qgetenv(var) + ":log_path=" + QFile::encodeName(folder + "/report"));
}

bool show_child_reports(const QString& folder) {
  const QStringList reports = QDir(folder).entryList({"report*"}, QDir::Files, QDir::Name);
  for (const QString& name : reports) {
    QFile file(QDir(folder).filePath(name));
    file.open(QIODevice::ReadOnly);
    std::fprintf(stderr, "A program the test started reported (%s):\n%s\n", qPrintable(name),
                 file.readAll().constData());
  }
  return !reports.isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir root(QDir::tempPath() + "/zoltest-XXXXXX");
  QDir().mkpath(root.path() + "/registry");
  QDir().mkpath(root.path() + "/exe");
  qputenv("ZOL_REGISTRY_DIR", (root.path() + "/registry").toLocal8Bit());
  qputenv("ZOL_NULL_AUDIO", "1");
  qputenv("ZOL_SIMULATED_DEVICES", "1");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  win::SetExeDir(root.path() + "/exe");
  // Never the user's own data folder.
  SetDataFolder(root.path() + "/data");
  QDir().mkpath(root.path() + "/sanitizer");
  route_child_reports(root.path() + "/sanitizer");

  gst_init(&argc, &argv);
  QApplication app(argc, argv);
  platform::UseTestBackends();
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  return show_child_reports(root.path() + "/sanitizer") ? 1 : result;
}
