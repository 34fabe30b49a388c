// The hive files: their text, durability across processes and crashes, and
// what happens to a hive that cannot be read.
#include "platform/registry/store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cstring>
#include <future>
#include <random>

#include "platform/registry/hive_file.h"
#include "platform/registry/tregistry.h"
#include "support/folders.h"
#include "support/registry.h"

using namespace registry;
using testsupport::HelperProgram;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The handler is cleared after each test as well as before, because a handler set in a test
// captures that test's locals by reference and must not outlive them.
class StoreTest : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::FreshRegistry();
    SetCorruptHiveHandler(nullptr);
  }
  void TearDown() override { SetCorruptHiveHandler(nullptr); }
};

// A hive that is set aside gets the suffix ".corrupt-" and more after its name, so an empty list
// means no hive was rejected.
QStringList corrupt_files() { return QDir(RegistryDir()).entryList({"*.corrupt-*"}, QDir::Files); }

TEST_F(StoreTest, HiveIsRegedit4TextAndSurvivesAFreshStore) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Brindlewave\\ZOLPlayer", true));
    reg.WriteString("VALUE0", "0.60");
    reg.WriteInteger("VALUE1", 10);
    reg.WriteString("", "C:\\dir \"x\"");
    reg.WriteInteger("Negative", -2);
  }  // destruction closes the key
  // Values stand in the order they were written, not sorted, and each parent key gets a section of
  // its own even when it holds no values. The value with the empty name is written as @, quotes
  // and backslashes are escaped, and -2 is stored as its two's complement, fffffffe.
  const QByteArray expected =
      "REGEDIT4\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software]\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Brindlewave]\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Brindlewave\\ZOLPlayer]\r\n"
      "\"VALUE0\"=\"0.60\"\r\n"
      "\"VALUE1\"=dword:0000000a\r\n"
      "@=\"C:\\\\dir \\\"x\\\"\"\r\n"
      "\"Negative\"=dword:fffffffe\r\n\r\n";
  EXPECT_EQ(ReadFile(HiveFilePath(HKEY_CURRENT_USER)), expected);

  // Dropping the store's state makes the reads below come from the file, so they check the parser
  // and not values still held in memory.
  ResetRegistryStore();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Brindlewave\\ZOLPlayer"));
  EXPECT_EQ(reg.ReadString("VALUE0"), "0.60");
  EXPECT_EQ(reg.ReadInteger("VALUE1"), 10);
  EXPECT_EQ(reg.ReadString(""), "C:\\dir \"x\"");
  EXPECT_EQ(reg.ReadInteger("Negative"), -2);
  // Only the root that was written to gets a hive file.
  EXPECT_FALSE(QFileInfo::exists(HiveFilePath(HKEY_LOCAL_MACHINE)));
}

// Three writers share one key: this process and two helpers that run at the same time. A writer
// that saved its own older copy of the hive over the file would lose the values of the others.
TEST_F(StoreTest, TwoProcessesWritingOneKeyKeepEachOthersValues) {
  const QString helper = HelperProgram("reg_writer");
  ASSERT_FALSE(helper.isEmpty()) << "reg_writer not built";
  // This process holds the hive in memory and an open key while the others write.
  TRegistry mine;
  ASSERT_TRUE(mine.OpenKey("Software\\Shared", true));
  mine.WriteString("Mine", "before");
  mine.CloseKey();
  // Opened again before the helpers start, so that this handle predates their writes.
  ASSERT_TRUE(mine.OpenKey("Software\\Shared", true));

  constexpr int kCount = 60;
  QProcess a, b;
  // Both helpers are started before either is waited for, so that their writes can overlap.
  a.start(helper, {"values", "Software\\Shared", "A", QString::number(kCount)});
  b.start(helper, {"values", "Software\\Shared", "B", QString::number(kCount)});
  ASSERT_TRUE(a.waitForFinished(60000));
  ASSERT_TRUE(b.waitForFinished(60000));
  ASSERT_EQ(a.exitCode(), 0);
  ASSERT_EQ(b.exitCode(), 0);

  // Written through the handle opened before the helpers ran: the change has to be merged into
  // what they left in the file.
  mine.WriteString("Mine", "after");
  mine.CloseKey();

  // Seen without restarting, and from the file by a fresh store.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "running store" : "fresh store");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Shared"));
    // A0 to A59, B0 to B59 and "Mine": 2 * 60 + 1 = 121 values.
    EXPECT_EQ(reg.GetValueNames().size(), 2 * kCount + 1);
    for (int i = 0; i < kCount; ++i) {
      EXPECT_EQ(reg.ReadInteger("A" + QString::number(i)), i);
      EXPECT_EQ(reg.ReadInteger("B" + QString::number(i)), i);
    }
    EXPECT_EQ(reg.ReadString("Mine"), "after");
    reg.CloseKey();
    // After the first pass this makes the second one load the hive from its file.
    ResetRegistryStore();
  }
}

