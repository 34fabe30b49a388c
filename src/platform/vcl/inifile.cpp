/*
 * Reads and edits INI files as plain lines of text, with nothing cached between calls. A read
 * loads the file into an IniText and asks it for a value or for names; a write loads it, changes
 * the lines and hands them to save, which replaces the file. Untouched lines stay in the list as
 * they were, so comments, blank lines and odd entries survive a write. The load status travels
 * with the lines, because an unreadable file and an empty one look alike to a read but must differ
 * for a write.
 */
#include "platform/vcl/inifile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/vcl/regular_file.h"

namespace vcl {
namespace {

// Windows-1252 bytes 0x80..0x9F; the five it leaves undefined stay as the
// control characters of the same value, as the system's conversion does.
constexpr char16_t cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// One parsed "key=value" line, both parts trimmed and the value without its enclosing quotes.
struct KeyLine {
  QString key;
  QString value;
};

// The file as lines, looked up the way the profile functions do: the first
// section of a name and the first key of a name in it count.
class IniText {
 public:
  // On a failed read the lines stay empty, so lookups find nothing, while the kept status lets
  // save refuse to write.
  static IniText Load(const QString& file_name, qint64 max_size) {
    IniText t;
    const RegularFileRead read = ReadRegularFile(file_name, max_size);
    t.status_ = read.status;
    if (!read.Ok()) return t;
    QString text = TIniFile::DecodeText(read.data);
    // CR LF has to go first; replacing lone CRs before it would turn each CR LF into two line ends
    // and add an empty line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace('\r', '\n');
    t.lines_ = text.split('\n');
    // Text that ends in a line end splits into one extra empty piece: "a=1\n" gives "a=1" and "".
    // Dropping it stops the file from growing by a blank line on each write.
    if (!t.lines_.isEmpty() && t.lines_.back().isEmpty()) t.lines_.removeLast();
    return t;
  }

  // Missing or read whole: a write may replace it.
  bool Replaceable() const {
    return status_ == RegularFileStatus::Ok || status_ == RegularFileStatus::Missing;
  }

  QByteArray Serialize() const {
    QString out;
    for (const QString& l : lines_) out += l + QLatin1String("\r\n");
    return out.toUtf8();
  }

  // No value means that the section or key is missing; a key with nothing after "=" gives an empty
  // string instead, so the caller's default is not used for it.
  std::optional<QString> Value(const QString& section, const QString& ident) const {
    const auto range = section_range(section);
    if (!range) return std::nullopt;
    for (int i = range->first; i < range->second; ++i) {
      const auto kv = key_line(lines_[i]);
      if (kv && same(kv->key, ident)) return kv->value;
    }
    return std::nullopt;
  }

  // A repeated section is listed once, in the spelling of its first header.
  QStringList Sections() const {
    QStringList names;
    for (const QString& l : lines_) {
      const auto name = header(l);
      if (name && !names.contains(*name, Qt::CaseInsensitive)) names << *name;
    }
    return names;
  }

  QStringList Keys(const QString& section) const {
    QStringList keys;
    const auto range = section_range(section);
    if (!range) return keys;
    for (int i = range->first; i < range->second; ++i) {
      const auto kv = key_line(lines_[i]);
      if (kv && !keys.contains(kv->key, Qt::CaseInsensitive)) keys << kv->key;
    }
    return keys;
  }

  bool HasSection(const QString& section) const { return section_range(section).has_value(); }

  // Changes the first matching key in place, or adds the key to the section, or appends a new
  // section at the end of the file.
  void Set(const QString& section, const QString& ident, const QString& value) {
    const auto range = section_range(section);
    if (!range) {
      lines_ << QLatin1Char('[') + section + QLatin1Char(']') << ident + QLatin1Char('=') + value;
      return;
    }
    int last_content = range->first - 1;  // the header
    for (int i = range->first; i < range->second; ++i) {
      const auto kv = key_line(lines_[i]);
      if (kv && same(kv->key, ident)) {
        // The key keeps the file's spelling, but spaces around "=" and quotes around the old value
        // are not kept.
        lines_[i] = kv->key + QLatin1Char('=') + value;
        return;
      }
      if (!lines_[i].trimmed().isEmpty()) last_content = i;
    }
    lines_.insert(last_content + 1, ident + QLatin1Char('=') + value);
  }

