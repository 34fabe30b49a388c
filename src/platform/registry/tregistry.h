#pragma once

// The registry class the settings code uses: one root, one current key at a
// time, typed reads and writes that raise ERegistryException on failure.
// Key paths are relative to the current key unless they start with '\'.
// Changes become durable when the current key is closed (CloseKey, opening
// another key, changing RootKey, or destruction).

#include <QString>
#include <QStringList>
#include <stdexcept>

#include "platform/registry/winreg.h"

namespace registry {

class ERegistryException : public std::runtime_error {
 public:
  explicit ERegistryException(const QString& message);
  QString Message() const { return QString::fromUtf8(what()); }
};

class TRegistry {
 public:
  // Reads like the platform's property: `reg.RootKey = HKEY_LOCAL_MACHINE;`
  // closes the current key and switches the root.
  class RootKeyProperty {
   public:
    explicit RootKeyProperty(TRegistry& owner) : owner_(owner) {}
    RootKeyProperty(const RootKeyProperty&) = delete;
    RootKeyProperty& operator=(const RootKeyProperty&) = delete;
    RootKeyProperty& operator=(HKEY root);
    operator HKEY() const { return owner_.root_; }

   private:
    TRegistry& owner_;
  };

  TRegistry();
  explicit TRegistry(REGSAM access);
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;
  ~TRegistry();

  RootKeyProperty RootKey{*this};
  REGSAM Access = KEY_ALL_ACCESS;  // for keys opened by OpenKey

  HKEY CurrentKey() const { return current_; }
  QString CurrentPath() const { return current_path_; }

  bool OpenKey(const QString& key, bool can_create);
  bool OpenKeyReadOnly(const QString& key);
  void CloseKey();
  // Raises "Failed to create key <key>" when the key cannot be created.
  bool CreateKey(const QString& key);
  // Deletes the key with everything below it.
  bool DeleteKey(const QString& key);
  bool KeyExists(const QString& key);
  bool HasSubKeys();

  bool ValueExists(const QString& name);
  bool DeleteValue(const QString& name);
  void GetValueNames(QStringList& strings);
  void GetKeyNames(QStringList& strings);
  QStringList GetValueNames();
  QStringList GetKeyNames();

  // A missing value reads as empty; a value of another type raises
  // "Invalid data type for '<name>'".
  QString ReadString(const QString& name);
  // A missing value raises "Failed to get data for '<name>'"; one of another
  // type "Invalid data type for '<name>'".
  int ReadInteger(const QString& name);
  bool ReadBool(const QString& name);
  // A failed write raises "Failed to set data for '<name>'".
  void WriteString(const QString& name, const QString& value);
  void WriteInteger(const QString& name, int value);
  void WriteBool(const QString& name, bool value);

 private:
  HKEY base_key(bool relative) const;
  HKEY open_key(const QString& key, REGSAM access);
  void change_key(HKEY key, const QString& path);
  void put_data(const QString& name, const void* data, DWORD size, DWORD type);

  HKEY root_ = HKEY_CURRENT_USER;
  HKEY current_ = nullptr;
  QString current_path_;
};

}  // namespace registry
