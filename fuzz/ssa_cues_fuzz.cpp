// SubStation scripts: any bytes read without harm; the cues read are in
// order with texts to show, or the script says why there are none; their
// SubRip form has disjoint times in order and shows every cue's text at
// its start.

#include <QStringList>

#include "fuzz_support.h"
#include "platform/dshow/ssa_cues.h"
#include "platform/dshow/subtitle_filter.h"

using dshow::SsaCue;

namespace {

// Turns a SubRip time into milliseconds: "01:02:03,456" is 3723 seconds and 456 ms, so 3723456.
// The part after the comma must have three characters, since "5" would otherwise pass for 5 ms.
qint64 srt_ms(const QString& time) {
  const QStringList hms = time.split(QLatin1Char(':'));
  FUZZ_CHECK(hms.size() == 3, time);
  const QStringList sm = hms[2].split(QLatin1Char(','));
  FUZZ_CHECK(sm.size() == 2 && sm[1].size() == 3, time);
  return ((hms[0].toLongLong() * 60 + hms[1].toLongLong()) * 60 + sm[0].toLongLong()) * 1000 +
         sm[1].toLongLong();
}

std::vector<SsaCue> read_srt(const QByteArray& srt) {
  std::vector<SsaCue> cues;
  const QString text = QString::fromUtf8(srt);
  if (text.isEmpty()) return cues;
  FUZZ_CHECK(text.endsWith(QLatin1String("\r\n\r\n")));
  // The final separator is cut off first; otherwise the split would end with an empty block that
  // fails the line count.
  const QStringList blocks = text.chopped(4).split(QLatin1String("\r\n\r\n"));
  for (qsizetype b = 0; b < blocks.size(); ++b) {
    const QStringList lines = blocks[b].split(QLatin1String("\r\n"));
    FUZZ_CHECK(lines.size() >= 3 && lines[0] == QString::number(b + 1), blocks[b]);
    const QStringList times = lines[1].split(QLatin1String(" --> "));
    FUZZ_CHECK(times.size() == 2, lines[1]);
    // A blank line inside the text would end the cue early for a SubRip reader.
    for (qsizetype l = 2; l < lines.size(); ++l)
      FUZZ_CHECK(!lines[l].trimmed().isEmpty(), blocks[b]);
    cues.push_back({srt_ms(times[0]), srt_ms(times[1]), lines.mid(2).join(QLatin1Char('\n'))});
  }
  return cues;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = zolfuzz::Bytes(data, size);
  (void)dshow::IsSubStation(bytes);
  const dshow::SsaScript script = dshow::ParseSubStation(dshow::SubtitleText(bytes));
  // Exactly one of the two must be there: cues, or a reason for having none.
  FUZZ_CHECK(script.cues.empty() != script.error.isEmpty(), script.error);
  for (size_t i = 0; i < script.cues.size(); ++i) {
    const SsaCue& c = script.cues[i];
    FUZZ_CHECK(c.start_ms >= 0 && c.start_ms < c.end_ms && !c.text.isEmpty(), c.text);
    FUZZ_CHECK(!c.text.contains(QLatin1String("\n\n")) && c.text == c.text.trimmed(), c.text);
    // Cues of the script may overlap or start together; only their order is required here.
    FUZZ_CHECK(i == 0 || script.cues[i - 1].start_ms <= c.start_ms);
  }

  const std::vector<SsaCue> shown = read_srt(dshow::SubRipOf(script.cues));
  for (size_t i = 0; i < shown.size(); ++i) {
    FUZZ_CHECK(shown[i].start_ms < shown[i].end_ms, shown[i].text);
    // Shown cues may touch but not overlap, so at most one covers a given moment.
    FUZZ_CHECK(i == 0 || shown[i - 1].end_ms <= shown[i].start_ms, shown[i].text);
  }
  // Each cue is compared with all the others, so the limit of 200 keeps large scripts from slowing
  // the run.
  for (size_t i = 0; i < script.cues.size() && i < 200; ++i) {
    const SsaCue& c = script.cues[i];
    size_t at_once = 0;
    // Counts the cues on screen when c starts, c included; an end time is exclusive. With cues at
    // 0-2000 and 1000-3000 ms, the second one counts 2. Moments with more than 16 are not checked.
    for (const SsaCue& o : script.cues)
      at_once += o.start_ms <= c.start_ms && c.start_ms < o.end_ms;
    if (at_once > 16) continue;
    bool found = false;
    // Looks for containment, not equality, because cues that overlap in the script share one shown
    // cue.
    for (const SsaCue& s : shown)
      if (s.start_ms <= c.start_ms && c.start_ms < s.end_ms) found = s.text.contains(c.text);
    FUZZ_CHECK(found, c.text);
  }
  return 0;
}
