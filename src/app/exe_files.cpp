/*
 * Chooses between the executable's folder and a per-user data folder for the program's files.
 * Reading looks for an existing file in both places and falls back on the write path; writing
 * depends only on whether the executable's folder is writable. Two overrides, set by the functions
 * at the end, take precedence over the environment and the real permissions.
 */
#include "app/exe_files.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/backends.h"
#include "platform/win/exe_dir.h"

namespace {

QString& data_folder_override() {
  static QString folder;
  return folder;
}

std::optional<bool>& writable_override() {
  static std::optional<bool> writable;
  return writable;
}

bool exe_dir_writable() {
  if (writable_override()) return *writable_override();
  return ::access(QFile::encodeName(win::ExeDir()).constData(), W_OK) == 0;
}

bool present(const QString& path) {
  const QFileInfo info(path);
  // exists() follows links and is false for a dangling one, so isSymLink() is needed for such a
  // link to count as present.
  return info.exists() || info.isSymLink();
}

}  // namespace

QString DataFolder() {
  QString folder = data_folder_override();
  if (folder.isEmpty()) {
    const platform::Environment& env = platform::Env();
    const QString home = env.home.isEmpty() ? QDir::homePath() : env.home;
    // A relative data_home is ignored just like an empty one: "share" still gives
    // .local/share/zolplayer/ under the home folder.
    const QString base = env.data_home.isEmpty() || !QDir::isAbsolutePath(env.data_home)
                             ? home + "/.local/share"
                             : env.data_home;
    folder = base + "/zolplayer";
  }
  return folder.endsWith('/') ? folder : folder + '/';
}

QString ExeFileToRead(const QString& name) {
  const QString beside = win::ExeDir() + name;
  if (present(beside)) return beside;
  const QString data = DataFolder() + name;
  if (present(data)) return data;
  // With the file in neither place, this call can create the data folder even though the caller
  // only wants to read.
  return ExeFileToWrite(name);
}

QString ExeFileToWrite(const QString& name) {
  if (exe_dir_writable()) return win::ExeDir() + name;
  QDir().mkpath(DataFolder());
  return DataFolder() + name;
}

void SetDataFolder(const QString& folder) { data_folder_override() = folder; }

void SetExeDirWritable(std::optional<bool> writable) { writable_override() = writable; }
