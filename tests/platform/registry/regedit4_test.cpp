// Registry text: what is written reads back exactly; hand-made files read as
// regedit would; malformed ones are refused with the line.
#include "platform/registry/regedit4.h"

#include <gtest/gtest.h>

#include "platform/registry/hive_file.h"

using namespace registry;

namespace {

QByteArray sz(const QByteArray& text) { return text + QByteArray(1, '\0'); }

QByteArray dword(uint32_t n) { return QByteArray(reinterpret_cast<const char*>(&n), 4); }

TEST(RegEdit4, EveryValueReadsBackWithItsExactBytes) {
  RegKey root;
  RegKey& key = root.Make({"Software", "Odd [names] here", "Sub"});
  key.SetValue("", REG_SZ, sz("default"));
  key.SetValue("quote\"and\\slash", REG_SZ, sz("C:\\dir\\\"q\"\\"));
  key.SetValue("empty", REG_SZ, sz(""));
  key.SetValue("unicode", REG_SZ, sz("Grüße ✓"));
  key.SetValue("two lines", REG_SZ, sz("a\r\nb"));
  key.SetValue("no nul", REG_SZ, "abc");
  key.SetValue("not utf8", REG_SZ, sz("\xE9t\xE9"));
  key.SetValue("@", REG_DWORD, dword(0xFFFFFFFF));
  key.SetValue("short dword", REG_DWORD, QByteArray("\x01\x02", 2));
  key.SetValue("binary", REG_BINARY, QByteArray(100, '\x5A'));
  key.SetValue("multi", REG_MULTI_SZ, QByteArray("a\0b\0\0", 5));
  root.Make({"Software", "Empty key"});

  const QByteArray text = WriteRegText("HKEY_CURRENT_USER", root, true);
  EXPECT_TRUE(text.contains("\"quote\\\"and\\\\slash\"=\"C:\\\\dir\\\\\\\"q\\\"\\\\\"\r\n"));
  EXPECT_TRUE(text.contains("\"@\"=dword:ffffffff\r\n"));
  EXPECT_TRUE(text.contains("\"binary\"=hex:5a,5a,"));
  EXPECT_TRUE(text.contains(",\\\r\n  5a,"));  // long lists are wrapped
  RegKey back;
  QString why;
  ASSERT_TRUE(BuildHiveTree(text, "HKEY_CURRENT_USER", back, why)) << qPrintable(why);
  EXPECT_EQ(WriteRegText("HKEY_CURRENT_USER", back, true), text);
  const RegKey* sub = back.Find({"software", "ODD [NAMES] HERE", "sub"});
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(sub->Values().size(), key.Values().size());
  for (size_t i = 0; i < key.Values().size(); ++i) {
    SCOPED_TRACE(qPrintable(key.Values()[i].name));
    EXPECT_EQ(sub->Values()[i].name, key.Values()[i].name);
    EXPECT_EQ(sub->Values()[i].type, key.Values()[i].type);
    EXPECT_EQ(sub->Values()[i].data, key.Values()[i].data);
  }
  EXPECT_NE(back.Find({"Software", "Empty key"}), nullptr);
}

TEST(RegEdit4, ReadsHandMadeFiles) {
  const QByteArray text =
      "REGEDIT4\n"
      "; a comment\n"
      "[HKCU\\Software\\App]\n"
      "\"Name\" = \"value\"\n"
      "\"Old\"=\"x\"\n"
      "\"Old\"=-\n"
      "\"Bytes\"=hex:01,02,\\\n"
      "    03\n"
      "\"Count\"=dword:ff\n"
      "\"Latin\"=\"caf\xE9 \x80\"\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software\\Gone\\Child]\n"
      "[-HKEY_CURRENT_USER\\Software\\Gone]\n";
  RegKey tree;
  QString why;
  ASSERT_TRUE(BuildHiveTree(text, "HKEY_CURRENT_USER", tree, why)) << qPrintable(why);
  const RegKey* app = tree.Find({"Software", "App"});
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->FindValue("name")->data, sz("value"));
  EXPECT_EQ(app->FindValue("Old"), nullptr);
  EXPECT_EQ(app->FindValue("Bytes")->data, QByteArray("\x01\x02\x03"));
  EXPECT_EQ(app->FindValue("Count")->data, dword(255));
  EXPECT_EQ(app->FindValue("Latin")->data, sz("caf\xC3\xA9 \xE2\x82\xAC"));  // Windows-1252
  EXPECT_EQ(tree.Find({"Software", "Gone"}), nullptr);
}

TEST(RegEdit4, RefusesMalformedText) {
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"", 1},
      {"not a registry file\n", 1},
      {"REGEDIT4\n\"v\"=\"before any key\"\n", 2},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A\n", 2},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\nplain words\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"unterminated\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"x\" trailing\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=dword:123456789\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=dword:\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex:1,zz\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex(q):00\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=text\n", 3},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A]\n", 3},  // another hive's key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RegKey tree;
    QString why;
    EXPECT_FALSE(BuildHiveTree(c.text, "HKEY_CURRENT_USER", tree, why));
    EXPECT_TRUE(why.startsWith(QStringLiteral("line %1:").arg(c.line))) << qPrintable(why);
  }
}

}  // namespace
