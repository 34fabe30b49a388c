#include "platform/registry/regkey.h"

#include <algorithm>

namespace registry {

QString FoldName(const QString& name) { return name.toCaseFolded(); }

QStringList SplitKeyPath(const QString& path) {
  return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

RegKey RegKey::Clone() const {
  RegKey copy(name_);
  copy.values_ = values_;
  for (const auto& [folded, key] : subkeys_)
    copy.subkeys_.emplace(folded, std::make_unique<RegKey>(key->Clone()));
  return copy;
}

RegKey* RegKey::FindSubkey(const QString& name) {
  auto it = subkeys_.find(FoldName(name));
  return it == subkeys_.end() ? nullptr : it->second.get();
}

const RegKey* RegKey::FindSubkey(const QString& name) const {
  auto it = subkeys_.find(FoldName(name));
  return it == subkeys_.end() ? nullptr : it->second.get();
}

RegKey& RegKey::Subkey(const QString& name, bool* created) {
  auto& slot = subkeys_[FoldName(name)];
  if (created) *created = !slot;
  if (!slot) slot = std::make_unique<RegKey>(name);
  return *slot;
}

bool RegKey::RemoveSubkey(const QString& name) { return subkeys_.erase(FoldName(name)) > 0; }

std::vector<const RegKey*> RegKey::Subkeys() const {
  std::vector<const RegKey*> keys;
  keys.reserve(subkeys_.size());
  for (const auto& [folded, key] : subkeys_) keys.push_back(key.get());
  return keys;
}

RegKey* RegKey::Find(const QStringList& path) {
  RegKey* key = this;
  for (const QString& name : path) {
    key = key->FindSubkey(name);
    if (!key) return nullptr;
  }
  return key;
}

const RegKey* RegKey::Find(const QStringList& path) const {
  return const_cast<RegKey*>(this)->Find(path);
}

RegKey& RegKey::Make(const QStringList& path, bool* created) {
  RegKey* key = this;
  bool made = false;
  for (const QString& name : path) {
    bool level_made = false;
    key = &key->Subkey(name, &level_made);
    made = made || level_made;
  }
  if (created) *created = made;
  return *key;
}

const RegValue* RegKey::FindValue(const QString& name) const {
  const QString folded = FoldName(name);
  for (const RegValue& value : values_)
    if (FoldName(value.name) == folded) return &value;
  return nullptr;
}

void RegKey::SetValue(const QString& name, DWORD type, const QByteArray& data) {
  if (auto* found = const_cast<RegValue*>(FindValue(name))) {
    found->type = type;
    found->data = data;
    return;
  }
  values_.push_back(RegValue{name, type, data});
}

bool RegKey::RemoveValue(const QString& name) {
  const QString folded = FoldName(name);
  auto it = std::find_if(values_.begin(), values_.end(),
                         [&](const RegValue& v) { return FoldName(v.name) == folded; });
  if (it == values_.end()) return false;
  values_.erase(it);
  return true;
}

void ApplyChange(RegKey& root, const RegChange& change) {
  switch (change.kind) {
    case RegChange::CreateKey:
      root.Make(change.path);
      break;
    case RegChange::DeleteKey:
      if (change.path.isEmpty()) break;  // a root cannot be deleted
      if (RegKey* parent = root.Find(change.path.mid(0, change.path.size() - 1)))
        parent->RemoveSubkey(change.path.last());
      break;
    case RegChange::SetValue:
      root.Make(change.path).SetValue(change.name, change.type, change.data);
      break;
    case RegChange::DeleteValue:
      if (RegKey* key = root.Find(change.path)) key->RemoveValue(change.name);
      break;
  }
}

}  // namespace registry
