/*
 * Turns SubStation scripts into SubRip bytes in two steps. ParseSubStation reads the events line
 * by line into cues, taking times from time_ms and visible text from shown_text, and sorts them by
 * start. SubRipOf sweeps over the cues and writes entries that do not overlap; it relies on that
 * sorting, so cues from elsewhere must be ordered by start_ms first.
 */
#include "platform/dshow/ssa_cues.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>

namespace dshow {
namespace {

// The head as text, enough to see its first line.
QString head_text(const QByteArray& head) {
  // The cut is at an even count, so it does not split a UTF-16 unit. Without a byte order mark the
  // bytes are read as UTF-8.
  const QByteArray part = head.left(512);
  if (part.startsWith("\xff\xfe")) return QStringDecoder(QStringDecoder::Utf16LE)(part.mid(2));
  if (part.startsWith("\xfe\xff")) return QStringDecoder(QStringDecoder::Utf16BE)(part.mid(2));
  return QString::fromUtf8(part.startsWith("\xef\xbb\xbf") ? part.mid(3) : part);
}

// "H:MM:SS.cc"; the fraction is read as decimals of a second. -1 when unreadable.
qint64 time_ms(QStringView field) {
  field = field.trimmed();
  qint64 parts[3] = {0, 0, 0};
  qsizetype i = 0;
  for (int p = 0; p < 3; ++p) {
    const qsizetype from = i;
    // Hours take one to six digits, minutes and seconds one or two. A third digit in the minutes
    // is left unread and then fails the colon check below.
    while (i < field.size() && field[i].isDigit() && i - from < (p == 0 ? 6 : 2))
      parts[p] = parts[p] * 10 + field[i++].digitValue();
    if (i == from) return -1;
    if (p < 2 && (i == field.size() || field[i++] != ':')) return -1;
  }
  if (parts[1] > 59 || parts[2] > 59) return -1;
  qint64 ms = 0;
  if (i < field.size()) {
    if (field[i] != '.' && field[i] != ':') return -1;
    const qsizetype from = ++i;
    // The first decimal counts 100 ms, the next 10, then 1, so .5 gives 500 and .25 gives 250.
    // From the fourth digit on scale is 0: up to nine digits are accepted, but the later ones add
    // nothing.
    for (qint64 scale = 100; i < field.size() && field[i].isDigit() && i - from < 9;
         ++i, scale /= 10)
      ms += field[i].digitValue() * scale;
    if (i == from || i != field.size()) return -1;
  }
  // For example 0:01:02.50 gives 62500.
  return ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000 + ms;
}

// The Text field as it shows: override blocks and drawings dropped, \N and
// \n a line break, \h a space; blank lines dropped.
QString shown_text(const QString& text) {
  // A digit must follow \p, so a tag such as \pos does not change the mode.
  static const QRegularExpression drawing_mode(QStringLiteral(R"(\\p(\d+))"));
  QString out;
  out.reserve(text.size());
  bool drawing = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == '{') {
      const qsizetype close = text.indexOf('}', i + 1);
      // A brace that is never closed falls through and is kept as text.
      if (close >= 0) {
        const QString block = text.mid(i + 1, close - i - 1);
        // The last \p number in a block decides. A nonzero one starts a drawing, and what follows
        // is dropped until a later block sets zero.
        for (auto it = drawing_mode.globalMatch(block); it.hasNext();)
          drawing = it.next().captured(1).toLongLong() != 0;
        i = close;
        continue;
      }
    }
    if (drawing) continue;
    if (c == '\\' && i + 1 < text.size()) {
      const QChar n = text[i + 1];
      if (n == 'N' || n == 'n' || n == 'h') {
        out += n == 'h' ? QChar(' ') : QChar('\n');
        ++i;
        continue;
      }
    }
    // Other control characters would end a line of the SubRip form.
    out += c.unicode() < 0x20 ? QChar(' ') : c;
  }
  QStringList lines;
  for (const QString& line : out.split('\n'))
    if (const QString t = line.trimmed(); !t.isEmpty()) lines << t;
  return lines.join('\n');
}

// More texts at once than a picture holds are not shown.
constexpr size_t kMostLines = 16;

QString srt_time(qint64 ms) {
  // For example 3723004 gives 01:02:03,004.
  return QString("%1:%2:%3,%4")
      .arg(ms / 3600000, 2, 10, QChar('0'))
      .arg(ms / 60000 % 60, 2, 10, QChar('0'))
      .arg(ms / 1000 % 60, 2, 10, QChar('0'))
      .arg(ms % 1000, 3, 10, QChar('0'));
}

}  // namespace

bool IsSubStation(const QByteArray& head) {
  const QString text = head_text(head);
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  return QStringView(text).mid(i).startsWith(QLatin1String("[Script Info]"), Qt::CaseInsensitive);
}

