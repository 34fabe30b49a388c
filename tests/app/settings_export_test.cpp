// Settings export and import from the Settings menu: the REGEDIT4 file as
// the registry editor writes it, and the import that takes back only the
// player's own keys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>

#include "app/program.h"
#include "app/settings_table.h"
#include "capture/channel_setup_form.h"
#include "platform/registry/regedit4.h"
#include "platform/registry/regkey.h"
#include "platform/registry/store.h"
#include "platform/registry/tregistry.h"
#include "support/player.h"
#include "support/registry.h"

using namespace testsupport;
using namespace registry;

namespace {

// The path has no leading backslash because the raw Reg calls in set() and ReadKeyTree() take it
// relative to a root key handle.
const QString kKey = settings::kSettingsKey;

// Values go in through the raw API rather than TRegistry, so a test chooses the type and the exact
// bytes, including types such as REG_MULTI_SZ. The size passed is the size of `data`, so the
// caller supplies any terminating zero. A failed ASSERT leaves only this helper; the calling test
// goes on.
void set(HKEY root, const QString& key, const QString& name, DWORD type, const QByteArray& data) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, key.toUtf8().constData(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &handle, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(handle, name.toUtf8().constData(), 0, type,
                           reinterpret_cast<const BYTE*>(data.constData()), DWORD(data.size())),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

// Registry strings are stored with their terminating zero, so sz("") is one byte long and differs
// from a value without any data.
QByteArray sz(const QByteArray& text) { return text + '\0'; }
QByteArray dword(uint32_t v) {
  return QByteArray(reinterpret_cast<const char*>(&v), 4);  // little-endian machine
}
// The bytes count up from 0, which makes a lost or repeated byte visible in hex: bytes(26) ends in
// 19 and bytes(53) in 34.
QByteArray bytes(int count) {
  QByteArray b;
  for (int i = 0; i < count; ++i) b += char(i);
  return b;
}

// The stored branch, as text that compares every value's type and bytes.
QByteArray branch(HKEY root, const QString& key) {
  FlushRegistry();
  RegKey tree;
  // An absent or unreadable branch becomes a marker text, so a comparison with a real branch fails
  // readably.
  if (ReadKeyTree(root, key, tree) != ERROR_SUCCESS) return "(none)";
  // The fixed title "X" stands in for the key's path, so two snapshots differ only by their
  // content.
  return WriteRegText("X", tree);
}

class SettingsExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshRegistry();
    Dialogs().Clear();
  }
  // A write refusal outlives the Player it was set for. TearDown runs even after a failed ASSERT,
  // so the refusal can't reach the next test.
  void TearDown() override { ClearWriteRefusals(); }

  QString file = TempDir() + "settings.reg";

  // The file name has to be queued before the menu item is selected, because the handler asks for
  // it during the Select call.
  QByteArray export_settings(Player& player) {
    Dialogs().AnswerFiles({file});
    player.Select(player->ExportZOLPlayerSettings1);
    return ReadFile(file);
  }
  // Imports `path` from the menu; counts the ends of the program.
  void import(Player& player, const QString& path) {
    // A successful import ends the program. The hook turns that into a count the test can check,
    // and it must be in place before the menu item is selected.
    SetEndProcessHook([this](int code) {
      ++ends;
      EXPECT_EQ(code, 0);
    });
    Dialogs().AnswerFiles({path});
    player.Select(player->ImportZOLPlayerSettings1);
  }
  // File dialogs are recorded next to message boxes. Leaving them out by kind means a successful
  // export yields one text here, although two dialogs were asked.
  QStringList messages() const {
    QStringList texts;
    for (const auto& r : Dialogs().Asked())
      if (r.kind != vcl::DialogKind::SaveFile && r.kind != vcl::DialogKind::OpenFile)
        texts << r.text;
    return texts;
  }
  // The boxes shown with the error sign.
  QStringList failures() const {
    QStringList texts;
    for (const auto& r : Dialogs().Asked())
      if (r.icon == vcl::MsgIcon::Error) texts << r.text;
    return texts;
  }
  // The fixture is built anew for each test, so the count starts at 0; a completed import makes it
  // 1, and a failed or cancelled one leaves it at 0.
  int ends = 0;
};

