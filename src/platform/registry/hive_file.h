#pragma once

// One hive's file: reading it, setting a corrupt one aside, and the locked
// read-apply-replace that makes a batch of changes durable.

#include <sys/types.h>

#include <QString>
#include <optional>
#include <vector>

#include "platform/registry/regkey.h"
#include "platform/registry/store.h"

namespace registry {

// Identifies one version of the file (the file is replaced, never rewritten
// in place, so a new version has a new inode).
struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

class HiveFile {
 public:
  HiveFile(QString root_name, QString folder);

  const QString& Path() const { return path_; }
  FileStamp Stamp() const;

  // Reads the hive into `tree`; a missing file is an empty hive. A file that
  // does not parse is set aside and reported in `corrupt`; the tree is empty.
  // False (with `error`) only when the file exists but cannot be read.
  bool Load(RegKey& tree, FileStamp& stamp, std::optional<CorruptHive>& corrupt, QString& error);

  // Under the hive's lock: reads the file, applies `changes`, writes it to a
  // temporary file, syncs it and renames it over the hive. `tree` receives
  // what was written.
  bool Commit(const std::vector<RegChange>& changes, RegKey& tree, FileStamp& stamp,
              std::optional<CorruptHive>& corrupt, QString& error);

 private:
  enum class ReadResult { Ok, Missing, Corrupt, Failed };
  ReadResult read(RegKey& tree, FileStamp& stamp, QString& why) const;
  void set_aside(const QString& why, std::optional<CorruptHive>& corrupt) const;

  QString root_name_;
  QString folder_;
  QString path_;
};

// Builds a hive's tree from parsed text; every key must lie under `root_name`.
bool BuildHiveTree(const QByteArray& text, const QString& root_name, RegKey& tree, QString& why);

}  // namespace registry
