/*
 * Checks how a Windows-style command line is split and how StartProcessAndWait reports the outcome
 * of running one on Linux. Most of the run tests start the helper win_child, which writes what it
 * received to a file that the test then reads back. The return value tells start errors, a
 * finished program and a time-out apart. Child states are read from /proc.
 */
#include "platform/win/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>

#include "platform/win/exe_dir.h"
#include "support/folders.h"

namespace {

QString quoted(const QString& s) { return '"' + s + '"'; }

void write_file(const QString& path, const QByteArray& bytes, QFileDevice::Permissions perms) {
  testsupport::WriteFile(path, bytes);
  // Permissions come last because the file must exist before they can be set.
  QFile::setPermissions(path, perms);
}

QStringList read_lines(const QString& path) {
  QFile f(path);
  // A missing file reads as no lines, which lets callers poll for a file not written yet.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Polls until the condition holds or about ten seconds have passed.
template <typename F>
bool eventually(F condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    QThread::msleep(10);
  }
  // One last check, in case the condition came true during the final sleep.
  return condition();
}

// 'Z' for a zombie, 0 when the process is gone.
char process_state(pid_t pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray stat = f.readAll();
  // The program name stands in parentheses and may itself contain blanks or parentheses, so the
  // search runs from the end. In "42 (win_child) S 1" the last ")" is at 13 and the state at 15.
  const qsizetype paren = stat.lastIndexOf(')');
  return paren >= 0 && paren + 2 < stat.size() ? stat[paren + 2] : 0;
}

TEST(SplitCommandLine, SplitsLikeTheWindowsRuntime) {
  struct Case {
    const char* line;
    const char* program;
    QStringList args;
  };
  // Backslashes are special only before a quote: two and a quote give one backslash and a grouping
  // quote, one and a quote give a literal quote, and a\\b keeps both. A doubled quote inside a
  // quoted part gives one quote, and an empty pair still makes an argument.
  const Case cases[] = {
      {"zolcomp.exe", "zolcomp.exe", {}},
      {"  prog   a  b ", "prog", {"a", "b"}},
      {"\"/opt/my app/prog\" x", "/opt/my app/prog", {"x"}},
      {"\"/opt/my app\"/prog x", "/opt/my app/prog", {"x"}},
      {"prog \"two words\" last", "prog", {"two words", "last"}},
      {"prog a\"b c\"d", "prog", {"ab cd"}},
      {"prog \"\" x", "prog", {"", "x"}},
      {"prog \\\"quoted\\\"", "prog", {"\"quoted\""}},
      {"prog a\\\\\"b c\"", "prog", {"a\\b c"}},
      {"prog a\\\\b", "prog", {"a\\\\b"}},
      {"prog \"say \"\"hi\"\"\"", "prog", {"say \"hi\""}},
      {"prog\ta\tb", "prog", {"a", "b"}},
      {"prog \"unterminated arg", "prog", {"unterminated arg"}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const win::CommandLine parts = win::SplitCommandLine(QString::fromUtf8(c.line));
    EXPECT_EQ(parts.program, QString::fromUtf8(c.program));
    EXPECT_EQ(parts.arguments, c.args);
  }
}

TEST(StartProcessAndWait, ReportsStartErrorsAsSystemCodes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString plain = dir.filePath("plain.txt");
  write_file(plain, "not a program\n", QFile::ReadOwner | QFile::WriteOwner);
  const QString garbage = dir.filePath("garbage");
  // This file may be executed but has no format the system can load, so it gets past the
  // permission check that stops plain.txt.
  write_file(garbage, QByteArray(64, '\x01'),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  struct Case {
    QString command_line;
    uint32_t expected;
  };
  const Case cases[] = {
      {"zol-no-such-program-here.exe", win::ERROR_FILE_NOT_FOUND},
      {quoted(dir.filePath("missing")) + " arg", win::ERROR_FILE_NOT_FOUND},
      {quoted(plain), win::ERROR_ACCESS_DENIED},
      {quoted(dir.path()), win::ERROR_ACCESS_DENIED},
      {quoted(garbage), win::ERROR_BAD_EXE_FORMAT},
      {"", win::ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line.toStdString());
    EXPECT_EQ(win::StartProcessAndWait(c.command_line, win::SW_HIDE, 5000), c.expected);
  }
}

TEST(StartProcessAndWait, RunsAProgramBesideTheExecutableAndPassesItsArguments) {
  const QString helper = testsupport::HelperProgram("win_child");
  ASSERT_FALSE(helper.isEmpty()) << "win_child not built";
  // A bare name is found in the executable's folder, whatever PATH holds.
  const QString beside = win::ExeDir() + "win_child";
  // QFile::copy does not overwrite, so a helper left by an earlier run would make it fail.
  QFile::remove(beside);
  ASSERT_TRUE(QFile::copy(helper, beside));
  // Exit code 3 gives the same result as 0 below: the value says that the program ended, not how.
  EXPECT_EQ(win::StartProcessAndWait("win_child exit 3", win::SW_HIDE, 10000), win::WAIT_OBJECT_0);
  EXPECT_EQ(win::StartProcessAndWait("win_child exit 0", win::SW_HIDE, win::INFINITE_TIMEOUT),
            win::WAIT_OBJECT_0);

  // A quoted program path with a blank, and grouped arguments.
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath("with space"));
  const QString spaced = dir.filePath("with space/win child");
  ASSERT_TRUE(QFile::copy(helper, spaced));
  const QString out = dir.filePath("args.txt");
  const QString line =
      quoted(spaced) + " args " + quoted(out) + " one \"two words\" a\\\"b $HOME '*'";
  EXPECT_EQ(win::StartProcessAndWait(line, win::SW_SHOWNORMAL, 10000), win::WAIT_OBJECT_0);
  // No shell: nothing is expanded.
  EXPECT_EQ(read_lines(out), (QStringList{"one", "two words", "a\"b", "$HOME", "'*'"}));

  // Unquoted, the blank in the path does not split it.
  ASSERT_TRUE(QFile::remove(out));
  // The output path is unquoted too, and the old file is gone, so the line read below can only
  // come from this run.
  EXPECT_EQ(win::StartProcessAndWait(spaced + " args " + out + " x", win::SW_HIDE, 10000),
            win::WAIT_OBJECT_0);
  EXPECT_EQ(read_lines(out), QStringList{"x"});
}

TEST(StartProcessAndWait, PassesOnlyStandardDescriptors) {
  const QString helper = testsupport::HelperProgram("win_child");
  ASSERT_FALSE(helper.isEmpty());
  const int leaky = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  // Numbers 0 to 2 are inherited anyway; the test proves something only with a higher one.
  ASSERT_GE(leaky, 3);
  QTemporaryDir dir;
  const QString out = dir.filePath("fds.txt");
  EXPECT_EQ(win::StartProcessAndWait(quoted(helper) + " fds " + quoted(out), win::SW_HIDE, 10000),
            win::WAIT_OBJECT_0);
  ::close(leaky);
  const QStringList fds = read_lines(out);
  // Without this, a helper that wrote nothing would pass, as the loop below would have no lines to
  // check.
  ASSERT_TRUE(QFile::exists(out));
  for (const QString& fd : fds)
    EXPECT_LT(fd.toInt(), 3) << "descriptor " << fd.toStdString() << " was inherited";
}

TEST(StartProcessAndWait, LeavesAProgramThatOutlivesTheTimeOutRunningAndReapsItLater) {
  const QString helper = testsupport::HelperProgram("win_child");
  ASSERT_FALSE(helper.isEmpty());
  QTemporaryDir dir;
  const QString pid_file = dir.filePath("pid");
  // The child sleeps for 60000 ms against a wait of 200 ms, so the time-out comes first.
  EXPECT_EQ(win::StartProcessAndWait(quoted(helper) + " sleep 60000 " + quoted(pid_file),
                                     win::SW_HIDE, 200),
            win::WAIT_TIMEOUT);

  // The wait may end before the child has written its pid, hence the polling.
  ASSERT_TRUE(eventually([&] { return !read_lines(pid_file).isEmpty(); }));
  const pid_t pid = read_lines(pid_file).front().toInt();
  ASSERT_GT(pid, 0);
  const char state = process_state(pid);
  EXPECT_NE(state, 0);
  EXPECT_NE(state, 'Z');

  // Ended from outside, it must not linger as a zombie.
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  // A killed child keeps its /proc entry as a zombie until its parent collects it, so state 0
  // shows that it was reaped.
  EXPECT_TRUE(eventually([&] { return process_state(pid) == 0; }))
      << "state " << process_state(pid);
}

}  // namespace
