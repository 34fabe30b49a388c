#pragma once

// The registry store behind the Reg* calls: one REGEDIT4 text file per hive
// (HKEY_CURRENT_USER.reg, HKEY_LOCAL_MACHINE.reg) in RegistryDir().
//
// A process keeps each hive in memory and re-reads it when the file changes.
// Closing a key that was changed locks the hive, re-reads it, applies this
// process's changes (set and deleted values, created and deleted keys, in the
// order they were made) and replaces the file atomically, so processes never
// lose each other's values and a crash leaves the old or the new hive.
//
// A hive file that cannot be read as REGEDIT4 is renamed aside
// (<name>.reg.corrupt-<yyyyMMdd-hhmmss>), reported, and replaced by an empty
// hive; nothing is deleted.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/registry/regkey.h"
#include "platform/registry/winreg.h"

namespace registry {

// $ZOL_REGISTRY_DIR, else $XDG_CONFIG_HOME/zolplayer/registry/, else
// ~/.config/zolplayer/registry/; ends in '/'.
QString RegistryDir();
// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE"; empty for any other handle.
QString RootName(HKEY root);
QString HiveFilePath(HKEY root);

struct CorruptHive {
  QString path;      // the hive file that could not be read
  QString moved_to;  // where its content is now (empty when it could not be moved)
  QString reason;    // what was wrong, with the line
};

// Every hive set aside during this run, oldest first.
std::vector<CorruptHive> CorruptHives();
// Called once per hive set aside, outside the store's lock (the handler may
// use the registry). Each one is also logged with qWarning.
void SetCorruptHiveHandler(std::function<void(const CorruptHive&)> handler);

// Names of the subkeys (ordered without regard to case) and of the values
// (in the order they were made) of an open key.
LONG EnumKeyNames(HKEY key, QStringList& names);
LONG EnumValueNames(HKEY key, QStringList& names);
// A copy of `subkey` of `key` with everything below it (for export).
LONG ReadKeyTree(HKEY key, const QString& subkey, RegKey& tree);

// Makes the changes of every open key durable now.
void FlushRegistry();
// Why changes could not be made durable, the last time that happened since
// the previous call (empty when every write since then reached its file).
// The changes stay visible in memory; the caller decides whether to report.
QString TakeWriteError();

// Test faults: opening `key_path` of `root` (or anything below it; empty for
// the whole hive) for writing, creating it, and writing or deleting in it
// give ERROR_ACCESS_DENIED.
void SetWriteRefused(HKEY root, const QString& key_path, bool refused);
void ClearWriteRefusals();
// Drops the hives held in memory, every open handle and the list of corrupt
// hives, as if the process had just started; the folder is looked up anew.
// Changes not yet durable are lost, as in a crash.
void ResetRegistryStore();

}  // namespace registry
