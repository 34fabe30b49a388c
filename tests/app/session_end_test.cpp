// A session end or termination signal reaching the real program: during
// start-up, while a message box waits, and in TV mode with a mixer whose
// line input has no mute. Each case starts the program as its own process.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "app/settings_table.h"
#include "platform/registry/store.h"
#include "platform/registry/tregistry.h"
#include "support/media.h"
#include "support/player.h"

using namespace testsupport;
using registry::TRegistry;

namespace {

const QString kKey = QString("\\") + settings::kSettingsKey;

QString program_path() {
  const QString dir = QCoreApplication::applicationDirPath();
  for (const QString& candidate : {dir + "/zol_program", dir + "/../tests/zol_program"})
    if (QFile::exists(candidate)) return QDir::cleanPath(candidate);
  return {};
}

QString seen() { return QString::fromUtf8(ReadFile(ExeDir() + "seen.txt")); }

// What the last exit saved, read from the hive the program wrote.
QString stored_version() {
  registry::ResetRegistryStore();
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(kKey) || !reg.ValueExists("VALUE0")) return {};
  return reg.ReadString("VALUE0");
}

class SessionEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(program_path().isEmpty()) << "zol_program not built";
    QFile::remove(ExeDir() + "seen.txt");
  }
  void TearDown() override {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(5000);
    }
  }

  void start(const QStringList& options) {
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(program_path(), QStringList{ExeDir()} << options);
    ASSERT_TRUE(program.waitForStarted(10000));
  }

  void terminate() { ::kill(static_cast<pid_t>(program.processId()), SIGTERM); }

  // The program left through its exit path: it ended by itself with code 0.
  void expect_exit_path() {
    ASSERT_TRUE(program.waitForFinished(20000)) << "still running; seen:\n" << seen().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by the signal";
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(stored_version(), "0.60") << "the settings were saved";
  }

  QProcess program;
};

}  // namespace

TEST_F(SessionEnd, SignalWhileStartUpWaitsOnTheComponentsInstaller) {
  // Start-up blocks in the installer's wait, processing no messages.
  const QString zolcomp = ExeDir() + "zolcomp.exe";
  WriteFile(zolcomp, "#!/bin/sh\ntouch \"$(dirname \"$0\")/zolcomp.started\"\nsleep 2\n");
  QFile::setPermissions(zolcomp, QFile::permissions(zolcomp) | QFile::ExeOwner);
  WriteFile(ExeDir() + "autorun.inf", "[AutoInstallFilters]\r\nusezolcomp=1\r\n");
  start({});
  ASSERT_TRUE(WaitUntil([] { return QFile::exists(ExeDir() + "zolcomp.started"); }, 20000));
  terminate();
  expect_exit_path();
}

TEST_F(SessionEnd, SignalWhileTheVersionQuestionWaitsAtStart) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("VALUE0", "0.59");
  }
  registry::FlushRegistry();
  start({});
  ASSERT_TRUE(
      WaitUntil([] { return seen().contains("box Information|Detected a new version"); }, 20000))
      << seen().toStdString();
  terminate();
  expect_exit_path();
}

TEST_F(SessionEnd, SignalInTvModeWithoutALineInputMute) {
  start({"tv", "nomute"});
  ASSERT_TRUE(WaitUntil([] { return seen().contains("capture"); }, 20000)) << seen().toStdString();
  terminate();
  expect_exit_path();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  EXPECT_EQ(reg.ReadInteger("VALUE29"), 2) << "saved in TV mode";
}
