#pragma once

// Settings export and import: the player's registry branch as a REGEDIT4 file.

#include <QString>

#include "platform/registry/winreg.h"

// The text with every backslash doubled.
QString EscapeRegText(const QString& text);

// Writes the .reg file of `key_path` under `root` and its whole subtree,
// replacing the file atomically. False when the file could not be written.
bool SaveRegBranch(registry::HKEY root, const QString& key_path, const QString& file_name);

// What an import did.
struct RegImport {
  bool ok = false;       // false: see `error`; nothing after the failure was written
  QString error;         // why the file could not be read, parsed or written
  int applied = 0;       // values written or removed
  int skipped = 0;       // entries outside the player's own keys
  bool changed = false;  // some key was written before a failure
};

// Merges a .reg file into the registry: only keys of the player's settings
// branch and the tuner's frequency overrides, each key in one step. A file
// that does not parse changes nothing.
RegImport ImportRegFile(const QString& file_name);
