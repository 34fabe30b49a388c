/*
 * Exercises the INI class on real files in a temporary folder. The reading tests first write raw
 * bytes and then open them; the writing test changes a file through one object, compares the
 * complete bytes on disk and reads a value back through a second object. Names of sections and
 * keys match without case throughout. A value that is missing or does not convert gives the
 * caller's default, whereas a write that cannot be carried out raises.
 */
#include "platform/vcl/inifile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class IniFileTest : public testing::Test {
 protected:
  // Uses the same file name each time, so a second call in a test replaces the first file. The
  // QFile closes on return, which flushes the bytes before the path is used.
  QString write(const QByteArray& bytes) {
    const QString path = dir_.filePath("autorun.inf");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // Opened without text mode, so line ends arrive as they are on disk.
  QByteArray contents(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }
  // Each test gets its own folder, which is removed with the fixture.
  QTemporaryDir dir_;
};

TEST_F(IniFileTest, ReadsValuesWhateverTheCaseOfNames) {
  const vcl::TIniFile ini(
      write("; made by hand\r\n"
            "[AutoRun]\r\n"
            "open=zolplayer.exe\r\n"
            "\r\n"
            "[PlayZOL]\r\n"
            "  File = movies/clip one.avi  \r\n"
            "file=second is ignored\r\n"
            ";file=commented\r\n"
            "[Quoted]\r\n"
            "name=\"  padded  \"\r\n"
            "[playzol]\r\n"
            "extra=later section of the same name\r\n"));
  // The first of two keys with the same name wins, and spaces around the name and the value are
  // dropped.
  EXPECT_EQ(ini.ReadString("playzol", "FILE", "x"), "movies/clip one.avi");
  EXPECT_EQ(ini.ReadString("AUTORUN", "Open", "x"), "zolplayer.exe");
  // Quotes protect the spaces inside them and are not part of the value.
  EXPECT_EQ(ini.ReadString("Quoted", "name", "x"), "  padded  ");
  EXPECT_EQ(ini.ReadString("PlayZOL", "missing", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("NoSection", "file", "dflt"), "dflt");
  // A second section of the same name is not merged into the first, so its keys cannot be found,
  // and the list below names the section once.
  EXPECT_EQ(ini.ReadString("PlayZOL", "extra", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadSections(), (QStringList{"AutoRun", "PlayZOL", "Quoted"}));
  // The repeated key is listed once, in its first spelling, and the commented line is not a key.
  EXPECT_EQ(ini.ReadSection("PLAYZOL"), QStringList{"File"});
  EXPECT_TRUE(ini.ValueExists("playZol", "file"));
}

// A Boolean is read as an integer and is true for anything but 0, so "-3" is true, while "yes" is
// no number and gives the default either way.
TEST_F(IniFileTest, ReadsBooleansAndIntegersAsTheSystemDoes) {
  const vcl::TIniFile ini(
      write("[AutoInstallFilters]\n"
            "one=1\nzero=0\nyes=yes\ntwo=2\nneg=-3\nhex=0x10\ndollar=$ff\n"
            "empty=\nspace=1 2\nhuge=99999999999\n"));
  struct Case {
    const char* key;
    bool bool_default;
    bool expected_bool;
    int expected_int;  // with default 7
  };
  // Both 0x10 and $ff are taken as hexadecimal, 16 and 255. "1 2" is refused as a whole and not
  // read as 1, and 99999999999 does not fit an int, so both give the default.
  const Case cases[] = {
      {"one", false, true, 1},    {"zero", true, false, 0},     {"yes", false, false, 7},
      {"yes", true, true, 7},     {"two", false, true, 2},      {"neg", false, true, -3},
      {"hex", false, true, 16},   {"dollar", false, true, 255}, {"empty", true, true, 7},
      {"space", false, false, 7}, {"huge", false, false, 7},    {"missing", false, false, 7},
      {"missing", true, true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.ReadBool("autoinstallfilters", c.key, c.bool_default), c.expected_bool);
    // No value in the file converts to 7, so a result of 7 shows that the default was used.
    EXPECT_EQ(ini.ReadInteger("AutoInstallFilters", c.key, 7), c.expected_int);
  }
}

TEST_F(IniFileTest, MissingFileReadsAsEmpty) {
  // Even the folder is missing, and still neither the constructor nor the reads raise.
  const vcl::TIniFile ini(dir_.filePath("nothing/autorun.inf"));
  EXPECT_EQ(ini.ReadString("PlayZOL", "file", ""), "");
  EXPECT_FALSE(ini.ReadBool("OtherOptions", "startfullscreen", false));
  EXPECT_TRUE(ini.ReadSections().isEmpty());
  EXPECT_FALSE(ini.SectionExists("PlayZOL"));
}

TEST_F(IniFileTest, FallsBackToWindows1252) {
  // "café – 5€" in Windows-1252, which is not valid UTF-8.
  const vcl::TIniFile legacy(write("[PlayZOL]\nfile=caf\xE9 \x96 5\x80.avi\n"));
  EXPECT_EQ(legacy.ReadString("PlayZOL", "file", ""), QString::fromUtf8("café – 5€.avi"));
  // The same kind of name in UTF-8, with a byte order mark that must be skipped for the first
  // section header to be recognised.
  const vcl::TIniFile utf8(write("\xEF\xBB\xBF[PlayZOL]\nfile=caf\xC3\xA9.avi\n"));
  EXPECT_EQ(utf8.ReadString("PlayZOL", "file", ""), QString::fromUtf8("café.avi"));
}

TEST_F(IniFileTest, WritesKeepOtherLinesAndUseCrLf) {
  const QString path = write("; keep me\n[AutoRun]\nOpen=old.exe\n\n[Mine]\nkeep=yes\n");
  vcl::TIniFile ini(path);
  // Replaces the value on its line and keeps the spelling "Open" found in the file.
  ini.WriteString("autorun", "open", "zolplayer.exe");
  ini.WriteString("PlayZOL", "file", QString::fromUtf8("clip é.avi"));
  ini.WriteBool("AutoInstallFilters", "usezolcomp", false);
  ini.WriteBool("AutoInstallFilters", "matroska", true);
  // A new key goes after the last key of its section, ahead of the blank line that ends it. New
  // sections are added at the end of the file in the order they were first written.
  ini.WriteInteger("AutoRun", "count", -4);
  EXPECT_EQ(contents(path), QString::fromUtf8("; keep me\r\n"
                                              "[AutoRun]\r\n"
                                              "Open=zolplayer.exe\r\n"
                                              "count=-4\r\n"
                                              "\r\n"
                                              "[Mine]\r\n"
                                              "keep=yes\r\n"
                                              "[PlayZOL]\r\n"
                                              "file=clip é.avi\r\n"
                                              "[AutoInstallFilters]\r\n"
                                              "usezolcomp=0\r\n"
                                              "matroska=1\r\n")
                                .toUtf8());
  EXPECT_EQ(vcl::TIniFile(path).ReadString("PLAYZOL", "FILE", ""), QString::fromUtf8("clip é.avi"));

  // A value cannot break the file's lines.
  ini.WriteString("Mine", "keep", "a\r\n[Evil]\r\nx=1");
  EXPECT_FALSE(ini.SectionExists("Evil"));
  ini.DeleteKey("mine", "KEEP");
  ini.EraseSection("autoinstallfilters");
  // The key and the section were removed although their names were given in another case, and
  // "Mine" stays in the list after losing its only key.
  EXPECT_EQ(ini.ReadSections(), (QStringList{"AutoRun", "Mine", "PlayZOL"}));
  EXPECT_FALSE(ini.ValueExists("Mine", "keep"));
  EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files) == QStringList{"autorun.inf"})
      << "temporary file left";
}

TEST_F(IniFileTest, WriteToAnUnwritablePlaceRaises) {
  vcl::TIniFile ini(dir_.filePath("no/such/folder/autorun.inf"));
  try {
    ini.WriteString("AutoRun", "open", "zolplayer.exe");
    // Reached only if the write returned normally.
    FAIL() << "no exception";
  } catch (const vcl::EIniFileException& e) {
    // The message names the path just as it was passed to the constructor.
    EXPECT_EQ(QString::fromStdString(e.what()),
              "Unable to write to " + dir_.filePath("no/such/folder/autorun.inf"));
  }
}

}  // namespace
