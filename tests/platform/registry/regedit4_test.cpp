// Registry text: what is written reads back exactly; hand-made files read as
// regedit would; malformed ones are refused with the line.
#include "platform/registry/regedit4.h"

#include <gtest/gtest.h>

#include "platform/registry/hive_file.h"

using namespace registry;

namespace {

// Appends the terminating NUL that stored REG_SZ data carries, so sz("") is one zero byte and not
// empty data.
QByteArray sz(const QByteArray& text) { return text + QByteArray(1, '\0'); }

// Copies the four bytes of n as they lie in memory; on a little-endian machine dword(255) is FF 00
// 00 00.
QByteArray dword(uint32_t n) { return QByteArray(reinterpret_cast<const char*>(&n), 4); }

// Builds a tree of awkward names and data, writes it, reads the text into a second tree and
// compares the two value by value. Writing the second tree must also give the same text again.
TEST(RegEdit4, EveryValueReadsBackWithItsExactBytes) {
  RegKey root;
  RegKey& key = root.Make({"Software", "Odd [names] here", "Sub"});
  key.SetValue("", REG_SZ, sz("default"));
  key.SetValue("quote\"and\\slash", REG_SZ, sz("C:\\dir\\\"q\"\\"));
  key.SetValue("empty", REG_SZ, sz(""));
  key.SetValue("unicode", REG_SZ, sz("Grüße ✓"));
  key.SetValue("two lines", REG_SZ, sz("a\r\nb"));
  // A quoted string reads back with a NUL added, so these three bytes survive only if they are
  // written in a form that keeps their exact length.
  key.SetValue("no nul", REG_SZ, "abc");
  // A lone E9 byte is not valid UTF-8, so decoding this data as text and encoding it again would
  // change it.
  key.SetValue("not utf8", REG_SZ, sz("\xE9t\xE9"));
  // A value really named "@" must stay apart from the default value, whose name is empty and which
  // a file may write as a bare @. The quotes checked below make the difference.
  key.SetValue("@", REG_DWORD, dword(0xFFFFFFFF));
  // Typed as a DWORD but only two bytes long: the dword: form stands for four bytes, so the type
  // and the short length must be kept some other way.
  key.SetValue("short dword", REG_DWORD, QByteArray("\x01\x02", 2));
  key.SetValue("binary", REG_BINARY, QByteArray(100, '\x5A'));
  // The length is given because the data holds NULs: a, 0, b, 0, 0 makes five bytes, where a plain
  // literal would stop after the first.
  key.SetValue("multi", REG_MULTI_SZ, QByteArray("a\0b\0\0", 5));
  // A key without values must still get its own section, or it would be lost on reading back.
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
  // The path is spelt in other cases on purpose: keys are found whatever the case. The brackets
  // inside the middle name also show that a section line does not end at its first closing
  // bracket.
  const RegKey* sub = back.Find({"software", "ODD [NAMES] HERE", "sub"});
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(sub->Values().size(), key.Values().size());
  // Comparing by index checks the order of the values as well as their contents.
  for (size_t i = 0; i < key.Values().size(); ++i) {
    SCOPED_TRACE(qPrintable(key.Values()[i].name));
    EXPECT_EQ(sub->Values()[i].name, key.Values()[i].name);
    EXPECT_EQ(sub->Values()[i].type, key.Values()[i].type);
    EXPECT_EQ(sub->Values()[i].data, key.Values()[i].data);
  }
  EXPECT_NE(back.Find({"Software", "Empty key"}), nullptr);
}

TEST(RegEdit4, ReadsHandMadeFiles) {
  // Bare line feeds, the short root name HKCU, spaces around the equals sign and an upper-case HEX
  // are all accepted. HKCU must land in the same tree as HKEY_CURRENT_USER.
  const QByteArray text =
      "REGEDIT4\n"
      "; a comment\n"
      "[HKCU\\Software\\App]\n"
      "\"Name\" = \"value\"\n"
      "\"Old\"=\"x\"\n"
      "\"Old\"=-\n"
      "\"Bytes\"=hex:01,02,\\\n"
      "    03\n"
      "\"Spaced\" = HEX(7):61,00,\\\n"
      "  00,00\n"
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
  EXPECT_EQ(app->FindValue("Spaced")->type, REG_MULTI_SZ);
  // The list goes on over a line break: 61,00 and then 00,00 give four bytes, again with an
  // explicit length because of the zeros.
  EXPECT_EQ(app->FindValue("Spaced")->data, QByteArray("a\0\0\0", 4));
  EXPECT_EQ(app->FindValue("Count")->data, dword(255));
  EXPECT_EQ(app->FindValue("Latin")->data, sz("caf\xC3\xA9 \xE2\x82\xAC"));  // Windows-1252
  // The Child section made Gone as its parent; deleting Gone afterwards takes the whole branch
  // away.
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
      // Only hex lists go on over lines; "=hex" elsewhere in a line is no list.
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"=hex\\\n\"\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"n=hex\"=\"x\\\n\"\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex:1,\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex:123\n", 3},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex:01,\\\n  02,zz\n", 3},
      {"REGEDIT4\n[-HKEY_CURRENT_USER\\A]\n\"v\"=-\n", 3},
      // A bad line in a later key, after keys that are fine.
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"x\"\n\n[HKEY_CURRENT_USER\\B]\n\"w\"="
       "\"y\"\n\"w\"=dword:\n",
       7},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A]\n", 3},  // another hive's key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RegKey tree;
    QString why;
    // The refusal must come from building the tree, not from a later look-up, even though values
    // are parsed only when first used.
    EXPECT_FALSE(BuildHiveTree(c.text, "HKEY_CURRENT_USER", tree, why));
    EXPECT_TRUE(why.startsWith(QStringLiteral("line %1:").arg(c.line))) << qPrintable(why);
  }
}

