// INI files: any bytes read without harm, and a value written reads back
// as written (after the reader's trimming and quote removal) while every
// other value of the file stays as it was.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include "fuzz_support.h"
#include "platform/vcl/inifile.h"

using vcl::TIniFile;

namespace {

const QString& file_name() {
  static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                               ? QStringLiteral("/dev/shm/zolfuzz-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/zolfuzz-XXXXXX"));
  static const QString name = dir.filePath(QStringLiteral("test.ini"));
  return name;
}

void put(const QByteArray& bytes) {
  QFile f(file_name());
  FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  FUZZ_CHECK(f.write(bytes) == bytes.size());
}

using Snapshot = QMap<QString, QString>;  // "section\nkey", folded -> value

Snapshot snapshot(const TIniFile& ini) {
  Snapshot values;
  const QStringList sections = ini.ReadSections();
  for (qsizetype s = 0; s < sections.size() && s < 24; ++s) {
    FUZZ_CHECK(ini.SectionExists(sections[s]), sections[s]);
    const QStringList keys = ini.ReadSection(sections[s]);
    for (qsizetype k = 0; k < keys.size() && k < 24; ++k) {
      FUZZ_CHECK(ini.ValueExists(sections[s], keys[k]), keys[k]);
      values.insert((sections[s] + QLatin1Char('\n') + keys[k]).toCaseFolded(),
                    ini.ReadString(sections[s], keys[k], QStringLiteral("\x01missing")));
    }
  }
  return values;
}

// What reading gives for a value written as `value`.
QString as_read(QString value) {
  value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  value = value.trimmed();
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.mid(1, value.size() - 2);
  return value;
}

// A section or key name that a file can hold: one line, no surrounding
// blanks, no ']' in a section, no '=' or leading ';' / '[' in a key.
QString clean_name(QString name, bool section) {
  name.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  name.remove(section ? QLatin1Char(']') : QLatin1Char('='));
  name = name.trimmed();
  while (!section && (name.startsWith(';') || name.startsWith('['))) name = name.mid(1).trimmed();
  return name.isEmpty() && !section ? QStringLiteral("k") : name;
}

void write_and_check(TIniFile& ini, const QString& section, const QString& key,
                     const QString& value) {
  const Snapshot before = snapshot(ini);
  ini.WriteString(section, key, value);
  FUZZ_CHECK(ini.ReadString(section, key, QStringLiteral("\x01missing")) == as_read(value),
             section + QLatin1Char('/') + key + QLatin1Char('=') + value);
  const QString written = (section + QLatin1Char('\n') + key).toCaseFolded();
  const Snapshot after = snapshot(ini);
  for (auto it = before.begin(); it != before.end(); ++it) {
    if (it.key() == written) continue;
    FUZZ_CHECK(after.value(it.key(), QStringLiteral("\x01gone")) == it.value(),
               it.key() + QLatin1Char('=') + it.value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = zolfuzz::Bytes(data, size);
  put(bytes);
  TIniFile ini(file_name());

  const Snapshot values = snapshot(ini);
  for (auto it = values.begin(); it != values.end(); ++it) {
    const QStringList parts = it.key().split(QLatin1Char('\n'));
    (void)ini.ReadInteger(parts[0], parts[1], 7);
    (void)ini.ReadBool(parts[0], parts[1], true);
  }

  // Writes made of the file's own names and texts: into an existing key,
  // a new key of an existing section, and a new section.
  const QString text = TIniFile::DecodeText(bytes);
  const QString mid = text.mid(text.size() / 3, 40);
  if (!values.isEmpty()) {
    const QStringList first = values.firstKey().split(QLatin1Char('\n'));
    write_and_check(ini, clean_name(first[0], true), clean_name(first[1], false), mid);
    write_and_check(ini, clean_name(first[0], true), clean_name(mid, false),
                    values.first() + QStringLiteral(" \""));
  }
  write_and_check(ini, clean_name(text.right(20), true), clean_name(text.left(12), false),
                  text.right(30));
  ini.UpdateFile();
  return 0;
}
