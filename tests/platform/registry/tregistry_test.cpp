// The registry class the settings code uses.
#include "platform/registry/tregistry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "platform/registry/store.h"
#include "support/registry.h"

using namespace registry;

namespace {

// A fresh registry for each test keeps keys created by one from being found by another.
class TRegistryTest : public testing::Test {
 protected:
  void SetUp() override { testsupport::FreshRegistry(); }
};

// Runs each case against the same four values and compares the exact text of the exception, or
// checks that there is none.
TEST_F(TRegistryTest, ReadsAndWritesRaiseThePlatformsTexts) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Brindlewave\\ZOLPlayer", true));
  reg.WriteString("Str", "x");
  reg.WriteInteger("Num", 5);
  reg.WriteBool("Flag", true);
  reg.WriteString("Empty", "");

  struct Case {
    const char* what;
    std::function<void(TRegistry&)> call;
    const char* error;  // nullptr: no error
  };
  // A missing string reads as "", while a missing integer or Boolean raises. A value of the wrong
  // type raises for strings too, and an empty string does not count as a false Boolean.
  const Case cases[] = {
      {"missing integer", [](TRegistry& r) { r.ReadInteger("VALUE64"); },
       "Failed to get data for 'VALUE64'"},
      {"missing Boolean", [](TRegistry& r) { r.ReadBool("VALUE64"); },
       "Failed to get data for 'VALUE64'"},
      {"string read as integer", [](TRegistry& r) { r.ReadInteger("Str"); },
       "Invalid data type for 'Str'"},
      {"empty string read as Boolean", [](TRegistry& r) { r.ReadBool("Empty"); },
       "Invalid data type for 'Empty'"},
      {"integer read as string", [](TRegistry& r) { r.ReadString("Num"); },
       "Invalid data type for 'Num'"},
      {"missing string", [](TRegistry& r) { EXPECT_EQ(r.ReadString("VALUE65"), ""); }, nullptr},
      {"Boolean", [](TRegistry& r) { EXPECT_TRUE(r.ReadBool("Flag")); }, nullptr},
      {"write on a read-only key",
       [](TRegistry& r) {
         // The key is already open for writing, so the path starts with a backslash to name it
         // from the root again; this second open replaces the writable handle.
         ASSERT_TRUE(r.OpenKeyReadOnly("\\Software\\Brindlewave\\ZOLPlayer"));
         r.WriteString("Str", "y");
       },
       "Failed to set data for 'Str'"},
      {"read with no key open",
       [](TRegistry& r) {
         r.CloseKey();
         // With no key open, reads act as if the value were missing: the string is empty without
         // an error, and the integer read after it raises.
         EXPECT_EQ(r.ReadString("Str"), "");
         r.ReadInteger("Num");
       },
       "Failed to get data for 'Num'"},
      {"write with no key open",
       [](TRegistry& r) {
         r.CloseKey();
         r.WriteBool("Flag", false);
       },
       "Failed to set data for 'Flag'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own object, since some of the calls close the key or open it read-only.
    TRegistry r;
    ASSERT_TRUE(r.OpenKey("Software\\Brindlewave\\ZOLPlayer", false));
    try {
      c.call(r);
      // Reached only when the call did not raise, which is right just for the cases without an
      // error text.
      EXPECT_EQ(c.error, nullptr) << "no error raised";
    } catch (const ERegistryException& e) {
      // An exception in a case that expects none is compared with "(none)", so it fails and shows
      // the text that was raised.
      EXPECT_STREQ(e.what(), c.error ? c.error : "(none)");
    }
  }

  // Booleans are DWORDs 0 and 1.
  reg.WriteBool("Flag", false);
  // The value starts as 7, so a query that succeeded without filling the buffer would be noticed.
  // The size passes the room available in and the bytes stored out.
  DWORD type = 0, value = 7, size = sizeof value;
  ASSERT_EQ(RegQueryValueExA(reg.CurrentKey(), "Flag", nullptr, &type,
                             reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 0u);
}

// The spelling given when a key or value is created is the one listed and saved; later calls in
// another case find the same entry.
TEST_F(TRegistryTest, NamesCompareWithoutCaseAndKeepTheirSpelling) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Brindlewave\\ZOLPlayer", true));
    reg.WriteInteger("VALUE0", 1);
  }
  TRegistry reg;
  // Opened with the create flag set, so a comparison that minded case would make a second key here
  // instead of finding the first.
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\brindlewave\\zolplayer", true));
  EXPECT_TRUE(reg.ValueExists("value0"));
  EXPECT_EQ(reg.ReadInteger("Value0"), 1);
  // Replaces the data of "VALUE0"; neither a second value nor a new spelling appears.
  reg.WriteInteger("value0", 2);
  EXPECT_EQ(reg.GetValueNames(), QStringList{"VALUE0"});
  reg.CloseKey();