// Kills a writer 50 times at varying moments and reads the file it leaves. Each of its commits
// gives all values the text of one round, so a hive mixing two commits shows up as a value whose
// text does not match "Round".
TEST_F(StoreTest, KilledWriterLeavesOldOrNewHive) {
  const QString helper = HelperProgram("reg_writer");
  ASSERT_FALSE(helper.isEmpty()) << "reg_writer not built";
  constexpr int kValues = 200;
  const QString hive = HiveFilePath(HKEY_CURRENT_USER);
  // The fixed seed repeats the same delays in each run, though where in a commit a kill lands
  // still depends on timing.
  std::mt19937 random(12345);
  int last_round = 0;
  int advanced = 0;
  // The loop variable hides the POSIX function of the same name, hence the `::kill` below.
  for (int kill = 0; kill < 50; ++kill) {
    SCOPED_TRACE(kill);
    QProcess writer;
    writer.start(helper, {"spin", "Software\\Spin", QString::number(kValues)});
    // The writer's first output comes after its first commit, so a hive with a "Spin" key exists
    // before the kill.
    ASSERT_TRUE(writer.waitForReadyRead(20000)) << "writer did not start";
    // Waits 0 to 15 ms, so that the kills are spread over different stages of the writer's work.
    QThread::usleep(std::uniform_int_distribution<int>(0, 15000)(random));
    ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
    ASSERT_TRUE(writer.waitForFinished(20000));

    RegKey tree;
    QString why;
    // Parses the file directly and not through the store, so a damaged hive fails here with the
    // parser's reason instead of being set aside.
    ASSERT_TRUE(BuildHiveTree(ReadFile(hive), "HKEY_CURRENT_USER", tree, why)) << qPrintable(why);
    const RegKey* key = tree.Find({"Software", "Spin"});
    ASSERT_NE(key, nullptr);
    const RegValue* round_value = key->FindValue("Round");
    ASSERT_NE(round_value, nullptr);
    int round = 0;
    // The value's data is raw bytes, which memcpy turns into an int without relying on their
    // alignment.
    std::memcpy(&round, round_value->data.constData(), sizeof round);
    // A round that did not grow would mean that a commit from this writer or an earlier one was
    // lost.
    EXPECT_GT(round, last_round);  // each writer commits once before "ready"
    advanced += round - last_round;
    last_round = round;
    // For round 7 this is "round 7 " filled with dots to 64 characters, and then the terminating
    // null that is stored with a string: 65 bytes.
    const QByteArray text = QStringLiteral("round %1 ").arg(round).leftJustified(64, '.').toUtf8() +
                            QByteArray(1, '\0');
    // V0 to V199 and "Round". The exact count also catches values missing from the file or left
    // over in it.
    ASSERT_EQ(key->Values().size(), size_t{kValues + 1});
    for (int i = 0; i < kValues; ++i) {
      const RegValue* value = key->FindValue("V" + QString::number(i));
      ASSERT_NE(value, nullptr);
      ASSERT_EQ(value->data, text) << "V" << i << " is from another round";
    }
  }
  EXPECT_TRUE(corrupt_files().isEmpty());
  // Only recorded in the test report; how many rounds fit between the kills depends on the
  // machine.
  RecordProperty("rounds", advanced);
}

