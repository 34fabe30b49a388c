#pragma once

// The folders a test owns (fresh for every test case), files written into
// them, and the small programs under tests/helpers.

#include <QByteArray>
#include <QString>

namespace testsupport {

// The executable's folder, as the program sees it (ends with '/').
QString ExeDir();
// The test's own temporary folder, the executable's folder inside it (ends with '/').
QString TempDir();

// The bytes of a file, or none when it cannot be read.
QByteArray ReadFile(const QString& path);
// Writes `bytes` to `path` (replacing it), making the folders on the way;
// a failure is reported as a test failure.
void WriteFile(const QString& path, const QByteArray& bytes);

// The path of a program built from tests/helpers, or empty when not found.
QString HelperProgram(const QString& name);

}  // namespace testsupport
