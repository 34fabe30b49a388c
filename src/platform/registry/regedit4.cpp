/*
 * Turns REGEDIT4 text into keys and values and back. Reading goes from bytes through decode_text
 * to parse_text, which walks trimmed lines and calls back in the order of the text. It has two
 * modes: one builds the values at once, the other checks them and hands out ranges of the text,
 * which ParseRegValueText and LookUpRegValueText read later. Writing goes through write_keys and
 * WriteRegValueLine in a hive or an export style, and data that a quoted string or a dword cannot
 * carry is written as hex bytes.
 */
#include "platform/registry/regedit4.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace registry {
namespace {

constexpr char kLineEnd[] = "\r\n";

// Windows-1252 in 0x80..0x9F; the rest of the upper half matches Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Gives one character per byte and cannot fail, which makes it fit as the last resort of
// decode_text.
QString decode_cp1252(const QByteArray& bytes) {
  QString text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    text += (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
  }
  return text;
}

// Tries the encodings from the surest sign to the weakest: a UTF-16 byte order mark, then UTF-8
// with or without its mark, then Windows-1252 for bytes that are not valid UTF-8. The order
// matters because the last one accepts anything.
QString decode_text(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    auto decoder = QStringDecoder(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
    return decoder(bytes);
  }
  QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
  auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(body);
  if (!decoder.hasError()) return text;
  return decode_cp1252(body);
}

// Tells whether string data survives as a quoted string. A NUL or a line end inside would break
// the line format, and bytes that are not UTF-8 would be read back as something else.
bool is_plain_text(const QByteArray& text) {
  for (char c : text)
    if (c == '\0' || c == '\r' || c == '\n') return false;
  auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = decoder(text);  // decoding happens on conversion
  return !decoder.hasError();
}

// Puts a backslash before each backslash and quote, so C:\a is written as "C:\\a"; read_quoted
// undoes it. Working byte by byte does not harm UTF-8, whose multi-byte characters use bytes from
// 0x80 up.
QByteArray quote(const QByteArray& text) {
  QByteArray out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

QByteArray hex_byte(unsigned char byte, bool upper) {
  QByteArray digits = QByteArray::number(byte, 16).rightJustified(2, '0');
  return upper ? digits.toUpper() : digits;
}

// The prefix is the line so far, name included, so that a hive line's width counts it. A wrapped
// line ends in a backslash, which parse_value takes as the sign to join the next one.
QByteArray hex_list(const QByteArray& prefix, const QByteArray& data, RegTextStyle style) {
  QByteArray out = prefix;
  const bool hive = style == RegTextStyle::Hive;
  qsizetype line_start = 0;
  for (qsizetype i = 0; i < data.size(); ++i) {
    if (i > 0) {
      out += ',';
      // The registry editor's own widths: 26 bytes on the first line, 25 on
      // each further one, no indentation.
      const bool wrap = hive ? out.size() - line_start > 76 : (i - 1) > 0 && (i - 1) % 25 == 0;
      // For an export, i = 26 is the first index where (i - 1) % 25 is 0, so bytes 0 to 25 fill
      // the first line and the next break comes at i = 51. A hive line breaks once it has passed
      // 76 characters, after the comma.
      if (wrap) {
        out += "\\";
        out += kLineEnd;
        // Noted before the indentation is added, so the two spaces count towards the next line's
        // width.
        line_start = out.size();
        if (hive) out += "  ";
      }
    }
    out += hex_byte(static_cast<unsigned char>(data[i]), !hive);
  }
  return out;
}

// Every key in the order regedit writes them: a key, then its subkeys by name.
void write_keys(QByteArray& out, const QString& path, const RegKey& top, bool skip_empty_top,
                RegTextStyle style) {
  // An explicit stack instead of recursion, so deep trees do not use up the call stack.
  std::vector<std::pair<const RegKey*, QString>> todo{{&top, path}};
  while (!todo.empty()) {
    // Moved out before pop_back() destroys the entry; the pushes below may also reallocate the
    // vector.
    auto [key, key_path] = std::move(todo.back());
    todo.pop_back();
    // Just the top key may be left out. A subkey without values still gets its bracket line, or it
    // would be lost when the text is read back.
    if (!(skip_empty_top && key == &top && key->Values().empty())) {
      // A hive ends each block with an empty line, an export starts it with one.
      if (style == RegTextStyle::Export) out += kLineEnd;
      out += '[';
      out += key_path.toUtf8();
      out += ']';
      out += kLineEnd;
      for (const RegValue& value : key->Values()) {
        out += WriteRegValueLine(value, style);
        out += kLineEnd;
      }
      if (style == RegTextStyle::Hive) out += kLineEnd;
    }
    const std::vector<const RegKey*> subkeys = key->Subkeys();
    // Pushed in reverse, so the first subkey is popped next and its whole subtree is written
    // before its sibling.
    for (auto it = subkeys.rbegin(); it != subkeys.rend(); ++it)
      todo.emplace_back(*it, key_path + QLatin1Char('\\') + (*it)->Name());
  }
}

// Where the first '"' or '\\' at or after `from` is; the size when none is.
qsizetype quote_or_backslash(QStringView text, qsizetype from) {
  const char16_t* chars = text.utf16();
  const qsizetype n = text.size();
  while (from < n && chars[from] != u'"' && chars[from] != u'\\') ++from;
  return from;
}

// Reads a quoted string starting at text[pos] == '"'; leaves pos after it.
// With `out` null the string is only checked.
bool read_quoted(QStringView text, qsizetype& pos, QString* out) {
  // Most strings have nothing escaped: taken in one piece.
  const qsizetype close = quote_or_backslash(text, pos + 1);
  if (close < text.size() && text[close] == QLatin1Char('"')) {
    if (out) *out = text.mid(pos + 1, close - pos - 1).toString();
    pos = close + 1;
    return true;
  }
  // Starts over from the opening quote, since a backslash came first or no closing quote was
  // found.
  if (out) out->clear();
  for (++pos; pos < text.size(); ++pos) {
    const QChar c = text[pos];
    if (c == QLatin1Char('"')) {
      ++pos;
      return true;
    }
    // A backslash escapes just a backslash or a quote. Before any other character it stands for
    // itself, so a\b stays a\b.
    if (c == QLatin1Char('\\') && pos + 1 < text.size()) {
      const QChar next = text[pos + 1];
      if (next == QLatin1Char('\\') || next == QLatin1Char('"')) {
        if (out) *out += next;
        ++pos;
        continue;
      }
    }
    if (out) *out += c;
  }
  return false;
}

void skip_spaces(QStringView text, qsizetype& pos) {
  while (pos < text.size() && (text[pos] == QLatin1Char(' ') || text[pos] == QLatin1Char('\t')))
    ++pos;
}

// The UTF-8 bytes of `text` with a NUL after them, in one allocation when
// the text is ASCII.
QByteArray utf8_with_nul(QStringView text) {
  const qsizetype n = text.size();
  const char16_t* from = text.utf16();
  QByteArray out(n + 1, Qt::Uninitialized);
  char* to = out.data();
  for (qsizetype i = 0; i < n; ++i) {
    // This character needs more than one byte in UTF-8 and the buffer has one per character, so
    // the partly filled copy is dropped and the whole text converted.
    if (from[i] >= 0x80) return text.toUtf8() + QByteArray(1, '\0');
    to[i] = static_cast<char>(from[i]);
  }
  to[n] = '\0';
  return out;
}

// Comma-separated hex bytes; spaces and tabs anywhere are ignored. With
// `data` null the list is only checked.
bool parse_hex_bytes(QStringView list, QByteArray* data) {
  if (data) data->clear();
  char16_t item[2];
  qsizetype n = 0;
  bool any = false;
  // Ends one item of one or two digits: "a" gives 0x0A. An empty item fails to convert, so a
  // doubled, leading or trailing comma makes the list invalid.
  auto take_item = [&] {
    bool ok = false;
    const uint byte = QStringView(item, n).toUInt(&ok, 16);
    if (!ok || byte > 0xFF) return false;
    if (data) *data += static_cast<char>(byte);
    n = 0;
    return true;
  };
  for (const QChar ch : list) {
    const char16_t c = ch.unicode();
    if (c == u' ' || c == u'\t') continue;
    any = true;
    if (c == u',') {
      if (!take_item()) return false;
    } else if (n == 2) {
      // Refusing a third character also keeps writes within the two places of `item`.
      return false;
    } else {
      item[n++] = c;
    }
  }
  // The last item has no comma after it and is taken here. A list with nothing but blanks is valid
  // and gives empty data.
  return !any || take_item();
}

// Parses the data part of a value line (after '='); with `value` null it is
// only checked.
bool parse_data(QStringView text, RegFileValue* value, QString& why) {
  const QStringView data = text.trimmed();
  if (data == QLatin1String("-")) {
    if (value) value->remove = true;
    return true;
  }
  if (data.startsWith(QLatin1Char('"'))) {
    // Taken in one piece when nothing is escaped and only spaces follow.
    const qsizetype close = quote_or_backslash(data, 1);
    if (close < data.size() && data[close] == QLatin1Char('"')) {
      qsizetype pos = close + 1;
      skip_spaces(data, pos);
      if (pos == data.size()) {
        if (value) {
          value->type = REG_SZ;
          value->data = utf8_with_nul(data.mid(1, close - 1));
        }
        return true;
      }
    }
    // Reached for escaped strings and for malformed ones; the full reader tells them apart and
    // supplies the reason.
    qsizetype pos = 0;
    QString str;
    if (!read_quoted(data, pos, value ? &str : nullptr)) {
      why = QStringLiteral("unterminated string");
      return false;
    }
    skip_spaces(data, pos);
    if (pos != data.size()) {
      why = QStringLiteral("text after the string");
      return false;
    }
    if (value) {
      value->type = REG_SZ;
      value->data = utf8_with_nul(str);
    }
    return true;
  }
  if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
    const QStringView digits = data.mid(6);
    bool ok = false;
    const uint number = digits.toUInt(&ok, 16);
    // The conversion alone would accept a leading '+' or extra leading zeros, so sign and length
    // are checked separately.
    if (!ok || digits.isEmpty() || digits.size() > 8 || digits.startsWith(QLatin1Char('+')) ||
        digits.startsWith(QLatin1Char('-'))) {
      why = QStringLiteral("bad dword");
      return false;
    }
    if (value) {
      value->type = REG_DWORD;
      value->data.resize(4);
      // Stored low byte first whatever the machine's own order: dword:00000102 becomes the bytes
      // 02 01 00 00.
      for (int i = 0; i < 4; ++i) value->data[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    }
    return true;
  }
  if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
    qsizetype colon = data.indexOf(QLatin1Char(':'));
    if (colon < 0) {
      why = QStringLiteral("bad hex value");
      return false;
    }
    const QStringView kind = data.mid(3, colon - 3);
    DWORD type = REG_BINARY;
    if (!kind.isEmpty()) {
      // Stays false unless the kind is a hex number in parentheses, so "hex(b):" gives type 11
      // while "hexb:" is refused. A bare "hex:" keeps REG_BINARY.
      bool ok = false;
      type = kind.startsWith(QLatin1Char('(')) && kind.endsWith(QLatin1Char(')'))
                 ? kind.mid(1, kind.size() - 2).toUInt(&ok, 16)
                 : 0;
      if (!ok) {
        why = QStringLiteral("bad hex type");
        return false;
      }
    }
    // Set before the bytes are checked, so after a failure the value is half filled and must be
    // dropped, as the callers here do.
    if (value) value->type = type;
    if (!parse_hex_bytes(data.mid(colon + 1), value ? &value->data : nullptr)) {
      why = QStringLiteral("bad hex bytes");
      return false;
    }
    return true;
  }
  why = QStringLiteral("unknown value kind");
  return false;
}

// Reads the name of a value line and the '=' after it; `pos` is left after
// the '='. With `name` null the name is only checked.
bool parse_value_name(QStringView line, QString* name, qsizetype& pos, QString& why) {
  pos = 0;
  if (line.startsWith(QLatin1Char('@'))) {
    pos = 1;
    if (name) name->clear();
  } else if (!read_quoted(line, pos, name)) {
    why = QStringLiteral("unterminated value name");
    return false;
  }
  skip_spaces(line, pos);
  if (pos >= line.size() || line[pos] != QLatin1Char('=')) {
    why = QStringLiteral("'=' expected");
    return false;
  }
  ++pos;
  return true;
}

// The text's lines one at a time, split at '\n' and trimmed (which also
// drops the '\r' of a CR LF line end).
class Lines {
 public:
  explicit Lines(QStringView text) : text_(text) {}
  // At next_ == size one more line, an empty one, is still to come: "a\n" gives "a" and then "".
  // Next() steps past the end after the last line, which is why Position() caps its result.
  bool AtEnd() const { return next_ > text_.size(); }
  // Where the line after the current one starts.
  qsizetype Position() const { return std::min(next_, text_.size()); }
  // The line after the current one; its number is `Number()`.
  QStringView Next() {
    const qsizetype end = text_.indexOf(QLatin1Char('\n'), next_);
    const qsizetype stop = end < 0 ? text_.size() : end;
    const QStringView line = text_.mid(next_, stop - next_).trimmed();
    next_ = stop + 1;
    ++number_;
    return line;
  }
  int Number() const { return number_; }
  // How many lines follow before the next one starting with '['.
  qsizetype CountToNextKey() const {
    // Counts blank lines, comments and continued hex lines too, so the result can exceed the
    // number of values; it serves as a size to reserve.
    qsizetype count = 0;
    for (qsizetype at = next_; at < text_.size(); ++count) {
      while (at < text_.size() && (text_[at] == QLatin1Char(' ') || text_[at] == QLatin1Char('\t')))
        ++at;
      if (at < text_.size() && text_[at] == QLatin1Char('[')) break;
      const qsizetype end = text_.indexOf(QLatin1Char('\n'), at);
      if (end < 0) return count + 1;
      at = end + 1;
    }
    return count;
  }

