/*
 * Turns paths and typed values into Reg* calls, and their status codes into false, empty results
 * or ERegistryException. Calls that take a path pick its base through base_key: the open key for a
 * relative path, the root for one with a leading backslash or when no key is open. Value calls go
 * straight to current_, so OpenKey has to succeed before them. The current handle is owned here
 * and is released through CloseKey when another key is opened, the root changes or the object
 * ends.
 */
#include "platform/registry/tregistry.h"

#include <QByteArray>
#include <vector>

#include "platform/registry/store.h"

namespace registry {
namespace {

// A leading backslash addresses the path from the root.
bool is_relative(const QString& key) { return !key.startsWith(QLatin1Char('\\')); }

// Drops one leading backslash, so "\A\B" becomes "A\B"; the base must be chosen with is_relative
// on the original key.
QByteArray key_text(const QString& key) { return (is_relative(key) ? key : key.mid(1)).toUtf8(); }

[[noreturn]] void raise_for(const char* format, const QString& name) {
  throw ERegistryException(QString::fromLatin1(format).arg(name));
}

}  // namespace

ERegistryException::ERegistryException(const QString& message)
    : std::runtime_error(message.toStdString()) {}

TRegistry::RootKeyProperty& TRegistry::RootKeyProperty::operator=(HKEY root) {
  // The open key lies under the old root, so it is closed before the switch; assigning the root
  // already in use keeps it open.
  if (owner_.root_ != root) {
    owner_.CloseKey();
    owner_.root_ = root;
  }
  return *this;
}

TRegistry::TRegistry() = default;

TRegistry::TRegistry(REGSAM access) : Access(access) {}

TRegistry::~TRegistry() { CloseKey(); }

HKEY TRegistry::base_key(bool relative) const {
  return (current_ == nullptr || !relative) ? root_ : current_;
}

HKEY TRegistry::open_key(const QString& key, REGSAM access) {
  HKEY result = nullptr;
  // Any failure gives nullptr, so callers cannot tell a missing key from a refused one.
  if (RegOpenKeyExA(base_key(is_relative(key)), key_text(key).constData(), 0, access, &result) !=
      ERROR_SUCCESS)
    return nullptr;
  return result;
}

void TRegistry::change_key(HKEY key, const QString& path) {
  CloseKey();
  current_ = key;
  current_path_ = path;
}

// Opens the new key before letting go of the old one: a relative path needs the old handle as its
// base, and on failure the current key and path stay as they were.
bool TRegistry::OpenKey(const QString& key, bool can_create) {
  const bool relative = is_relative(key);
  const QByteArray subkey = key_text(key);
  HKEY opened = nullptr;
  LONG result;
  if (can_create)
    result = RegCreateKeyExA(base_key(relative), subkey.constData(), 0, nullptr,
                             REG_OPTION_NON_VOLATILE, Access, nullptr, &opened, nullptr);
  else
    result = RegOpenKeyExA(base_key(relative), subkey.constData(), 0, Access, &opened);
  if (result != ERROR_SUCCESS) return false;
  // With "A\B" open, "C" gives "A\B\C", while "\C" gives just "C".
  QString path = QString::fromUtf8(subkey);
  if (current_ != nullptr && relative && !current_path_.isEmpty())
    path = current_path_ + QLatin1Char('\\') + path;
  change_key(opened, path);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
  // OpenKey asks for the rights in Access, so KEY_READ is put there for this one call and the old
  // value restored for later opens.
  const REGSAM saved = Access;
  Access = KEY_READ;
  const bool ok = OpenKey(key, false);
  Access = saved;
  return ok;
}

void TRegistry::CloseKey() {
  if (current_ == nullptr) return;
  RegCloseKey(current_);
  current_ = nullptr;
  current_path_.clear();
}

// Leaves the current key as it is: the new handle is closed at once, which also makes the creation
// durable.
bool TRegistry::CreateKey(const QString& key) {
  HKEY created = nullptr;
  if (RegCreateKeyExA(base_key(is_relative(key)), key_text(key).constData(), 0, nullptr,
                      REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &created,
                      nullptr) != ERROR_SUCCESS)
    raise_for("Failed to create key %1", key);
  RegCloseKey(created);
  return true;
}

bool TRegistry::DeleteKey(const QString& key) {
  const bool relative = is_relative(key);
  if (HKEY doomed = open_key(key, KEY_ALL_ACCESS)) {
    // Subkeys first: a key is deleted only once it has none.
    QStringList names;
    EnumKeyNames(doomed, names);
    // The recursive calls pass bare subkey names, which resolve against current_, so it points at
    // the doomed key during the loop. Deleting "A" with subkey "B" runs DeleteKey("B") below A,
    // then restores current_ and removes A from its original base.
    const HKEY saved_key = current_;
    current_ = doomed;
    for (const QString& name : names) DeleteKey(name);
    current_ = saved_key;
    RegCloseKey(doomed);
  }
  // This call alone decides the result; a subkey that could not be deleted shows up here, as a key
  // with subkeys is not removed.
  return RegDeleteKeyA(base_key(relative), key_text(key).constData()) == ERROR_SUCCESS;
}

bool TRegistry::KeyExists(const QString& key) {
  HKEY found = open_key(key, KEY_READ);
  if (found == nullptr) return false;
  RegCloseKey(found);
  return true;
}

bool TRegistry::HasSubKeys() {
  QStringList names;
  return EnumKeyNames(current_, names) == ERROR_SUCCESS && !names.isEmpty();
}

bool TRegistry::ValueExists(const QString& name) {
  DWORD size = 0;
  return RegQueryValueExA(current_, name.toUtf8().constData(), nullptr, nullptr, nullptr, &size) ==
         ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const QString& name) {
  return RegDeleteValueA(current_, name.toUtf8().constData()) == ERROR_SUCCESS;
}

void TRegistry::GetValueNames(QStringList& strings) { EnumValueNames(current_, strings); }

void TRegistry::GetKeyNames(QStringList& strings) { EnumKeyNames(current_, strings); }

QStringList TRegistry::GetValueNames() {
  QStringList names;
  GetValueNames(names);
  return names;
}

QStringList TRegistry::GetKeyNames() {
  QStringList names;
  GetKeyNames(names);
  return names;
}

QString TRegistry::ReadString(const QString& name) {
  const QByteArray value_name = name.toUtf8();
  DWORD type = REG_NONE;
  DWORD size = 0;
  // The first query has no buffer and yields type and size; the second fills a buffer of that
  // size. For a zero-sized value the loop below stops at once and the string is empty.
  if (RegQueryValueExA(current_, value_name.constData(), nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS)
    return QString();
  if (type != REG_SZ && type != REG_EXPAND_SZ) raise_for("Invalid data type for '%1'", name);
  std::vector<BYTE> data(size);
  if (RegQueryValueExA(current_, value_name.constData(), nullptr, &type, data.data(), &size) !=
      ERROR_SUCCESS)
    raise_for("Failed to get data for '%1'", name);
  // The text ends at its first NUL.
  qsizetype length = 0;
  while (length < static_cast<qsizetype>(size) && data[length] != 0) ++length;
  return QString::fromUtf8(reinterpret_cast<const char*>(data.data()), length);
}

int TRegistry::ReadInteger(const QString& name) {
  const QByteArray value_name = name.toUtf8();
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (RegQueryValueExA(current_, value_name.constData(), nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS)
    raise_for("Failed to get data for '%1'", name);
  // The size is checked before the second query because number has room for exactly four bytes.
  if (type != REG_DWORD || size != sizeof(DWORD)) raise_for("Invalid data type for '%1'", name);
  DWORD number = 0;
  if (RegQueryValueExA(current_, value_name.constData(), nullptr, &type,
                       reinterpret_cast<BYTE*>(&number), &size) != ERROR_SUCCESS)
    raise_for("Failed to get data for '%1'", name);
  return static_cast<int>(number);
}

bool TRegistry::ReadBool(const QString& name) { return ReadInteger(name) != 0; }

void TRegistry::put_data(const QString& name, const void* data, DWORD size, DWORD type) {
  if (RegSetValueExA(current_, name.toUtf8().constData(), 0, type, static_cast<const BYTE*>(data),
                     size) != ERROR_SUCCESS)
    raise_for("Failed to set data for '%1'", name);
}

void TRegistry::WriteString(const QString& name, const QString& value) {
  const QByteArray text = value.toUtf8();
  // The stored size counts the closing NUL that QByteArray keeps after its text, so "abc" takes 4
  // bytes.
  put_data(name, text.constData(), static_cast<DWORD>(text.size() + 1), REG_SZ);
}

void TRegistry::WriteInteger(const QString& name, int value) {
  // Negative values survive the round trip: -1 is stored as 0xFFFFFFFF and ReadInteger casts it
  // back to -1.
  const auto number = static_cast<DWORD>(value);
  put_data(name, &number, sizeof number, REG_DWORD);
}

void TRegistry::WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

}  // namespace registry