// Positions is created before Names but expected after it, with Names\Deeper directly behind its
// parent. The values inside a key are expected in the order they were set.
TEST_F(SettingsExportTest, WritesTheRegistryEditorsLayoutByteForByte) {
  set(HKEY_CURRENT_USER, kKey, "", REG_SZ, sz("default"));
  set(HKEY_CURRENT_USER, kKey, "VALUE52", REG_SZ, sz("C:\\Media\\a.avi"));
  set(HKEY_CURRENT_USER, kKey, "back\\slash", REG_SZ, sz("say \"hi\""));
  set(HKEY_CURRENT_USER, kKey, "ff", REG_DWORD, dword(255));
  set(HKEY_CURRENT_USER, kKey, "minus", REG_DWORD, dword(0xFFFFFFFF));
  set(HKEY_CURRENT_USER, kKey, "none", REG_BINARY, {});
  set(HKEY_CURRENT_USER, kKey, "b26", REG_BINARY, bytes(26));
  set(HKEY_CURRENT_USER, kKey + "\\Positions", "0", REG_DWORD, dword(10));
  set(HKEY_CURRENT_USER, kKey + "\\Names", "0", REG_SZ, sz("a.avi"));
  set(HKEY_CURRENT_USER, kKey + "\\Names\\Deeper", "b53", REG_BINARY, bytes(53));
  // The start and the export must add nothing of their own to the key: the expected text holds
  // just the values set above.
  Player player;
  const QByteArray text = export_settings(player);

  // Backslashes and quotes are escaped in names and data, and a DWORD has eight uppercase digits,
  // so 10 becomes 0000000A. Long binary data wraps: b53 puts 26 bytes on its first line, 25 on the
  // next and 2 on the last, 53 in all. b26 ends exactly where a break could fall and gets no
  // continuation mark.
  const QByteArray expected =
      "REGEDIT4\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Brindlewave\\ZOLPlayer]\r\n"
      "@=\"default\"\r\n"
      "\"VALUE52\"=\"C:\\\\Media\\\\a.avi\"\r\n"
      "\"back\\\\slash\"=\"say \\\"hi\\\"\"\r\n"
      "\"ff\"=dword:000000FF\r\n"
      "\"minus\"=dword:FFFFFFFF\r\n"
      "\"none\"=hex:\r\n"
      "\"b26\"=hex:00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,10,11,12,13,14,15,16,17,18,"
      "19\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Brindlewave\\ZOLPlayer\\Names]\r\n"
      "\"0\"=\"a.avi\"\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Brindlewave\\ZOLPlayer\\Names\\Deeper]\r\n"
      "\"b53\"=hex:00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,10,11,12,13,14,15,16,17,18,"
      "19,\\\r\n"
      "1A,1B,1C,1D,1E,1F,20,21,22,23,24,25,26,27,28,29,2A,2B,2C,2D,2E,2F,30,31,32,\\\r\n"
      "33,34\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Brindlewave\\ZOLPlayer\\Positions]\r\n"
      "\"0\"=dword:0000000A\r\n";
  EXPECT_EQ(text.toStdString(), expected.toStdString());
  EXPECT_EQ(messages(), QStringList{"Your settings were exported succesfully."});
  ASSERT_FALSE(Dialogs().Asked().empty());
  EXPECT_EQ(Dialogs().Asked()[0].filter, "Reg Files (*.reg)|*.reg");
  EXPECT_EQ(Dialogs().Asked()[0].initial_dir, ExeDir());
  EXPECT_EQ(Dialogs().Asked()[0].file_name, "zolplayer_settings.reg");
}

TEST_F(SettingsExportTest, ChannelExportWithoutAChannelListIsItsHeaderAlone) {
  Player player;
  Dialogs().AnswerFiles({file});
  // The handler is called directly because its sender matters: with this button it exports the
  // Channels branch instead of the whole settings key. A missing branch still gives a valid file
  // with its key line.
  player->ExportZOLPlayerSettings1Click(Form9->Button8);
  EXPECT_EQ(ReadFile(file),
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Brindlewave\\ZOLPlayer"
            "\\Channels]\r\n");
}

