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

// Value lines of a key read from a hive but not parsed yet: [begin, end) of
// the hive's decoded text, checked when it was read.
struct RegValueText {
  std::shared_ptr<const QString> text;
  qsizetype begin = 0, end = 0;
  qsizetype count = 0;  // values lines in it
  QStringView View() const { return QStringView(*text).mid(begin, end - begin); }
};

// A key's values are parsed on first use, so a key is not to be used from
// two threads at once, even to read.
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

  // Looking up a few values leaves the rest unparsed. The value stays in
  // place until the key's values change.
  const RegValue* FindValue(const QString& name) const;
  // An existing value keeps the spelling of its name.
  void SetValue(QString name, DWORD type, QByteArray data);
  // Room for `count` more values.
  void ReserveValues(size_t count);
  bool RemoveValue(const QString& name);
  // In the order the values were first set.
  const std::vector<RegValue>& Values() const {
    parse_values();
    return values_;
  }
  // Value lines applied after the values set so far, once they are used.
  void AddValueText(RegValueText text);

  bool IsEmpty() const { return Values().empty() && subkeys_.empty(); }

 private:
  qsizetype value_index(const QString& folded) const;
  void parse_values() const;
  void changing_values();
  void set_value(QString name, DWORD type, QByteArray data);
  bool remove_value(const QString& name);

  QString name_;
  // Parsed on first use, hence mutable.
  mutable std::vector<RegValue> values_;
  mutable QHash<QString, qsizetype> value_at_;  // case-folded name -> place in values_
  mutable std::vector<RegValueText> unparsed_;
  mutable std::vector<std::unique_ptr<RegValue>> looked_up_;  // found in unparsed_
  mutable int look_ups_ = 0;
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