// A hive's values are parsed when first used, and a few look-ups read the
// lines without parsing them all: both give what parsing the text whole
// gives, whatever the order of first uses.
TEST(RegEdit4, ValuesParsedWhenFirstUsedAreThoseOfTheWholeText) {
  // In the first text key A ends with Name="3" and x="back": Name keeps its first spelling through
  // both later settings, while x was removed and so is added anew as a string.
  const char* const texts[] = {
      // Set again (keeping the first spelling), removed, set anew (spelt anew),
      // in one key's lines and over two of its sections.
      "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"Name\"=\"1\"\r\n\"x\"=dword:00000002\r\n"
      "\"NAME\"=\"2\"\r\n\r\n[HKEY_CURRENT_USER\\B]\r\n\"name\"=\"other key\"\r\n"
      "[HKEY_CURRENT_USER\\a]\r\n\"X\"=-\r\n\"name\"=\"3\"\r\n\"x\"=\"back\"\r\n",
      // The default value both ways, escaped names, names other than ASCII
      // (the Kelvin sign folds to "k"), comments, a hex list over lines.
      "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"\"=\"quoted\"\n@=\"at\"\n; \"k\"=\"comment\"\n"
      "\"a\\\\b\"=\"1\"\n\"a\\\"b\"=\"2\"\n\"a\\b\"=\"3\"\n\"\xE2\x84\xAA\"=\"kelvin\"\n"
      "\"K\"=\"ascii\"\n\"\xC3\x9C" "ber\"=\"u\"\n\"\xC3\xBC" "BER\"=\"U\"\n"
      "\"bin\"=hex:01,02,\\\n  03\n\"bin\"=-\n\"BIN\"=hex(7):61,00,\\\n  00\n",
      // A key deleted and made again, a value line after a key's subkey.
      "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"old\"\n[-HKEY_CURRENT_USER\\A]\n"
      "[HKEY_CURRENT_USER\\A\\S]\n\"s\"=\"sub\"\n[HKEY_CURRENT_USER\\A]\n\"w\"=\"new\"\n",
  };
  // Spellings that differ from those in the texts, names that exist in only some of the keys, and
  // "none", which is in no key.
  const QStringList looked_up = {"name", "NAME", "x",   "",  "a\\b", "A\"b", "a\\B", "k",
                                 "K",    "üBER", "bin", "v", "w",    "S",    "s",    "none"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // What parsing the text whole gives.
    RegFile file;
    QString why;
    ASSERT_TRUE(ParseRegText(text, file, &why)) << qPrintable(why);
    // The reference tree: the fully parsed records are replayed in file order with the ordinary
    // calls for making, setting and removing.
    RegKey whole;
    for (const RegFileKey& key : file.keys) {
      // The first part of the path is the hive's root name; the tree starts below it.
      QStringList path = SplitKeyPath(key.path).mid(1);
      if (key.remove) {
        ApplyChange(whole, RegChange{RegChange::DeleteKey, path, {}, REG_NONE, {}});
        continue;
      }
      RegKey& node = whole.Make(path);
      for (const RegFileValue& v : key.values)
        v.remove ? void(node.RemoveValue(v.name)) : node.SetValue(v.name, v.type, v.data);
    }
    // Each name as the first look-up in a hive read afresh.
    for (const QString& name : looked_up) {
      // The tree is built again for each pair of name and key, since an earlier look-up in the
      // same tree could change how the next one is answered.
      for (const QString key_name : {"A", "B", "A\\S"}) {
        SCOPED_TRACE(qPrintable(key_name + " " + name));
        RegKey tree;
        ASSERT_TRUE(BuildHiveTree(text, "HKEY_CURRENT_USER", tree, why)) << qPrintable(why);
        const RegKey* key = tree.Find(SplitKeyPath(key_name));
        // Not every text has all three keys. That both trees lack the same ones is asserted in the
        // loop over the orders below.
        if (!key) continue;
        const RegValue* got = key->FindValue(name);
        const RegValue* want = whole.Find(SplitKeyPath(key_name))->FindValue(name);
        ASSERT_EQ(got == nullptr, want == nullptr);
        if (!got) continue;
        EXPECT_EQ(got->name, want->name);
        EXPECT_EQ(got->type, want->type);
        EXPECT_EQ(got->data, want->data);
      }
    }
    for (int order = 0; order < 2; ++order) {
      RegKey tree;
      ASSERT_TRUE(BuildHiveTree(text, "HKEY_CURRENT_USER", tree, why)) << qPrintable(why);
      // Cloned before any look-up, so the copy is made while the values are still unparsed.
      const RegKey copy = tree.Clone();
      for (const QString key_name : {"A", "B", "A\\S"}) {
        SCOPED_TRACE(qPrintable(key_name));
        const RegKey* expected = whole.Find(SplitKeyPath(key_name));
        const RegKey* key = tree.Find(SplitKeyPath(key_name));
        ASSERT_EQ(key == nullptr, expected == nullptr);
        if (!key) continue;
        // Pairs of the value found and the one expected. The pointers are kept and read only after
        // all the calls, so a value moved in between would show.
        std::vector<std::pair<const RegValue*, const RegValue*>> found;
        // Look-ups first, more than are read from the lines, then the whole
        // list; or the other way round.
        auto look_up = [&] {
          // Two rounds over the 16 names make 32 look-ups for each key, and the second round must
          // agree with the first.
          for (int round = 0; round < 2; ++round)
            for (const QString& name : looked_up)
              found.emplace_back(key->FindValue(name), expected->FindValue(name));
        };
        if (order == 0) look_up();
        ASSERT_EQ(key->Values().size(), expected->Values().size());
        for (size_t i = 0; i < key->Values().size(); ++i) {
          EXPECT_EQ(key->Values()[i].name, expected->Values()[i].name);
          EXPECT_EQ(key->Values()[i].type, expected->Values()[i].type);
          EXPECT_EQ(key->Values()[i].data, expected->Values()[i].data);
        }
        if (order == 1) look_up();
        // Every value found stays in place while the values do not change.
        for (size_t i = 0; i < found.size(); ++i) {
          const auto [got, want] = found[i];
          // Turns the index back into the name looked up: entry 17 belongs to the second round and
          // is name 1, "NAME".
          SCOPED_TRACE(qPrintable(looked_up[static_cast<qsizetype>(i) % looked_up.size()]));
          ASSERT_EQ(got == nullptr, want == nullptr);
          if (!got) continue;
          EXPECT_EQ(got->name, want->name);
          EXPECT_EQ(got->type, want->type);
          EXPECT_EQ(got->data, want->data);
        }
      }
      // Keys copied before their values were used read the same.
      EXPECT_EQ(WriteRegText("HKEY_CURRENT_USER", copy, true),
                WriteRegText("HKEY_CURRENT_USER", whole, true));
    }
  }
}

