/*
 * Builds the message texts of the exception classes and converts text to integers, raising on
 * failure.
 */
#include "platform/vcl/sysutils.h"

namespace vcl {

Exception::Exception(const QString& message) : std::runtime_error(message.toStdString()) {}

EConvertError EConvertError::NotAnInteger(const QString& text) {
  return EConvertError(QString("'%1' is not a valid integer value").arg(text));
}

EDivByZero::EDivByZero() : Exception(QStringLiteral("Division by zero")) {}

EFOpenError::EFOpenError(const QString& file_name)
    : EInOutError(QString("Cannot open file \"%1\"").arg(file_name)) {}

// The two-argument arg() fills both places at once, so a "%2" within the file name stays as it is.
EFOpenError::EFOpenError(const QString& file_name, const QString& reason)
    : EInOutError(QString("Cannot open file \"%1\". %2").arg(file_name, reason)) {}

EWriteError::EWriteError(const QString& file_name, const QString& reason)
    : EInOutError(QString("Cannot write file \"%1\". %2").arg(file_name, reason)) {}

int StrToInt(const QString& text) {
  bool ok = false;
  // Overflow also clears ok: "2147483648" raises like "abc" does.
  const int value = text.toInt(&ok);
  if (!ok) throw EConvertError::NotAnInteger(text);
  return value;
}

}  // namespace vcl
