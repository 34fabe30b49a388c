#pragma once

// The platform's exception classes and the conversions that raise them.
// what() is the text the default error box shows (it adds the closing full
// stop a text lacks).

#include <QString>
#include <stdexcept>

namespace vcl {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const QString& message);
  QString Message() const { return QString::fromUtf8(what()); }
};

// A text that is no number, or a number the target cannot hold.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  // "'<text>' is not a valid integer value"
  static EConvertError NotAnInteger(const QString& text);
};

// An integer division by zero: "Division by zero".
class EDivByZero : public Exception {
 public:
  EDivByZero();
};

// Input or output on a file that failed.
class EInOutError : public Exception {
 public:
  using Exception::Exception;
};

// A file that cannot be opened: "Cannot open file "<name>"", followed by
// ". <reason>" when the reason is given.
class EFOpenError : public EInOutError {
 public:
  explicit EFOpenError(const QString& file_name);
  EFOpenError(const QString& file_name, const QString& reason);
};

// A file that cannot be written: "Cannot write file "<name>". <reason>".
class EWriteError : public EInOutError {
 public:
  EWriteError(const QString& file_name, const QString& reason);
};

// The decimal integer the text holds (blanks around it allowed); raises
// EConvertError for any other text.
int StrToInt(const QString& text);

}  // namespace vcl