TEST(RegEdit4, KeysAreBoundedInDepthAndPathLength) {
  auto hive = [](const QString& path) {
    return ("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\App]\n\"v\"=dword:1\n[HKEY_CURRENT_USER\\" +
            path + "]\n\"x\"=\"y\"\n")
        .toUtf8();
  };
  auto levels = [](int n, const QString& name = "a") {
    QStringList names;
    for (int i = 0; i < n; ++i) names << name;
    return names.join('\\');
  };
  // 64 names of 511 characters, 63 backslashes between them: 32767 in all.
  const QString longest = levels(64, QString(511, 'n'));
  // Each bound is tried by itself: 513 one-letter levels are only 1025 characters long, and the
  // longest path plus one letter still has 64 levels. The root name does not count towards either
  // bound.
  const struct {
    QString path;
    bool fits;
  } cases[] = {
      {levels(512), true},
      {longest, true},
      {levels(513), false},
      {levels(40000), false},
      {levels(100000), false},
      {longest + "x", false},
      {"\\\\" + levels(512) + "\\\\", true},  // empty names are not levels
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.path.size() << " characters, " << SplitKeyPath(c.path).size() << " levels");
    RegKey tree;
    QString why;
    EXPECT_EQ(BuildHiveTree(hive(c.path), "HKEY_CURRENT_USER", tree, why), c.fits)
        << qPrintable(why);
    if (!c.fits) {
      EXPECT_TRUE(why.startsWith("line 4:")) << qPrintable(why);
      continue;
    }
    // The deepest keys write and read back, written without recursion.
    const QByteArray text = WriteRegText("HKEY_CURRENT_USER", tree, true);
    RegKey back;
    ASSERT_TRUE(BuildHiveTree(text, "HKEY_CURRENT_USER", back, why)) << qPrintable(why);
    ASSERT_NE(back.Find(SplitKeyPath(c.path)), nullptr);
    EXPECT_EQ(back.Find(SplitKeyPath(c.path))->FindValue("x")->data, sz("y"));
  }
}