TEST_F(SettingsExportTest, AFileThatCannotBeWrittenIsReportedAndNotPraised) {
  Player player;
  Dialogs().AnswerFiles({TempDir() + "no/such/folder/settings.reg"});
  player.Select(player->ExportZOLPlayerSettings1);
  ASSERT_EQ(failures().size(), 1);
  EXPECT_FALSE(messages().contains("Your settings were exported succesfully."));
}

TEST_F(SettingsExportTest, ImportBringsBackEveryValueAfterTheRestart) {
  // Each row is a trap for the writer or the parser. The name with quotes and an equals sign
  // breaks a split at the first "=", "cp1252" holds a byte that is not valid UTF-8, and 80 bytes
  // need continuation lines. "empty" has one zero byte and "nobytes" has none, and the two must
  // stay different. The length 5 for "multi" is explicit because the literal contains zeros.
  const struct {
    const char* name;
    DWORD type;
    QByteArray data;
  } values[] = {
      {"quotes", REG_SZ, sz("\"quoted\" and a \\\" pair")},
      {"backslashes", REG_SZ, sz("C:\\Media\\ends in \\")},
      {"empty", REG_SZ, sz("")},
      {"lines", REG_SZ, sz("two\r\nlines")},
      {"unicode", REG_SZ, sz("Привет, ţară")},
      {"cp1252", REG_SZ, sz("caf\xE9")},
      {"equals=\"name\"", REG_SZ, sz("=hex:00")},
      {"", REG_SZ, sz("the default")},
      {"int", REG_DWORD, dword(0x80000001)},
      {"bin", REG_BINARY, bytes(80)},
      {"nobytes", REG_BINARY, {}},
      {"expand", REG_EXPAND_SZ, sz("%HOME%\\x")},
      {"multi", REG_MULTI_SZ, QByteArray("a\0b\0\0", 5)},
  };
  for (const auto& v : values) set(HKEY_CURRENT_USER, kKey, v.name, v.type, v.data);
  set(HKEY_CURRENT_USER, kKey + "\\Names", "0", REG_SZ, sz("film.avi"));
  const QByteArray before = branch(HKEY_CURRENT_USER, kKey);
  {
    // Each Player is destroyed before the next step, so the export, the import and the restart act
    // as separate runs.
    Player player;
    export_settings(player);
  }
  // Changed after the export: every value another, one value more.
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    // WriteString also turns every value into REG_SZ, so the import has to restore the types as
    // well as the bytes.
    for (const auto& v : values) reg.WriteString(v.name, "changed");
    reg.WriteString("added later", "x");
    // Without a leading backslash the name is relative to the key already open, so this opens the
    // Names subkey of the settings.
    ASSERT_TRUE(reg.OpenKey("Names", false));
    reg.WriteString("0", "other.avi");
  }
  {
    Player player;
    import(player, file);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(messages().last(), "The application needs to be restarted.");
  }
  ResetRegistryStore();
  Player restarted;
  QByteArray after = branch(HKEY_CURRENT_USER, kKey);
  // A merge leaves values the file does not name.
  after.replace("\"added later\"=\"x\"\r\n", "");
  EXPECT_EQ(after.toStdString(), before.toStdString());
}