 private:
  QStringView text_;
  qsizetype next_ = 0;
  int number_ = 0;
};

// One value whose first line is `line`; a hex list going on over more lines
// (each but the last ending in '\') takes them from `lines`. With `value`
// null it is only checked.
bool parse_value(QStringView line, Lines& lines, RegFileValue* value, QString& why) {
  qsizetype at = 0;
  if (!parse_value_name(line, value ? &value->name : nullptr, at, why)) return false;
  // Just a hex list may go on over further lines. A string that ends in a backslash is parsed as
  // the single line it is.
  if (line.endsWith(QLatin1Char('\\')) && !lines.AtEnd() &&
      line.mid(at).trimmed().startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
    QString joined = line.mid(at).toString();
    while (joined.endsWith(QLatin1Char('\\')) && !lines.AtEnd()) {
      // The backslash goes and the next line, already trimmed, takes its place: "hex:01,\" and "
      // 02" become "hex:01,02".
      joined.chop(1);
      joined += lines.Next();
    }
    return parse_data(joined, value, why);
  }
  return parse_data(line.mid(at), value, why);
}

// Whether a value line names `folded` (case-folded ASCII): 1 yes, 0 no, -1
// when only reading the name can tell (escapes, other than ASCII).
int names_value(QStringView line, QStringView folded) {
  if (line.startsWith(QLatin1Char('@'))) return folded.isEmpty() ? 1 : 0;
  // line[0] is the opening quote, so name character i is at line[i + 1]. With "run" as `folded`,
  // "Run" matches three letters and meets its closing quote at i = 3, giving 1; "Runs" has an 's'
  // there and gives 0.
  for (qsizetype i = 0;; ++i) {
    if (i + 1 >= line.size()) return -1;
    char16_t c = line[i + 1].unicode();
    if (c == u'\\' || c >= 0x80) return -1;
    if (i == folded.size()) return c == u'"' ? 1 : 0;
    if (c == u'"') return 0;
    if (c >= u'A' && c <= u'Z') c += u'a' - u'A';
    if (c != folded[i]) return 0;
  }
}

bool is_ascii(QStringView text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x80) return false;
  return true;
}