  // Takes out the first match only; a later line with the same key then becomes the one that Value
  // finds.
  void Remove(const QString& section, const QString& ident) {
    const auto range = section_range(section);
    if (!range) return;
    for (int i = range->first; i < range->second; ++i) {
      const auto kv = key_line(lines_[i]);
      if (kv && same(kv->key, ident)) {
        lines_.removeAt(i);
        return;
      }
    }
  }

  void RemoveSection(const QString& section) {
    const auto range = section_range(section);
    if (!range) return;
    // The body starts one line after the header, so first - 1 removes the header too. Comments and
    // blank lines up to the next header go with it.
    lines_.erase(lines_.begin() + (range->first - 1), lines_.begin() + range->second);
  }

 private:
  static bool same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
  }

  // The section name if the line is a header. Text after "]" is ignored, and without a "]" the
  // rest of the line is the name: "[ Main ] x" and "[Main" both give "Main".
  static std::optional<QString> header(const QString& line) {
    const QString t = line.trimmed();
    if (!t.startsWith('[')) return std::nullopt;
    const qsizetype end = t.indexOf(']');
    return t.mid(1, end < 0 ? -1 : end - 1).trimmed();
  }

  static std::optional<KeyLine> key_line(const QString& line) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(';') || t.startsWith('[')) return std::nullopt;
    const qsizetype eq = t.indexOf('=');
    // Rejects lines without "=" as well as lines with an empty key. Only the first "=" splits, so
    // "a=b=c" has the value "b=c".
    if (eq <= 0) return std::nullopt;
    KeyLine kv{t.left(eq).trimmed(), t.mid(eq + 1).trimmed()};
    // One pair of enclosing quotes is not part of the value.
    if (kv.value.size() >= 2 && (kv.value.front() == '"' || kv.value.front() == '\'') &&
        kv.value.back() == kv.value.front())
      kv.value = kv.value.mid(1, kv.value.size() - 2);
    return kv;
  }

  // The lines of a section's body, [first, second), after its header.
  std::optional<std::pair<int, int>> section_range(const QString& section) const {
    const int n = static_cast<int>(lines_.size());
    for (int i = 0; i < n; ++i) {
      const auto name = header(lines_[i]);
      if (!name || !same(*name, section)) continue;
      // Any header ends the body, even one of the same name, so keys under a repeated section are
      // not seen. The range is empty when two headers follow each other.
      int end = i + 1;
      while (end < n && !header(lines_[end])) ++end;
      // The first index is at least 1, which Set and RemoveSection rely on when they step back to
      // the header.
      return std::make_pair(i + 1, end);
    }
    return std::nullopt;
  }

  QStringList lines_;
  RegularFileStatus status_ = RegularFileStatus::Missing;
};

// Gives no value for text that is not wholly a number or does not fit an int, so that ReadInteger
// can use its default. The sign comes before the prefix: "-$10" is -16.
std::optional<int> parse_integer(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool negative = false;
  if (t.startsWith('-') || t.startsWith('+')) {
    negative = t.startsWith('-');
    t.remove(0, 1);
  }
  int base = 10;
  if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    base = 16;
    t.remove(0, 2);
  } else if (t.startsWith('$')) {
    base = 16;
    t.remove(0, 1);
  }
  if (t.isEmpty()) return std::nullopt;
  // Every character is checked because toLongLong is more lenient: after the first sign is cut
  // from "--5" it would still accept "-5". The limit of 128 keeps out digits of other scripts,
  // which isDigit accepts.
  for (QChar c : t) {
    const bool digit = base == 10 ? c.isDigit() && c.unicode() < 128
                                  : QStringLiteral("0123456789abcdefABCDEF").contains(c);
    if (!digit) return std::nullopt;
  }
  bool ok = false;
  const qlonglong v = t.toLongLong(&ok, base);
  if (!ok) return std::nullopt;
  const qlonglong signed_v = negative ? -v : v;
  // Unsigned hexadecimal up to 32 bits is taken as a bit pattern: "0xFFFFFFFF" gives -1. With a
  // minus sign the number must pass the range check below, so "-0xFFFFFFFF" is refused.
  if (base == 16 && !negative && v <= 0xFFFFFFFFLL)
    return static_cast<int>(static_cast<uint32_t>(v));
  if (signed_v < INT32_MIN || signed_v > INT32_MAX) return std::nullopt;
  return static_cast<int>(signed_v);
}