TEST_F(StoreTest, UnreadableHiveIsSetAsideReportedOnceAndReplaced) {
  const QString hive = HiveFilePath(HKEY_CURRENT_USER);
  // The fourth line is the broken one: "zz" is not hexadecimal. The header, the blank line and the
  // key before it are well formed.
  const QByteArray garbage = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n\"x\"=dword:zz\r\n";
  WriteFile(hive, garbage);
  int reported = 0;
  SetCorruptHiveHandler([&](const CorruptHive& report) {
    ++reported;
    EXPECT_EQ(report.path, hive);
    EXPECT_TRUE(report.reason.contains("line 4")) << qPrintable(report.reason);
    TRegistry inside;  // the handler may use the registry
    // The "Software" section stands before the broken line, so this also shows that nothing parsed
    // ahead of the error is kept. A store that held a lock while calling the handler could hang
    // here.
    EXPECT_FALSE(inside.KeyExists("\\Software"));
  });

  TRegistry reg;
  // The first access loads the hive and triggers the report; the calls after it must work on the
  // empty replacement without reporting again.
  EXPECT_FALSE(reg.KeyExists("Software"));
  EXPECT_FALSE(reg.OpenKey("Software", false));
  ASSERT_TRUE(reg.OpenKey("Software\\Brindlewave", true));
  reg.WriteString("Fresh", "start");
  reg.CloseKey();

  EXPECT_EQ(reported, 1);
  const std::vector<CorruptHive> reports = CorruptHives();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].moved_to.startsWith(hive + ".corrupt-"))
      << qPrintable(reports[0].moved_to);
  // The rejected file keeps its exact bytes, so its contents can still be recovered by hand.
  EXPECT_EQ(ReadFile(reports[0].moved_to), garbage);
  EXPECT_EQ(corrupt_files().size(), 1);

  ResetRegistryStore();
  TRegistry again;
  ASSERT_TRUE(again.OpenKeyReadOnly("Software\\Brindlewave"));
  EXPECT_EQ(again.ReadString("Fresh"), "start");
  // The replacement hive parses, and a fresh store does not carry over the earlier report.
  EXPECT_TRUE(CorruptHives().empty());
}

TEST_F(StoreTest, RefusedWritesFailButReadsWork) {
  {
    TRegistry reg;
    reg.RootKey = HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(reg.OpenKey("Software\\Locked\\Inner", true));
    reg.WriteInteger("Old", 1);
  }
  // Spelled in another case than the key was created with: the refusal matches names without case
  // and covers the keys below.
  SetWriteRefused(HKEY_LOCAL_MACHINE, "software\\LOCKED", true);
  TRegistry reg;
  reg.RootKey = HKEY_LOCAL_MACHINE;
  // Fails although the key exists and nothing is to be created, because OpenKey asks for write
  // access; OpenKeyReadOnly below does not.
  EXPECT_FALSE(reg.OpenKey("Software\\Locked\\Inner", false));
  EXPECT_FALSE(reg.OpenKey("Software\\Locked\\New", true));
  EXPECT_FALSE(reg.DeleteKey("Software\\Locked\\Inner"));
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Locked\\Inner"));
  EXPECT_EQ(reg.ReadInteger("Old"), 1);
  // The leading backslash is needed since "Inner" is now the current key and a plain path would be
  // looked up below it.
  EXPECT_TRUE(reg.OpenKey("\\Software\\Open", true));  // beside the refused key

  SetWriteRefused(HKEY_LOCAL_MACHINE, "software\\LOCKED", false);
  EXPECT_TRUE(reg.OpenKey("\\Software\\Locked\\Inner", false));
}

