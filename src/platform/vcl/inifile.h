#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace vcl {

// Raised when an INI file cannot be written: "Unable to write to <file>".
class EIniFileException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A Windows INI file: "[section]" lines, "key=value" lines, ';' comments,
// section and key names compared without regard to case. Like the system's
// profile functions, every read looks at the file as it is on disk and every
// write replaces it at once (temporary file + rename), keeping all other
// lines. A missing file reads as empty. Files are read as UTF-8, or as
// Windows-1252 when they are not valid UTF-8, with LF or CR LF line ends,
// and written as UTF-8 with CR LF. Only a regular file of at most
// max_size bytes is read; anything else (a FIFO, a device, a folder, a
// larger file) reads as empty and is never overwritten.
class TIniFile {
 public:
  static constexpr qint64 kMaxFileSize = 1024 * 1024;

  explicit TIniFile(const QString& file_name, qint64 max_size = kMaxFileSize);

  QString FileName() const { return file_name_; }

  QString ReadString(const QString& section, const QString& ident,
                     const QString& default_value) const;
  // Decimal, or hexadecimal after "0x" or "$"; anything else gives the default.
  int ReadInteger(const QString& section, const QString& ident, int default_value) const;
  // True when the value reads as a non-zero integer; missing or non-numeric
  // values give the default.
  bool ReadBool(const QString& section, const QString& ident, bool default_value) const;
  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& ident) const;
  QStringList ReadSections() const;
  QStringList ReadSection(const QString& section) const;  // the key names

  // Each write throws EIniFileException when the file cannot be replaced.
  void WriteString(const QString& section, const QString& ident, const QString& value);
  void WriteInteger(const QString& section, const QString& ident, int value);
  void WriteBool(const QString& section, const QString& ident, bool value);  // "1" or "0"
  void DeleteKey(const QString& section, const QString& ident);
  void EraseSection(const QString& section);
  // Rewrites the file from what it holds now (writes above are already on
  // disk; this is for callers written for buffered INI files).
  void UpdateFile();

  // The text of a file read from outside: UTF-8, else Windows-1252.
  static QString DecodeText(const QByteArray& bytes);

 private:
  QString file_name_;
  qint64 max_size_;
};

}  // namespace vcl
