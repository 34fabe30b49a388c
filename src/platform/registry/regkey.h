#pragma once

// In-memory registry keys: a tree of keys with typed values. Names compare
// without regard to case and keep the spelling they were created with.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

#include "platform/registry/winreg.h"

namespace registry {

struct RegValue {
  QString name;  // empty: the default value
  DWORD type = REG_SZ;
  QByteArray data;
};

class RegKey {
 public:
  RegKey() = default;
  explicit RegKey(QString name) : name_(std::move(name)) {}
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  RegKey(RegKey&&) = default;
  RegKey& operator=(RegKey&&) = default;
  // Takes the subkeys apart one level at a time, however deep they go.
  ~RegKey();

  const QString& Name() const { return name_; }
  RegKey Clone() const;

  RegKey* FindSubkey(const QString& name);
  const RegKey* FindSubkey(const QString& name) const;
  // Finds or creates the subkey; `created` (may be null) tells which.
  RegKey& Subkey(const QString& name, bool* created = nullptr);
  bool RemoveSubkey(const QString& name);
  // Subkeys ordered by name without regard to case.
  std::vector<const RegKey*> Subkeys() const;
  bool HasSubkeys() const { return !subkeys_.empty(); }

  RegKey* Find(const QStringList& path);
  const RegKey* Find(const QStringList& path) const;
  RegKey& Make(const QStringList& path, bool* created = nullptr);

  const RegValue* FindValue(const QString& name) const;
  // An existing value keeps the spelling of its name.
  void SetValue(QString name, DWORD type, QByteArray data);
  // Room for `count` more values.
  void ReserveValues(size_t count);
  bool RemoveValue(const QString& name);
  // In the order the values were first set.
  const std::vector<RegValue>& Values() const { return values_; }

  bool IsEmpty() const { return values_.empty() && subkeys_.empty(); }

 private:
  qsizetype value_index(const QString& folded) const;

  QString name_;
  std::vector<RegValue> values_;
  QHash<QString, qsizetype> value_at_;                  // case-folded name -> place in values_
  std::map<QString, std::unique_ptr<RegKey>> subkeys_;  // by case-folded name
};

// Splits a backslash-separated key path into its names; empty names (from
// doubled, leading or trailing backslashes) are dropped.
QStringList SplitKeyPath(const QString& path);

// The deepest key below a hive's root, and the longest path below it (its
// names with the backslashes between them).
inline constexpr qsizetype kMaxKeyDepth = 512;
inline constexpr qsizetype kMaxKeyPathLength = 32767;
// Whether a key path below a hive's root is within both bounds.
bool KeyPathFits(const QStringList& path);
QString FoldName(const QString& name);

// One change made through an open key, replayed onto a freshly read hive
// when the key is closed so that changes of other processes survive.
struct RegChange {
  enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
  Kind kind = CreateKey;
  QStringList path;  // key path below the hive's root
  QString name;      // value name
  DWORD type = REG_NONE;
  QByteArray data;
};

void ApplyChange(RegKey& root, const RegChange& change);

}  // namespace registry
