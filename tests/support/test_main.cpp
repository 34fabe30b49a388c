// Entry point of every test executable. Each test case runs in its own
// process (ctest runs them one by one), so the folders made here are fresh
// for every case: the registry hives and the executable's folder. The
// environment keeps the test switches for the programs a test starts.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "app/exe_files.h"
#include "platform/backends.h"
#include "platform/win/exe_dir.h"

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

  gst_init(&argc, &argv);
  QApplication app(argc, argv);
  platform::UseTestBackends();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