// Keys and values in the order of the text. With `on_value` null value lines
// are only checked and each key's lines below it go to `on_values` whole.
struct Sinks {
  // These refer to the caller's functions, which must live until parse_text returns. The callers
  // set one of `on_value` and `on_values`, and that choice selects the mode.
  const std::function<void(RegFileKey&)>& on_key;
  const std::function<void(RegFileValue&)>* on_value;
  const std::function<void(qsizetype begin, qsizetype end, qsizetype count)>* on_values;
};

bool parse_text(QStringView text, const Sinks& sinks, QString* error) {
  bool have_key = false, key_removed = false;
  Lines lines(text);
  auto fail = [&](int line, const QString& why) {
    if (error) *error = QStringLiteral("line %1: %2").arg(line).arg(why);
    return false;
  };
  const QStringView header = lines.Next();
  if (header != QLatin1String("REGEDIT4") &&
      header != QLatin1String("Windows Registry Editor Version 5.00"))
    return fail(1, QStringLiteral("missing REGEDIT4 header"));

  const bool lazy = !sinks.on_value;
  qsizetype values_begin = 0, value_count = 0;
  // Reports the value lines of the key that has just ended. It is not called for a key without
  // any, so a receiver cannot count on one call per key.
  auto end_values = [&](qsizetype end) {
    if (lazy && have_key && value_count > 0) (*sinks.on_values)(values_begin, end, value_count);
  };
  while (!lines.AtEnd()) {
    const qsizetype line_start = lines.Position();
    QStringView line = lines.Next();
    // Kept before parse_value can take continuation lines, so an error names the line where the
    // value starts.
    const int number = lines.Number();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      if (!line.endsWith(QLatin1Char(']'))) return fail(number, QStringLiteral("']' expected"));
      // Must come before on_key: the receiver still has the previous key as its current one, and
      // BuildHiveTree adds the values to that.
      end_values(line_start);
      RegFileKey key;
      key.line = number;
      key.path = line.mid(1, line.size() - 2).toString();
      if (key.path.startsWith(QLatin1Char('-'))) {
        key.remove = true;
        key.path.remove(0, 1);
      }
      const QStringList names = SplitKeyPath(key.path);
      if (names.isEmpty()) return fail(number, QStringLiteral("empty key path"));
      // The first name is the hive's root.
      if (names.size() - 1 > kMaxKeyDepth)
        return fail(number, QStringLiteral("key deeper than %1 levels").arg(kMaxKeyDepth));
      if (!KeyPathFits(names.mid(1)))
        return fail(number,
                    QStringLiteral("key path longer than %1 characters").arg(kMaxKeyPathLength));
      // Counting reads ahead through the text, so it is left out in the lazy mode, where
      // end_values gives the count afterwards.
      if (!lazy) key.lines_below = lines.CountToNextKey();
      have_key = true;
      key_removed = key.remove;
      // The range runs from below this line to the start of the next key line. Blank lines and
      // comments stay inside it, and its later readers skip them.
      values_begin = lines.Position();
      value_count = 0;
      sinks.on_key(key);
      continue;
    }
    if (!line.startsWith(QLatin1Char('"')) && !line.startsWith(QLatin1Char('@')))
      return fail(number, QStringLiteral("not a key or value line"));
    if (!have_key) return fail(number, QStringLiteral("value before the first key"));
    RegFileValue value;
    QString why;
    if (!parse_value(line, lines, lazy ? nullptr : &value, why)) return fail(number, why);
    // Checked after the syntax, so a malformed line under a deleted key is reported as malformed.
    if (key_removed) return fail(number, QStringLiteral("value under a deleted key"));
    if (lazy)
      ++value_count;
    else
      (*sinks.on_value)(value);
  }
  // The last key has no key line after it to close its range.
  end_values(text.size());
  return true;
}

}  // namespace

