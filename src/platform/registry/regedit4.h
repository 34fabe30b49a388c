#pragma once

// Reading and writing registry text in the syntax of `.reg` files:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Brindlewave]
//   "name"="text with \\ and \" escaped"
//   "count"=dword:0000000a
//   @="the default value"
//
// Strings are written as text when they are UTF-8 without line breaks or NULs,
// otherwise as hex(1):..., so every value comes back with the exact bytes it
// had. `[-key]` and `"name"=-` (deletions, as import files use them) are read.

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

#include "platform/registry/regkey.h"
#include "platform/registry/winreg.h"

namespace registry {

struct RegFileValue {
  QString name;  // empty: the default value (`@`)
  bool remove = false;
  DWORD type = REG_SZ;
  QByteArray data;
};

struct RegFileKey {
  QString path;  // full path with the root's name, e.g. "HKEY_CURRENT_USER\Software"
  bool remove = false;
  int line = 0;
  qsizetype lines_below = 0;  // lines up to the next key line: room to keep for values
  std::vector<RegFileValue> values;
};

struct RegFile {
  std::vector<RegFileKey> keys;
};

// Parses `.reg` text: a "REGEDIT4" or "Windows Registry Editor Version 5.00"
// header, then key and value lines; `;` starts a comment line. Bytes are read
// as UTF-16 when they start with its byte order mark, else as UTF-8, else as
// Windows-1252. On failure `error` (may be null) says what and on which line.
bool ParseRegText(const QByteArray& bytes, RegFile& file, QString* error = nullptr);

// The same parse, handing over each key (without its values) and each value
// (of the key handed over last) as it is read, in the order of the text.
bool ParseRegText(const QByteArray& bytes, const std::function<void(RegFileKey&)>& on_key,
                  const std::function<void(RegFileValue&)>& on_value, QString* error = nullptr);

// The same checks, handing over each key (without its values) and then, when
// it has values, its value lines unparsed: a range of the decoded text that
// `ParseRegValueText` reads without fail.
bool ScanRegText(const QByteArray& bytes, const std::function<void(RegFileKey&)>& on_key,
                 const std::function<void(const RegValueText&)>& on_values,
                 QString* error = nullptr);

// The values of value lines `ScanRegText` has handed over, in their order.
void ParseRegValueText(QStringView text, const std::function<void(RegFileValue&)>& on_value);

// Applies those of the value lines that name `folded` (a case-folded name)
// to `found`, which `present` tells is set; the result is what parsing all
// of them would give that value. False when it cannot tell without parsing
// them all (a name other than ASCII).
bool LookUpRegValueText(QStringView text, const QString& folded, bool& present, RegValue& found);

// Hive files keep lower-case hex with indented continuation lines; exports
// follow the registry editor's layout byte for byte.
enum class RegTextStyle { Hive, Export };

// The whole text of a `.reg` file holding `key` under the name `path` and all
// its subkeys. With `skip_empty_top` the key line of `key` itself is left out
// when it has no values (a hive's root).
QByteArray WriteRegText(const QString& path, const RegKey& key, bool skip_empty_top = false);

// The registry editor's export of `key` under the name `path`: "REGEDIT4",
// then per key (depth first, subkeys by name) an empty line, the key line and
// its values; upper-case hex, binary lines broken after 26 and then every 25
// bytes. Texts the quoted form cannot carry (line breaks, NULs, bytes that are
// not UTF-8) and types other than strings, numbers and binary are written as
// hex(n): so that every value reads back as it was.
QByteArray WriteRegExport(const QString& path, const RegKey& key);

// One value line ("name"=...), without the line end.
QByteArray WriteRegValueLine(const RegValue& value, RegTextStyle style = RegTextStyle::Hive);

}  // namespace registry
