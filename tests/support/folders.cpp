/*
 * Works out test folders from the executable's path, reads and writes whole files, and looks for
 * helper programs near the running test binary.
 */
#include "support/folders.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/win/exe_dir.h"

namespace testsupport {

QString ExeDir() { return win::ExeDir(); }

QString TempDir() {
  // Dropping the closing '/' makes lastIndexOf find the slash before the executable's folder:
  // "/t/bin/" becomes "/t/bin", then "/t/".
  QString exe = win::ExeDir();
  exe.chop(1);
  return exe.left(exe.lastIndexOf('/') + 1);
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    ADD_FAILURE() << "cannot write " << qPrintable(path);
}

QString HelperProgram(const QString& name) {
  QDir dir(QCoreApplication::applicationDirPath());
  // Tries the application's folder, then two parents, each directly before its tests/ subfolder.
  for (int up = 0; up < 3; ++up) {
    for (const QString& candidate : {dir.filePath(name), dir.filePath("tests/" + name)})
      if (QFileInfo(candidate).isExecutable()) return QDir::cleanPath(candidate);
    if (!dir.cdUp()) break;
  }
  return {};
}

}  // namespace testsupport