SsaScript ParseSubStation(const QString& script) {
  SsaScript result;
  QString first_fault;
  auto fault = [&](qsizetype line, const QString& what) {
    // Later faults are ignored, and the index, which starts at 0, is reported counting from 1.
    if (first_fault.isEmpty()) first_fault = QString("line %1 %2").arg(line + 1).arg(what);
  };
  bool in_events = false, had_events = false, had_format = false;
  QStringList fields;
  qsizetype start_at = -1, end_at = -1, text_at = -1;
  const QStringList lines = script.split('\n');
  for (qsizetype n = 0; n < lines.size(); ++n) {
    // Trimming also removes the carriage return that a CRLF script leaves at the end of each
    // piece.
    const QString line = lines[n].trimmed();
    if (line.startsWith('[') && line.endsWith(']')) {
      in_events =
          line.mid(1, line.size() - 2).trimmed().compare("events", Qt::CaseInsensitive) == 0;
      had_events |= in_events;
      continue;
    }
    if (!in_events) continue;
    const qsizetype colon = line.indexOf(':');
    if (colon < 0) continue;
    const QString key = line.left(colon).trimmed().toLower();
    const QString value = line.mid(colon + 1);
    if (key == "format") {
      had_format = true;
      fields.clear();
      for (const QString& f : value.split(',')) fields << f.trimmed().toLower();
      start_at = fields.indexOf("start");
      end_at = fields.indexOf("end");
      text_at = fields.indexOf("text");
      if (start_at < 0 || end_at < 0 || text_at < 0) {
        fault(n, "has a Format line without Start, End and Text");
        // With the list empty, the Dialogue lines that follow are skipped until a complete Format
        // line comes.
        fields.clear();
      }
      continue;
    }
    if (key != "dialogue") continue;
    if (fields.isEmpty()) {
      fault(n, "has a Dialogue line before a Format line naming Start, End and Text");
      continue;
    }
    // Fields in the Format line's order; the text takes the commas it holds.
    const QStringList parts = value.split(',');
    // With the fields Start, End, Text and a value holding two times and then "Hi, you", there are
    // four parts and extra is 1, so the text is joined from parts 2 and 3. Fields named after Text
    // are found extra places further on.
    const qsizetype extra = parts.size() - fields.size();
    if (extra < 0) {
      fault(n, "has a Dialogue line with fewer fields than its Format line");
      continue;
    }
    auto field = [&](qsizetype k) {
      if (k < text_at) return parts[k];
      if (k > text_at) return parts[k + extra];
      return parts.mid(text_at, extra + 1).join(',');
    };
    const qint64 start = time_ms(field(start_at));
    const qint64 end = time_ms(field(end_at));
    if (start < 0 || end < start) {
      fault(n, "has a Dialogue line whose start or end time cannot be read");
      continue;
    }
    QString text = shown_text(field(text_at));
    // A cue of zero length or without visible text is dropped without counting as a fault.
    if (end > start && !text.isEmpty()) result.cues.push_back({start, end, std::move(text)});
  }
  // The sort is stable, so cues with the same start keep their script order, which SubRipOf also
  // uses for the order of their lines.
  std::stable_sort(result.cues.begin(), result.cues.end(),
                   [](const SsaCue& a, const SsaCue& b) { return a.start_ms < b.start_ms; });
  if (!result.cues.empty()) return result;
  if (!had_events)
    result.error = "it has no [Events] section";
  else if (!first_fault.isEmpty())
    result.error = first_fault;
  else if (!had_format)
    result.error = "its [Events] section has no Format line";
  else
    result.error = "it has no Dialogue line to show";
  return result;
}

QByteArray SubRipOf(const std::vector<SsaCue>& cues) {
  std::vector<qint64> times;
  times.reserve(cues.size() * 2);
  for (const SsaCue& c : cues) times.insert(times.end(), {c.start_ms, c.end_ms});
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());

  // A sweep over the times: between two of them the same cues are shown.
  std::vector<SsaCue> shown;
  // Pointers into cues, held in the order in which the cues start.
  std::vector<const SsaCue*> active;
  auto next = cues.begin();
  for (size_t k = 0; k + 1 < times.size(); ++k) {
    const qint64 from = times[k], to = times[k + 1];
    // An end time is exclusive: a cue ending at from is removed before those starting there are
    // added. With A from 0 to 3000 and B from 1000 to 2000 the sweep yields A, then A with B, then
    // A again.
    std::erase_if(active, [from](const SsaCue* c) { return c->end_ms <= from; });
    for (; next != cues.end() && next->start_ms <= from; ++next)
      if (next->end_ms > from) active.push_back(&*next);
    if (active.empty()) continue;
    QStringList texts;
    for (size_t i = 0; i < std::min(active.size(), kMostLines); ++i) texts << active[i]->text;
    QString text = texts.join('\n');
    // Adjoining intervals with the same text become one longer entry, as when a cue is followed at
    // once by an equal one.
    if (!shown.empty() && shown.back().end_ms == from && shown.back().text == text)
      shown.back().end_ms = to;
    else
      shown.push_back({from, to, std::move(text)});
  }

  QByteArray out;
  int index = 0;
  for (const SsaCue& c : shown)
    out += QString("%1\r\n%2 --> %3\r\n%4\r\n\r\n")
               .arg(++index)
               .arg(srt_time(c.start_ms), srt_time(c.end_ms), QString(c.text).replace('\n', "\r\n"))
               .toUtf8();
  return out;
}

}  // namespace dshow
