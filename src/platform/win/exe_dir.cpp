/*
 * Finds the program's folder, preferring one set through SetExeDir, and falls back to the current
 * folder when Qt gives none.
 */
#include "platform/win/exe_dir.h"

#include <QCoreApplication>
#include <QDir>

namespace win {
namespace {
QString& override_dir() {
  static QString dir;
  return dir;
}

QString with_slash(QString dir) {
  if (!dir.endsWith('/')) dir += '/';
  return dir;
}
}  // namespace

QString ExeDir() {
  if (!override_dir().isEmpty()) return override_dir();
  QString dir = QCoreApplication::applicationDirPath();
  if (dir.isEmpty()) dir = QDir::currentPath();
  return with_slash(dir);
}

void SetExeDir(const QString& folder) {
  // An empty folder removes the override; "/tmp/x" is stored as "/tmp/x/".
  override_dir() = folder.isEmpty() ? QString() : with_slash(folder);
}

}  // namespace win