bool ParseRegText(const QByteArray& bytes, RegFile& file, QString* error) {
  file = RegFile{};
  return ParseRegText(
      bytes,
      [&](RegFileKey& key) {
        // Done before the key is moved into the file. The value callback can use keys.back()
        // because the parser refuses a value before the first key. When parsing fails, `file`
        // holds what came before the error.
        key.values.reserve(static_cast<size_t>(key.lines_below));
        file.keys.push_back(std::move(key));
      },
      [&](RegFileValue& value) { file.keys.back().values.push_back(std::move(value)); }, error);
}

bool ParseRegText(const QByteArray& bytes, const std::function<void(RegFileKey&)>& on_key,
                  const std::function<void(RegFileValue&)>& on_value, QString* error) {
  const QString text = decode_text(bytes);
  return parse_text(text, Sinks{on_key, &on_value, nullptr}, error);
}

bool ScanRegText(const QByteArray& bytes, const std::function<void(RegFileKey&)>& on_key,
                 const std::function<void(const RegValueText&)>& on_values, QString* error) {
  // Shared so that the ranges handed out can still reach the text after this returns. Their
  // positions count characters of the decoded text, not bytes of the input.
  auto text = std::make_shared<const QString>(decode_text(bytes));
  const std::function<void(qsizetype, qsizetype, qsizetype)> on_range =
      [&](qsizetype begin, qsizetype end, qsizetype count) {
        on_values(RegValueText{text, begin, end, count});
      };
  return parse_text(*text, Sinks{on_key, nullptr, &on_range}, error);
}