  ASSERT_TRUE(reg.OpenKey("software\\BRINDLEWAVE", false));
  EXPECT_EQ(reg.GetKeyNames(), QStringList{"ZOLPlayer"});
  reg.CloseKey();
  QFile hive(HiveFilePath(HKEY_CURRENT_USER));
  ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
  const QByteArray text = hive.readAll();
  // The file shows the first spelling of the key and the value together with the new data, 2.
  EXPECT_TRUE(
      text.contains("[HKEY_CURRENT_USER\\Software\\Brindlewave\\ZOLPlayer]\r\n"
                    "\"VALUE0\"=dword:00000002\r\n"))
      << text.constData();
}

TEST_F(TRegistryTest, KeyPathsAreRelativeUnlessTheyStartWithABackslash) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software", true));
  // Each open starts from the key opened before it, so these three calls lead to
  // Software\Brindlewave\ZOLPlayer.
  ASSERT_TRUE(reg.OpenKey("Brindlewave", true));
  ASSERT_TRUE(reg.OpenKey("ZOLPlayer", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Brindlewave\\ZOLPlayer");
  EXPECT_FALSE(reg.KeyExists("Names"));
  EXPECT_TRUE(reg.CreateKey("Names"));
  EXPECT_TRUE(reg.KeyExists("Names"));
  EXPECT_TRUE(reg.KeyExists("\\Software\\Brindlewave\\ZOLPlayer\\Names"));
  // The backslash starts the search at the root, where there is no "Names", although the current
  // key has one.
  EXPECT_FALSE(reg.KeyExists("\\Names"));
  EXPECT_TRUE(reg.HasSubKeys());

  ASSERT_TRUE(reg.OpenKey("\\Software", false));
  EXPECT_EQ(reg.CurrentPath(), "Software");
  EXPECT_TRUE(reg.KeyExists("Brindlewave\\ZOLPlayer\\Names"));
  EXPECT_FALSE(reg.OpenKey("Missing", false));
  EXPECT_EQ(reg.CurrentPath(), "Software");  // a failed open keeps the current key

  reg.RootKey = HKEY_LOCAL_MACHINE;  // closes the current key
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  // The key exists under HKEY_CURRENT_USER, but each root is a tree of its own.
  EXPECT_FALSE(reg.KeyExists("Software\\Brindlewave"));
}

// The deleted key has a value of its own, and below it a subkey with another subkey and a value,
// so one call has to remove several levels.
TEST_F(TRegistryTest, DeleteKeyTakesEverythingBelowAndLasts) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Doomed\\A\\B", true));
  reg.WriteString("deep", "x");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Doomed", false));
  reg.WriteInteger("top", 1);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Kept", true));
  // With no key open, the paths below are looked up from the root even without a leading
  // backslash.
  reg.CloseKey();

  EXPECT_TRUE(reg.DeleteKey("Software\\Doomed"));
  EXPECT_FALSE(reg.KeyExists("Software\\Doomed"));
  // Deleting a key that is no longer there reports failure and does not raise.
  EXPECT_FALSE(reg.DeleteKey("Software\\Doomed"));
  // A deletion made only in memory would be undone here, when the hive is loaded from its file
  // again.
  ResetRegistryStore();
  EXPECT_FALSE(reg.KeyExists("Software\\Doomed"));
  EXPECT_TRUE(reg.KeyExists("Software\\Kept"));
}

}  // namespace
