// Single registry values addressed by "key path\value name".
#include "app/minireg.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "app/settings_table.h"
#include "platform/registry/store.h"
#include "platform/registry/tregistry.h"
#include "support/registry.h"

using namespace registry;
using testsupport::FreshRegistry;

namespace {

// The marker text keeps a hive without a file distinct from one whose file is empty.
QByteArray HiveText(HKEY root) {
  QFile file(HiveFilePath(root));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

bool KeyExists(HKEY root, const QString& path) {
  TRegistry reg;
  reg.RootKey = root;
  return reg.KeyExists(path);
}

// Type and stored size of a value, read without the helpers.
struct Stored {
  // Type and size both stay 0 when the key can't be opened, which matches no stored value expected
  // below.
  DWORD type = 0;
  DWORD size = 0;
  bool operator==(const Stored&) const = default;
};
// Passing no data buffer makes the query report only type and size. A null name asks for the key's
// default value. String sizes include the terminating zero, so "dflt" is stored as 5 bytes.
Stored StoredAs(HKEY root, const char* key, const char* name) {
  Stored s;
  HKEY opened = nullptr;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return s;
  RegQueryValueExA(opened, name, nullptr, &s.type, nullptr, &s.size);
  RegCloseKey(opened);
  return s;
}

const QString kNames = settings::kResumeNames;
const QString kTuner = settings::kTunerOverrides;

TEST(MiniReg, LastCharPos) {
  // Positions count from 1 and 0 means not found, so a backslash at the very start would still
  // differ from none at all.
  EXPECT_EQ(LastCharPos('\\', "a\\b\\c"), 4);
  EXPECT_EQ(LastCharPos('\\', "abcde"), 0);
  EXPECT_EQ(LastCharPos('\\', ""), 0);
}

TEST(MiniReg, ValuesAddressedByPath) {
  struct Case {
    const char* what;
    // Runs on an empty registry, before the checks in run, and puts in place what the case needs
    // beforehand.
    std::function<void()> setup;
    std::function<void()> run;  // checks inside
  };
  const Case cases[] = {
      {"a value path creates every missing level", [] {},
       [] {
         EXPECT_TRUE(PutRegString(HKEY_CURRENT_USER, kNames + "1", "/media/a.avi"));
         TRegistry reg;
         // A failed ASSERT returns only from this lambda, so the remaining cases still run.
         ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Brindlewave\\ZOLPlayer\\Names"));
         EXPECT_EQ(reg.ReadString("1"), "/media/a.avi");
         // The 12 characters of "/media/a.avi" plus the terminating zero make 13.
         EXPECT_EQ(StoredAs(HKEY_CURRENT_USER, "Software\\Brindlewave\\ZOLPlayer\\Names", "1"),
                   (Stored{REG_SZ, 13}));
       }},
      {"a trailing backslash addresses the default value",
       [] { PutRegString(HKEY_CURRENT_USER, "Software\\K\\named", "other"); },
       [] {
         EXPECT_TRUE(PutRegString(HKEY_CURRENT_USER, "Software\\K\\", "dflt"));
         EXPECT_EQ(StoredAs(HKEY_CURRENT_USER, "Software\\K", nullptr), (Stored{REG_SZ, 5}));
         QString text;
         EXPECT_TRUE(FetchRegString(HKEY_CURRENT_USER, "Software\\K\\", text));
         EXPECT_EQ(text, "dflt");
         // Deleting through the trailing backslash must remove just the default value; the named
         // value beside it is read back afterwards.
         EXPECT_TRUE(DropRegValue(HKEY_CURRENT_USER, "Software\\K\\"));
         EXPECT_FALSE(FetchRegString(HKEY_CURRENT_USER, "Software\\K\\", text));
         EXPECT_TRUE(FetchRegString(HKEY_CURRENT_USER, "Software\\K\\named", text));
         EXPECT_EQ(text, "other");
       }},
      {"a path without a backslash fails and changes nothing",
       [] { PutRegString(HKEY_CURRENT_USER, "\\Plain", "root value"); },
       [] {
         const QByteArray before = HiveText(HKEY_CURRENT_USER);
         EXPECT_FALSE(PutRegString(HKEY_CURRENT_USER, "Plain", "x"));
         EXPECT_FALSE(PutRegDword(HKEY_CURRENT_USER, "Plain", 1));
         const DWORD data = 1;
         // An empty path has no backslash either, so the raw write must fail like the string and
         // DWORD ones.
         EXPECT_FALSE(PutRegValue(HKEY_CURRENT_USER, "", REG_DWORD, &data, 4));
         // Filled beforehand to show that a failed fetch empties the caller's string rather than
         // leaving the old text in it.
         QString text = "stale";
         EXPECT_FALSE(FetchRegString(HKEY_CURRENT_USER, "Plain", text));
         EXPECT_EQ(text, "");
         EXPECT_FALSE(DropRegValue(HKEY_CURRENT_USER, "Plain"));
         EXPECT_EQ(HiveText(HKEY_CURRENT_USER), before);
         // The same name behind a leading backslash is the root's value.
         EXPECT_TRUE(FetchRegString(HKEY_CURRENT_USER, "\\Plain", text));
         EXPECT_EQ(text, "root value");
       }},
      {"a DWORD is not a string", [] { PutRegDword(HKEY_CURRENT_USER, kNames + "n", 10); },
       [] {
         QString text = "stale";
         EXPECT_FALSE(FetchRegString(HKEY_CURRENT_USER, kNames + "n", text));
         EXPECT_EQ(text, "");
         std::vector<uint8_t> data;
         DWORD size = 0;
         // The caller names the type it expects, and a mismatch fails although the value exists.
         // Asked for as REG_DWORD, the same value gives its four bytes, lowest first: 10 becomes
         // 10, 0, 0, 0.
         EXPECT_FALSE(FetchRegValue(HKEY_CURRENT_USER, kNames + "n", REG_SZ, data, size));
         ASSERT_TRUE(FetchRegValue(HKEY_CURRENT_USER, kNames + "n", REG_DWORD, data, size));
         EXPECT_EQ(size, 4u);
         EXPECT_EQ(data, (std::vector<uint8_t>{10, 0, 0, 0}));
       }},
      {"strings come back unchanged, also from the file", [] {},
       [] {
         // Covers the empty string, quotes and backslashes, non-ASCII letters and a line break,
         // which a text form on disk could easily alter.
         const QString texts[] = {"", "plain", "C:\\with \"quotes\"\\", "Grüße", "two\nlines"};
         for (int i = 0; i < 5; ++i)
           EXPECT_TRUE(PutRegString(HKEY_CURRENT_USER, kNames + QString::number(i), texts[i]));
         // An empty string still takes one byte, its terminating zero, and so differs from a
         // missing value.
         EXPECT_EQ(StoredAs(HKEY_CURRENT_USER, "Software\\Brindlewave\\ZOLPlayer\\Names", "0"),
                   (Stored{REG_SZ, 1}));
         for (int pass = 0; pass < 2; ++pass) {
           for (int i = 0; i < 5; ++i) {
             QString text = "stale";
             EXPECT_TRUE(FetchRegString(HKEY_CURRENT_USER, kNames + QString::number(i), text));
             EXPECT_EQ(text, texts[i]);
           }
           // Drops the loaded store after the first pass, so the second pass has to read the
           // strings back from the hive file.
           ResetRegistryStore();
         }
       }},
      {"reading or deleting under a missing key creates nothing",
       [] { PutRegString(HKEY_CURRENT_USER, "Software\\Other\\x", "y"); },
       [] {
         QString text;
         EXPECT_FALSE(FetchRegString(HKEY_CURRENT_USER, kNames + "1", text));
         EXPECT_FALSE(DropRegValue(HKEY_CURRENT_USER, kNames + "1"));
         // Here the key exists from the setup and only the value is missing; the deletion must
         // still report failure.
         EXPECT_FALSE(DropRegValue(HKEY_CURRENT_USER, "Software\\Other\\missing"));
         EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Brindlewave"));
         // Checks again after a reload, so the key is absent from the stored hive as well as from
         // memory.
         ResetRegistryStore();
         EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Brindlewave"));
       }},
      {"a refused machine hive makes writes and deletions fail",
       [] {
         // Must come before the refusal is switched on, or there would be no value for the failed
         // deletion to leave behind.
         PutRegDword(HKEY_LOCAL_MACHINE, kTuner + "0", 503250000);
         SetWriteRefused(HKEY_LOCAL_MACHINE, "Software\\Microsoft", true);
       },
       [] {
         EXPECT_FALSE(PutRegDword(HKEY_LOCAL_MACHINE, kTuner + "1", 1));
         EXPECT_FALSE(DropRegValue(HKEY_LOCAL_MACHINE, kTuner + "0"));
         std::vector<uint8_t> data;
         DWORD size = 0;
         // Reading still works under the refusal: value 0 survived the attempt to delete it, and
         // value 1 was never created.
         EXPECT_TRUE(FetchRegValue(HKEY_LOCAL_MACHINE, kTuner + "0", REG_DWORD, data, size));
         EXPECT_FALSE(FetchRegValue(HKEY_LOCAL_MACHINE, kTuner + "1", REG_DWORD, data, size));
       }},
      {"the machine hive is its own", [] { PutRegDword(HKEY_LOCAL_MACHINE, kTuner + "199", 7); },
       [] {
         // The setup wrote under HKEY_LOCAL_MACHINE only, so the same path must not appear in the
         // user's hive.
         EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Microsoft"));
         EXPECT_TRUE(DropRegValue(HKEY_LOCAL_MACHINE, kTuner + "199"));
         EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kTuner));  // the key stays
         std::vector<uint8_t> data;
         DWORD size = 0;
         EXPECT_FALSE(FetchRegValue(HKEY_LOCAL_MACHINE, kTuner + "199", REG_DWORD, data, size));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases share the registry, and several expect keys to be absent that earlier ones create. The
    // last case also writes to the branch refused in the case before it, so it depends on this
    // call lifting the refusal.
    FreshRegistry();
    c.setup();
    c.run();
  }
  // Clears what the last case left, so later tests in the same process don't start with its keys.
  FreshRegistry();
}

}  // namespace