// Expects lines from below one key, without a header. Lines that do not parse are passed over
// without a report; repeated names and removals are handed on in text order for the receiver to
// settle.
void ParseRegValueText(QStringView text, const std::function<void(RegFileValue&)>& on_value) {
  Lines lines(text);
  while (!lines.AtEnd()) {
    const QStringView line = lines.Next();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
    RegFileValue value;
    QString why;
    if (parse_value(line, lines, &value, why)) on_value(value);
  }
}

// Finds one value without building the others. False means it could not decide, not that the value
// is absent; `present` gives that answer. Both `present` and `found` carry in what is known from
// before, and the lines are applied on top of it.
bool LookUpRegValueText(QStringView text, const QString& folded, bool& present, RegValue& found) {
  if (!is_ascii(folded)) return false;
  Lines lines(text);
  while (!lines.AtEnd()) {
    const QStringView line = lines.Next();
    // Also passes over the further lines of a hex list, which start with neither character.
    if (!line.startsWith(QLatin1Char('"')) && !line.startsWith(QLatin1Char('@'))) continue;
    int named = names_value(line, folded);
    if (named < 0) {
      QString name;
      qsizetype pos = 0;
      if (!read_quoted(line, pos, &name)) return false;
      named = FoldName(name) == folded ? 1 : 0;
    }
    if (named == 0) continue;
    RegFileValue value;
    QString why;
    if (!parse_value(line, lines, &value, why)) return false;
    if (value.remove) {
      // The search goes on, as a later line may set the value again.
      present = false;
    } else if (!present) {
      found = RegValue{std::move(value.name), value.type, std::move(value.data)};
      present = true;
    } else {
      // A repeated name replaces type and data but keeps the first spelling: "Run"="a" and then
      // "run"="b" leaves Run with b.
      found.type = value.type;
      found.data = std::move(value.data);
    }
  }
  return true;
}