// The skipped entries add up to five: two values under Other, one under ZOLPlayerX, one under Run,
// and the request to delete a whole key. ZOLPlayerX shows that a shared prefix is not enough to
// count as the player's key. The file spells "Software" where the export writes "SOFTWARE", so
// case must not matter.
TEST_F(SettingsExportTest, ImportTakesOnlyThePlayersOwnKeys) {
  WriteFile(file,
            "REGEDIT4\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Brindlewave\\ZOLPlayer]\r\n"
            "\"VALUE6\"=dword:00000063\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Brindlewave\\Other]\r\n"
            "\"a\"=\"1\"\r\n\"b\"=\"2\"\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Brindlewave\\ZOLPlayerX]\r\n"
            "\"a\"=\"1\"\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Run]\r\n"
            "\"evil\"=\"rm -rf ~\"\r\n\r\n"
            "[-HKEY_CURRENT_USER\\Software]\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\" +
                QByteArray(settings::kTunerOverrides).chopped(1).replace("\\", "\\") +
                "]\r\n\"5\"=dword:0000ABCD\r\n");
  Player player;
  import(player, file);
  EXPECT_EQ(ends, 1);
  ASSERT_EQ(messages().size(), 2);
  EXPECT_TRUE(messages()[0].startsWith("5 entries were skipped")) << messages()[0].toStdString();
  EXPECT_EQ(messages()[1], "The application needs to be restarted.");

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  EXPECT_EQ(reg.ReadInteger("VALUE6"), 0x63);
  // The leading backslash makes the path start at the root; without it the name would be looked up
  // below the settings key that is open.
  EXPECT_FALSE(reg.KeyExists("\\Software\\Brindlewave\\Other"));
  EXPECT_FALSE(reg.KeyExists("\\Software\\Brindlewave\\ZOLPlayerX"));
  TRegistry machine;
  machine.RootKey = HKEY_LOCAL_MACHINE;
  EXPECT_FALSE(machine.KeyExists("Software\\Run"));
  // The tuner overrides are the one branch of HKEY_LOCAL_MACHINE in this file that the import
  // accepts.
  ASSERT_TRUE(machine.OpenKeyReadOnly(QString(settings::kTunerOverrides).chopped(1)));
  EXPECT_EQ(machine.ReadInteger("5"), 0xABCD);
}

TEST_F(SettingsExportTest, AFailedImportIsReportedAndAFileThatDoesNotParseChangesNothing) {
  set(HKEY_CURRENT_USER, kKey, "VALUE6", REG_DWORD, dword(60));
  const QByteArray before = branch(HKEY_CURRENT_USER, kKey);
  // The second text has a good VALUE6 line before the bad one. Finding the branch unchanged shows
  // that nothing is written until the whole file has parsed.
  const struct {
    const char* what;
    QByteArray text;
  } broken[] = {
      {"not REGEDIT4", "Just some notes\r\n"},
      {"a bad line after a good key",
       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Brindlewave\\ZOLPlayer]\r\n"
       "\"VALUE6\"=dword:00000001\r\n\"VALUE7\"=dword:xyz\r\n"},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.what);
    // failures() looks at every recorded box, so without clearing, the second round would count
    // the first round's error too.
    Dialogs().Clear();
    WriteFile(file, b.text);
    Player player;
    import(player, file);
    EXPECT_EQ(ends, 0);
    ASSERT_EQ(failures().size(), 1);
    EXPECT_TRUE(failures()[0].startsWith("The settings could not be imported"));
    EXPECT_EQ(branch(HKEY_CURRENT_USER, kKey), before);
  }

  // A FIFO in the file's place is refused, not waited on.
  {
    Dialogs().Clear();
    QFile::remove(file);
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // plain open would hang the test. The old file is removed first because mkfifo fails on an
    // existing path.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    Player player;
    import(player, file);
    ASSERT_EQ(failures().size(), 1);
    EXPECT_EQ(ends, 0);
    // The FIFO must go before WriteFile uses the same path for an ordinary file.
    QFile::remove(file);
  }

  // A refused write: the failure is told, never a success.
  Dialogs().Clear();
  WriteFile(file,
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Brindlewave\\ZOLPlayer]\r\n"
            "\"VALUE6\"=dword:00000001\r\n");
  // The refusal is set only after the stored value and its snapshot are in place. The file itself
  // is good, so the failure comes from the write alone, and VALUE6 must stay 60 instead of
  // becoming 1.
  SetWriteRefused(HKEY_CURRENT_USER, kKey, true);
  Player player;
  import(player, file);
  ASSERT_EQ(failures().size(), 1);
  EXPECT_TRUE(failures()[0].contains("access denied"));
  EXPECT_FALSE(messages().contains("The application needs to be restarted."));
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(branch(HKEY_CURRENT_USER, kKey), before);
}

TEST_F(SettingsExportTest, CancelledDialogsDoNothing) {
  Player player;
  Dialogs().CancelNext();
  player.Select(player->ExportZOLPlayerSettings1);
  // import() queues a file name as well, but the cancel queued before it must win. The file does
  // not exist, so an import that went ahead would show an error box and fail the check on
  // messages().
  Dialogs().CancelNext();
  import(player, file);
  EXPECT_EQ(ends, 0);
  EXPECT_TRUE(messages().isEmpty());
  EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