// A key may lie at most 512 levels below its root, both when a hive is read and when a key is
// created. Without a limit, code that recurses once per level could run out of stack.
TEST_F(StoreTest, HiveWithAKeyTooDeepIsSetAsideAndTheNewOneStaysSmall) {
  const QString hive = HiveFilePath(HKEY_CURRENT_USER);
  // 513 is the first depth refused; the others are far beyond it.
  for (int depth : {513, 40000, 100000}) {
    SCOPED_TRACE(depth);
    testsupport::FreshRegistry();
    QByteArray deep = "[HKEY_CURRENT_USER";
    for (int i = 0; i < depth; ++i) deep += "\\a";
    const QByteArray text =
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Brindlewave]\r\n"
        "\"VALUE0\"=\"0.60\"\r\n\r\n" +
        deep + "]\r\n\"x\"=\"y\"\r\n";
    WriteFile(hive, text);

    TRegistry reg;
    // This key is well formed and comes before the deep one, yet it goes too: a hive is taken
    // whole or not at all.
    EXPECT_FALSE(reg.KeyExists("Software\\Brindlewave"));
    ASSERT_TRUE(reg.OpenKey("Software\\Brindlewave", true));
    reg.WriteString("Fresh", "start");
    reg.CloseKey();
    const std::vector<CorruptHive> reports = CorruptHives();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].reason.contains("line 6")) << qPrintable(reports[0].reason);
    EXPECT_EQ(ReadFile(reports[0].moved_to), text);
    // The new hive holds two keys and one short value, 105 bytes in the format checked in the
    // first test, and nothing of the deep path.
    EXPECT_LT(QFileInfo(hive).size(), 200);
  }

  // Keys made through the calls are bounded alike.
  auto path = [](int depth) {
    QStringList names;
    for (int i = 0; i < depth; ++i) names << "b";
    return names.join('\\').toUtf8();
  };
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path(513).constData(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_INVALID_PARAMETER);
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path(512).constData(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The depth counts from the root and not from the handle: "c" below the key at level 512 would
  // be at level 513.
  HKEY below = nullptr;
  EXPECT_EQ(RegCreateKeyExA(key, "c", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &below, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // Loading the file again shows that the deepest key that can be created is also accepted by the
  // parser.
  ResetRegistryStore();
  TRegistry reg;
  EXPECT_TRUE(reg.KeyExists(QString::fromUtf8(path(512))));
  EXPECT_TRUE(CorruptHives().empty());
}

// Runs `work` on another thread; when it has not ended after a while it is
// stuck opening `fifo`, whose other end is then opened and closed until it
// goes on.
bool ends_without_a_peer(const QString& fifo, const std::function<void()>& work) {
  // The destructor of this future waits for the thread, so returning while `work` is stuck would
  // hang the test. The future is only waited on and never asked for its result, so an exception
  // from `work` is dropped.
  auto done = std::async(std::launch::async, work);
  if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
  ::signal(SIGPIPE, SIG_IGN);
  const QByteArray name = QFile::encodeName(fifo);
  while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    // Opening the write end frees a thread blocked on reading, and opening the read end frees one
    // blocked on writing. O_NONBLOCK keeps this thread from blocking itself. SIGPIPE is ignored
    // because a freed writer may find its reader gone again, which would otherwise end the
    // process.
    for (int mode : {O_WRONLY, O_RDONLY}) {
      const int fd = ::open(name.constData(), mode | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  }
  return false;
}

// Uses lstat, which neither opens the FIFO nor follows a link.
bool is_fifo(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// A plain open of a FIFO blocks until the other end is opened too, so each part runs under a time
// limit, first with the FIFO as the hive and then as its temporary file.
TEST_F(StoreTest, FifoInPlaceOfTheHiveOrItsTemporaryFileDoesNotBlock) {
  const QString hive = HiveFilePath(HKEY_CURRENT_USER);
  ASSERT_EQ(::mkfifo(QFile::encodeName(hive).constData(), 0600), 0);
  bool existed = true;
  EXPECT_TRUE(ends_without_a_peer(hive, [&] {
    TRegistry reg;
    existed = reg.KeyExists("Software");
    // The results of the open and the write do not matter here, only that the calls return.
    reg.OpenKey("Software\\Brindlewave", true);
    reg.WriteString("Lost", "value");
    reg.CloseKey();
  })) << "blocked on the FIFO";
  EXPECT_FALSE(existed);
  EXPECT_TRUE(is_fifo(hive)) << "an unreadable hive is left where it is";
  EXPECT_TRUE(CorruptHives().empty());

  // A FIFO left where the new hive is written first.
  ResetRegistryStore();
  // The store left the first FIFO in place, so it has to go before a hive can be written under
  // that name.
  ASSERT_EQ(::unlink(QFile::encodeName(hive).constData()), 0);
  const QString temp = hive + ".tmp";
  ASSERT_EQ(::mkfifo(QFile::encodeName(temp).constData(), 0600), 0);
  EXPECT_TRUE(ends_without_a_peer(temp, [&] {
    TRegistry reg;
    reg.OpenKey("Software\\Brindlewave", true);
    reg.WriteString("Kept", "value");
  })) << "blocked on the FIFO";
  // Reading through a fresh store shows that the value reached the real hive despite the FIFO in
  // the way.
  ResetRegistryStore();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Brindlewave"));
  EXPECT_EQ(reg.ReadString("Kept"), "value");
  EXPECT_FALSE(QFileInfo::exists(temp));
}

}  // namespace
