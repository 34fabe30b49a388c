// SubStation scripts read into timed texts, and those texts as SubRip.
#include "platform/dshow/ssa_cues.h"

#include <gtest/gtest.h>

#include <QStringEncoder>

#include "platform/dshow/subtitle_filter.h"

using dshow::IsSubStation;
using dshow::ParseSubStation;
using dshow::SsaCue;
using dshow::SubRipOf;

namespace {

// The byte order mark is put in by hand because QStringEncoder writes none by default. Neither
// mark holds a zero byte, so the literal passes on both of its bytes.
QByteArray utf16(const QString& text, bool little_endian) {
  QStringEncoder encoder(little_endian ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
  return QByteArray(little_endian ? "\xff\xfe" : "\xfe\xff") + QByteArray(encoder(text));
}

// Writes one line a cue, such as "100-200 [early]", so that one comparison checks times, text and
// order, and a mismatch prints as readable text.
std::string describe(const std::vector<SsaCue>& cues) {
  std::string out;
  for (const SsaCue& c : cues)
    out += std::to_string(c.start_ms) + "-" + std::to_string(c.end_ms) + " [" +
           c.text.toStdString() + "]\n";
  return out;
}

// The first line that is not blank decides. A byte order mark, leading spaces and letter case do
// not matter, but a SubRip head with [Script Info] on its third line is refused.
TEST(SsaCues, ScriptsAreKnownByTheirFirstLine) {
  const struct {
    QByteArray head;
    bool script;
  } cases[] = {
      {"[Script Info]\r\n", true},
      {"\xef\xbb\xbf\r\n\r\n  [script info]\n", true},
      {utf16("[Script Info]\n", true), true},
      {utf16("[Script Info]\n", false), true},
      {"1\n00:00:01,000 --> 00:00:02,000\n[Script Info]\n", false},
      {"[Events]\n", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSubStation(c.head), c.script) << c.head.toHex().data();
}

// In the first script Text stands between Start and End, so End has to be what follows the last
// comma. In the second, 1:02:03.5 is 3723 s and 500 ms, not 5 or 50 ms; cues come out sorted by
// start, without the one that starts and ends at once. \p2 opens a drawing and \p0 ends it, so its
// coordinates vanish, and a cue that is all drawing is dropped.
TEST(SsaCues, DialogueLinesAreReadByTheFormatLine) {
  const struct {
    const char* name;
    QString script;
    std::vector<SsaCue> cues;
  } cases[] = {
      {"the text in the middle takes its commas",
       "[Script Info]\n[EVENTS]\nFormat: Start,Text , End\n"
       "Dialogue: 0:00:01.00,a, b,, c,0:00:02.00\n",
       {{1000, 2000, "a, b,, c"}}},
      {"fractions are decimals; out of order, zero length, comments",
       "[Script Info]\r\n[Events]\r\nFormat: Layer, Start, End, Text\r\n"
       "Dialogue: 0,1:02:03.5,1:02:04.250,late\r\n"
       "Dialogue: 0,0:00:01,0:00:01,never on\r\n"
       "Comment: 0,0:00:00.00,0:00:09.00,a note\r\n"
       "dialogue:0,0:00:00.10,0:00:00.20,early\r\n",
       {{100, 200, "early"}, {3723500, 3724250, "late"}}},
      {"overrides, drawings, breaks and hard spaces",
       "[Script Info]\n[Events]\nFormat: Start, End, Text\n"
       "Dialogue: 0:00:01.00,0:00:02.00,{\\pos(10,10)\\p2}m 0 0 l 9 9{\\p0\\b1}A\\hB{unclosed\n"
       "Dialogue: 0:00:03.00,0:00:04.00,  one \\N\\N\\n two\\\\x\n"
       "Dialogue: 0:00:05.00,0:00:06.00,{\\p1}m 0 0 l 1 1\n",
       {{1000, 2000, "A B{unclosed"}, {3000, 4000, "one\ntwo\\\\x"}}},
      {"a bad line is skipped, the others are kept; later sections are not events",
       "[Script Info]\n[Events]\nFormat: Start, End, Text\n"
       "Dialogue: 0:00:01.00,0:00:61.00,bad\n"
       "Dialogue: 0:00:02.00\n"
       "Dialogue: 0:00:03.00,0:00:04.00,good\n"
       "[Fonts]\nDialogue: 0:00:05.00,0:00:06.00,not an event\n",
       {{3000, 4000, "good"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const dshow::SsaScript script = ParseSubStation(c.script);
    EXPECT_EQ(describe(script.cues), describe(c.cues));
    // A bad line among good ones, such as the one with 61 seconds, is no error for the script as a
    // whole.
    EXPECT_TRUE(script.error.isEmpty()) << script.error.toStdString();
  }
}

TEST(SsaCues, ScriptsWithNothingToShowSayWhy) {
  const QString format = "Format: Start, End, Text\n";
  const struct {
    QString script;
    QString error;
  } cases[] = {
      {"[Script Info]\nTitle: x\n", "it has no [Events] section"},
      {"[Script Info]\n[Events]\n", "its [Events] section has no Format line"},
      {"[Script Info]\n[Events]\n" + format, "it has no Dialogue line to show"},
      {"[Script Info]\n[Events]\nFormat: Start, Text\nDialogue: 0:00:01.00,a\n",
       "line 3 has a Format line without Start, End and Text"},
      {"[Script Info]\n[Events]\nDialogue: 0:00:01.00,0:00:02.00,a\n" + format,
       "line 3 has a Dialogue line before a Format line naming Start, End and Text"},
      {"[Script Info]\n[Events]\n" + format + "Dialogue: 0:00:01.00,a\n",
       "line 4 has a Dialogue line with fewer fields than its Format line"},
      {"[Script Info]\n[Events]\n" + format + "Dialogue: 0:00:02.00,0:00:01.00,a\n",
       "line 4 has a Dialogue line whose start or end time cannot be read"},
      {"[Script Info]\n[Events]\n" + format + "Dialogue: -0:00:01.00,0:00:02.00,a\n",
       "line 4 has a Dialogue line whose start or end time cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script.toStdString());
    const dshow::SsaScript script = ParseSubStation(c.script);
    EXPECT_TRUE(script.cues.empty());
    EXPECT_EQ(script.error, c.error);
  }
}

// Each start and end cuts the timeline, and a piece lists the texts on at that moment. 3000-4000
// and 4000-5000 both read "first" and touch, so they become one entry; 1000-2000 is kept apart by
// the piece between. The gap up to 7200000 ms, two hours, gets no entry.
TEST(SsaCues, OverlappingTextsAreShownTogether) {
  const std::vector<SsaCue> cues = {{1000, 4000, "first"},
                                    {2000, 3000, "second\nline"},
                                    {4000, 5000, "first"},
                                    {7200000, 7201001, "late"}};
  EXPECT_EQ(SubRipOf(cues),
            "1\r\n00:00:01,000 --> 00:00:02,000\r\nfirst\r\n\r\n"
            "2\r\n00:00:02,000 --> 00:00:03,000\r\nfirst\r\nsecond\r\nline\r\n\r\n"
            "3\r\n00:00:03,000 --> 00:00:05,000\r\nfirst\r\n\r\n"
            "4\r\n02:00:00,000 --> 02:00:01,001\r\nlate\r\n\r\n");
}

// The last script has no byte order mark and is not valid UTF-8, as \xe9 stands before a space, so
// it is read as Windows-1252: \x93, \x80 and \x94 are the quotes and the euro sign. \x81 and \x9d
// have no character there and become question marks.
TEST(SsaCues, EncodingsOfAScript) {
  const QString script = QString::fromUtf8(
      "[Script Info]\n[Events]\nFormat: Start, End, Text\n"
      "Dialogue: 0:00:01.00,0:00:02.00,Café “€”\n");
  const struct {
    QByteArray bytes;
    const char* text;
  } cases[] = {
      {"\xef\xbb\xbf" + script.toUtf8(), "Café “€”"},
      {utf16(script, true), "Café “€”"},
      {"[Script Info]\n[Events]\nFormat: Start, End, Text\n"
       "Dialogue: 0:00:01.00,0:00:02.00,Caf\xe9 \x93\x80\x94 \x81\x9d\xff\n",
       "Café “€” ??ÿ"},
  };
  for (const auto& c : cases) {
    const dshow::SsaScript read = ParseSubStation(dshow::SubtitleText(c.bytes));
    EXPECT_EQ(describe(read.cues), describe({{1000, 2000, QString::fromUtf8(c.text)}}))
        << c.bytes.toHex().data();
  }
}

}  // namespace