// A line break inside a name or value would start a new line in the file, to be read back as
// another key or header. Each CR and LF becomes a space, so CR LF leaves two.
QString single_line(QString s) {
  s.replace('\r', ' ');
  s.replace('\n', ' ');
  return s;
}

void save(const QString& file_name, const IniText& text) {
  // A file that could not be read whole is not overwritten with what was read.
  if (!text.Replaceable())
    throw EIniFileException(("Unable to write to " + file_name).toStdString());
  QSaveFile f(file_name);
  const QByteArray bytes = text.Serialize();
  // Commit runs only after all bytes were written, and only commit puts the new file in place.
  // When a step fails, the exception leaves the old file as it was.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
    throw EIniFileException(("Unable to write to " + file_name).toStdString());
}

}  // namespace

TIniFile::TIniFile(const QString& file_name, qint64 max_size)
    : file_name_(file_name), max_size_(max_size) {}

QString TIniFile::DecodeText(const QByteArray& bytes) {
  QByteArray body = bytes;
  // Left in, the mark would turn into three letters in the Windows-1252 pass and hide a "[" at the
  // start of the first line.
  if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(body);
  // A single invalid sequence sends the whole text through Windows-1252; the two encodings are not
  // mixed within a file.
  if (!utf8.hasError()) return text;
  text.clear();
  text.reserve(body.size());
  for (char ch : body) {
    const auto b = static_cast<unsigned char>(ch);
    // Byte 0x80 takes entry 0, the euro sign U+20AC; bytes outside the table's range equal their
    // code point, so 0xE9 becomes U+00E9.
    text += (b >= 0x80 && b <= 0x9F) ? QChar(cp1252_high[b - 0x80]) : QChar(b);
  }
  return text;
}

QString TIniFile::ReadString(const QString& section, const QString& ident,
                             const QString& default_value) const {
  return IniText::Load(file_name_, max_size_).Value(section, ident).value_or(default_value);
}

int TIniFile::ReadInteger(const QString& section, const QString& ident, int default_value) const {
  const auto text = IniText::Load(file_name_, max_size_).Value(section, ident);
  if (!text) return default_value;
  return parse_integer(*text).value_or(default_value);
}

// The default passes through as 1 or 0, so a word such as "yes" gives the default, while "-1" is
// true.
bool TIniFile::ReadBool(const QString& section, const QString& ident, bool default_value) const {
  return ReadInteger(section, ident, default_value ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const QString& section) const {
  return IniText::Load(file_name_, max_size_).HasSection(section);
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const {
  return IniText::Load(file_name_, max_size_).Value(section, ident).has_value();
}

QStringList TIniFile::ReadSections() const {
  return IniText::Load(file_name_, max_size_).Sections();
}

QStringList TIniFile::ReadSection(const QString& section) const {
  return IniText::Load(file_name_, max_size_).Keys(section);
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
  IniText text = IniText::Load(file_name_, max_size_);
  text.Set(single_line(section), single_line(ident), single_line(value));
  save(file_name_, text);
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
  WriteString(section, ident, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
  WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Saves even when nothing matched, so a missing file is created empty; EraseSection does the same.
void TIniFile::DeleteKey(const QString& section, const QString& ident) {
  IniText text = IniText::Load(file_name_, max_size_);
  text.Remove(section, ident);
  save(file_name_, text);
}

void TIniFile::EraseSection(const QString& section) {
  IniText text = IniText::Load(file_name_, max_size_);
  text.RemoveSection(section);
  save(file_name_, text);
}

void TIniFile::UpdateFile() {
  // The check keeps a missing file from being created, since save accepts that state. The rewrite
  // also turns the text into UTF-8 with CR LF.
  if (QFile::exists(file_name_)) save(file_name_, IniText::Load(file_name_, max_size_));
}

}  // namespace vcl
