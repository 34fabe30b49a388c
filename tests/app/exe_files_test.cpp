// Files beside the executable, and the data folder they move to when the
// executable's folder cannot be written (installed under /usr).
#include "app/exe_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/player.h"
#include "support/registry.h"

using namespace testsupport;

namespace {

// Checks where program files are read and written as the executable's folder changes between
// writable and read-only. A copy beside the executable wins for reading, then one in the data
// folder; writing follows the folder's state alone. SetExeDirWritable overrides that state beyond
// a single test, so TearDown passes nullopt to lift it.
class ExeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshRegistry();
    QFile::remove(ExeDir() + kDebugLogFile);
    QDir(DataFolder()).removeRecursively();
  }
  void TearDown() override { SetExeDirWritable(std::nullopt); }

  // One run with Debugging Mode on, ended by the exit.
  static void debugging_run() {
    Player player;
    player.Select(player->bug);
    player->Exit1Click(nullptr);
  }
};

TEST_F(ExeFilesTest, ReadsBesideTheExecutableFirstAndWritesWhereItCan) {
  // With no copy in either place, reading names the same folder as writing. The last row splits
  // the two: the copy beside a read-only program is read, but changes go to the data folder.
  const struct {
    bool writable, beside, in_data;
    QString read, write;
  } cases[] = {
      {true, false, false, ExeDir(), ExeDir()},
      {true, false, true, DataFolder(), ExeDir()},
      {false, false, false, DataFolder(), DataFolder()},
      {false, true, true, ExeDir(), DataFolder()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.writable << c.beside << c.in_data);
    QFile::remove(ExeDir() + kBookmarkFile);
    // The data folder is removed in each round, so its existence at the end shows that the round
    // created it.
    QDir(DataFolder()).removeRecursively();
    if (c.beside) WriteFile(ExeDir() + kBookmarkFile, "b");
    if (c.in_data) WriteFile(DataFolder() + kBookmarkFile, "d");
    SetExeDirWritable(c.writable);
    EXPECT_EQ(ExeFileToRead(kBookmarkFile), c.read + kBookmarkFile);
    EXPECT_EQ(ExeFileToWrite(kBookmarkFile), c.write + kBookmarkFile);
    EXPECT_TRUE(QDir(DataFolder()).exists() || c.writable);
  }
}

TEST_F(ExeFilesTest, DebugLogGoesToTheDataFolderWhenTheProgramsFolderIsReadOnly) {
  SetExeDirWritable(false);
  debugging_run();
  EXPECT_FALSE(QFile::exists(ExeDir() + kDebugLogFile));
  EXPECT_TRUE(ReadFile(DataFolder() + kDebugLogFile).startsWith("Brindlewave Development 2004"));
  // Lifting the override and running again shows that the log returns to the executable's folder,
  // so the first result came from the override.
  SetExeDirWritable(std::nullopt);
  debugging_run();
  EXPECT_TRUE(QFile::exists(ExeDir() + kDebugLogFile));
}

}  // namespace
