#pragma once

// Single registry values addressed by one text: the key path below the root,
// a backslash, and the value name ("Software\Brindlewave\ZOLPlayer\Names\1").
// A path ending in a backslash addresses the key's default value; a path
// without a backslash addresses nothing. Texts go to the registry as UTF-8.
// Every call opens its key, does its work and closes it again; results are
// true when the registry call doing the work succeeded.

#include <QChar>
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/registry/winreg.h"

// 1-based position of the last `c` in `text`; 0 when there is none.
int LastCharPos(QChar c, const QString& text);

// Creates the key (all missing levels) and writes the value.
bool PutRegValue(registry::HKEY root, const QString& path, registry::DWORD type, const void* data,
                 registry::DWORD size);
// Reads the value when it has type `type`; `data` receives its bytes and
// `size` the byte count the registry reported. The key is never created.
bool FetchRegValue(registry::HKEY root, const QString& path, registry::DWORD type,
                   std::vector<uint8_t>& data, registry::DWORD& size);

// Writes `text` as REG_SZ: its bytes and one NUL.
bool PutRegString(registry::HKEY root, const QString& path, const QString& text);
bool PutRegDword(registry::HKEY root, const QString& path, registry::DWORD value);
// `text` is empty whenever nothing could be read.
bool FetchRegString(registry::HKEY root, const QString& path, QString& text);
// Deletes the value; the key stays.
bool DropRegValue(registry::HKEY root, const QString& path);