QByteArray WriteRegValueLine(const RegValue& value, RegTextStyle style) {
  QByteArray line = value.name.isEmpty() ? QByteArray("@") : quote(value.name.toUtf8());
  line += '=';
  const QByteArray& data = value.data;
  const bool upper = style == RegTextStyle::Export;
  // The quoted form stands for text with one NUL at its end. Without that NUL, or with another
  // inside, the data is written as hex(1) so that its exact bytes come back.
  if (value.type == REG_SZ && data.endsWith('\0') && is_plain_text(data.left(data.size() - 1))) {
    line += quote(data.left(data.size() - 1));
  } else if (value.type == REG_DWORD && data.size() == 4) {
    uint32_t number = 0;
    // The reverse of parse_data: bytes 02 01 00 00 give 0x102, written as dword:00000102.
    // REG_DWORD data of another size falls through to hex(4).
    for (int i = 0; i < 4; ++i) number |= uint32_t(static_cast<unsigned char>(data[i])) << (8 * i);
    QByteArray digits = QByteArray::number(number, 16).rightJustified(8, '0');
    line += "dword:" + (upper ? digits.toUpper() : digits);
  } else if (value.type == REG_BINARY) {
    line = hex_list(line + "hex:", data, style);
  } else {
    line = hex_list(line + "hex(" + QByteArray::number(value.type, 16) + "):", data, style);
  }
  return line;
}

// The second line end makes the empty line after the header; each block then closes with its own.
// With `skip_empty_top` a root without values gets no block.
QByteArray WriteRegText(const QString& path, const RegKey& key, bool skip_empty_top) {
  QByteArray out = "REGEDIT4";
  out += kLineEnd;
  out += kLineEnd;
  write_keys(out, path, key, skip_empty_top, RegTextStyle::Hive);
  return out;
}

// One line end is enough here because an export block opens with an empty line. The top key is
// written even when it has no values.
QByteArray WriteRegExport(const QString& path, const RegKey& key) {
  QByteArray out = "REGEDIT4";
  out += kLineEnd;
  write_keys(out, path, key, false, RegTextStyle::Export);
  return out;
}

}  // namespace registry