// RegKey itself sets no limit on depth; the bound of 512 levels applies when a hive's text is
// read. One nested call per level could exhaust the stack at this depth.
TEST(RegKey, KeysFarDeeperThanAHiveAllowsCopyAndGoWithoutRecursion) {
  RegKey root;
  QStringList path;
  for (int i = 0; i < 300000; ++i) path << "k";
  root.Make(path).SetValue("deep", REG_DWORD, dword(7));
  RegKey copy = root.Clone();
  // Frees the original tree while the copy is in use, so the copy must own all its keys.
  root = RegKey();
  ASSERT_NE(copy.Find(path), nullptr);
  EXPECT_EQ(copy.Find(path)->FindValue("DEEP")->data, dword(7));
}

TEST(RegKey, ValuesKeepTheirOrderAndSpellingAndAreFoundWhateverTheCase) {
  RegKey key;
  constexpr int kCount = 1000;
  for (int i = 0; i < kCount; ++i) key.SetValue("Value" + QString::number(i), REG_DWORD, dword(i));
  key.SetValue("VALUE5", REG_SZ, sz("five"));  // an existing value keeps its spelling and place
  // Removes every third value, 334 of the 1000, so the later look-ups must still find the right
  // entry after many gaps have closed.
  for (int i = 0; i < kCount; i += 3) EXPECT_TRUE(key.RemoveValue("value" + QString::number(i)));
  EXPECT_FALSE(key.RemoveValue("value0"));
  key.SetValue("value0", REG_DWORD, dword(0));  // comes back at the end, spelt anew
  key.SetValue("ümlaut", REG_DWORD, dword(1));

  const RegKey copy = key.Clone();
  // The cast gives both pointers one type, which the braced list needs. The clone must pass the
  // same checks as the original.
  for (const RegKey* k : {static_cast<const RegKey*>(&key), &copy}) {
    // Expected are the 666 names not divisible by three in their first order, then the two added
    // last.
    std::vector<QString> expected;
    for (int i = 0; i < kCount; ++i)
      if (i % 3 != 0) expected.push_back("Value" + QString::number(i));
    expected.push_back("value0");
    expected.push_back("ümlaut");
    std::vector<QString> names;
    for (const RegValue& v : k->Values()) names.push_back(v.name);
    EXPECT_EQ(names, expected);
    for (int i = 0; i < kCount; ++i) {
      const RegValue* v = k->FindValue("vALUE" + QString::number(i));
      // Value 0 is left out here because it was set again after its removal.
      if (i % 3 == 0 && i != 0) {
        EXPECT_EQ(v, nullptr) << i;
        continue;
      }
      ASSERT_NE(v, nullptr) << i;
      // Value 5 was overwritten under another spelling and with another type; the others still
      // hold their own number.
      EXPECT_EQ(v->data, i == 5 ? sz("five") : dword(i)) << i;
    }
    // Case folding must cover letters beyond ASCII too.
    ASSERT_NE(k->FindValue("ÜMLAUT"), nullptr);
    EXPECT_EQ(k->FindValue("ÜMLAUT")->name, "ümlaut");
  }
}

}  // namespace
