/*
 * Reads, writes and deletes single registry values through the ANSI registry calls, with key
 * paths, names and strings passed as UTF-8. Each operation first splits its path into key and
 * value name, then opens the key, acts on the value and closes the key. The string and DWORD
 * helpers only shape the data and leave the key handling to PutRegValue and FetchRegValue.
 */
#include "app/minireg.h"

#include <QByteArray>

using namespace registry;

namespace {

struct ValuePath {
  QByteArray key;
  QByteArray name;
};

// Splits at the last backslash; false when there is none.
bool SplitValuePath(const QString& path, ValuePath& parts) {
  // The position is 1-based, so `slash - 1` characters stand before the backslash and index
  // `slash` is the first one after it: "A\B" gives 2, key "A" and name "B".
  const int slash = LastCharPos(QLatin1Char('\\'), path);
  if (slash == 0) return false;
  parts.key = path.left(slash - 1).toUtf8();
  parts.name = path.mid(slash).toUtf8();
  return true;
}

// The default value is asked for with no name at all.
const char* NameOrNull(const QByteArray& name) {
  // The pointer belongs to `name`, which must outlive the registry call that uses it.
  return name.isEmpty() ? nullptr : name.constData();
}

}  // namespace

int LastCharPos(QChar c, const QString& text) {
  for (qsizetype i = text.size(); i > 0; --i)
    if (text[i - 1] == c) return static_cast<int>(i);
  return 0;
}

bool PutRegValue(HKEY root, const QString& path, DWORD type, const void* data, DWORD size) {
  ValuePath parts;
  if (!SplitValuePath(path, parts)) return false;
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, parts.key.constData(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const bool ok = RegSetValueExA(key, NameOrNull(parts.name), 0, type,
                                 static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

bool FetchRegValue(HKEY root, const QString& path, DWORD type, std::vector<uint8_t>& data,
                   DWORD& size) {
  ValuePath parts;
  if (!SplitValuePath(path, parts)) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, parts.key.constData(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD needed = 0;
  bool ok = false;
  // The first query passes no buffer and only learns the size; the second fills a buffer of that
  // size. If the value grows in between, the second query fails and so does the call.
  if (RegQueryValueExA(key, NameOrNull(parts.name), nullptr, nullptr, nullptr, &needed) ==
      ERROR_SUCCESS) {
    std::vector<uint8_t> buffer(needed);
    DWORD stored_type = REG_NONE;
    DWORD got = needed;
    if (RegQueryValueExA(key, NameOrNull(parts.name), nullptr, &stored_type, buffer.data(), &got) ==
            ERROR_SUCCESS &&
        stored_type == type) {
      // The caller's `data` and `size` change only here, so a failure or a type mismatch leaves
      // them as they were.
      buffer.resize(got);
      data = std::move(buffer);
      size = got;
      ok = true;
    }
  }
  RegCloseKey(key);
  return ok;
}

bool PutRegString(HKEY root, const QString& path, const QString& text) {
  QByteArray bytes = text.toUtf8();
  // The NUL is appended so that size() counts it: "abc" is stored as 4 bytes.
  bytes.append('\0');
  return PutRegValue(root, path, REG_SZ, bytes.constData(), static_cast<DWORD>(bytes.size()));
}

bool PutRegDword(HKEY root, const QString& path, DWORD value) {
  return PutRegValue(root, path, REG_DWORD, &value, sizeof value);
}

bool FetchRegString(HKEY root, const QString& path, QString& text) {
  text.clear();
  std::vector<uint8_t> data;
  DWORD size = 0;
  if (!FetchRegValue(root, path, REG_SZ, data, size)) return false;
  // Leaves out the last byte, the NUL that PutRegString stores: 4 bytes give "abc" back. With size
  // 0 or 1 the text stays empty, yet the result is true.
  if (size > 1) text = QString::fromUtf8(reinterpret_cast<const char*>(data.data()), size - 1);
  return true;
}

bool DropRegValue(HKEY root, const QString& path) {
  ValuePath parts;
  if (!SplitValuePath(path, parts)) return false;
  HKEY key = nullptr;
  // Opens instead of creating, so a missing key gives false and is not made.
  if (RegOpenKeyExA(root, parts.key.constData(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) return false;
  const bool ok = RegDeleteValueA(key, NameOrNull(parts.name)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}
