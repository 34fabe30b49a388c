/*
 * Builds, searches and edits a tree of keys, matching names by their case-folded form. Subkeys sit
 * in a map under folded names; values sit in a vector, with a hash from folded name to place.
 * Value lines handed to AddValueText wait as text: FindValue scans them for its first look-ups,
 * and parse_values turns them into entries before values are listed or changed. ApplyChange drives
 * the same methods to replay a recorded change onto a tree.
 */
#include "platform/registry/regkey.h"

#include <algorithm>

#include "platform/registry/regedit4.h"

namespace registry {

QString FoldName(const QString& name) {
  // Names in plain ASCII without capitals are their own folding, shared.
  for (QChar c : name) {
    const char16_t u = c.unicode();
    if (u >= 0x80 || (u >= 'A' && u <= 'Z')) return name.toCaseFolded();
  }
  return name;
}

QStringList SplitKeyPath(const QString& path) {
  return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

bool KeyPathFits(const QStringList& path) {
  if (path.size() > kMaxKeyDepth) return false;
  // Starts with the backslashes between the names: Software\Brindlewave counts 1 + 8 + 11 = 20.
  qsizetype length = path.isEmpty() ? 0 : path.size() - 1;
  for (const QString& name : path) length += name.size();
  return length <= kMaxKeyPathLength;
}

RegKey::~RegKey() {
  std::vector<std::unique_ptr<RegKey>> doomed;
  auto take_subkeys = [&](RegKey& key) {
    for (auto& [folded, sub] : key.subkeys_) doomed.push_back(std::move(sub));
    key.subkeys_.clear();
  };
  take_subkeys(*this);
  while (!doomed.empty()) {
    // Its subkeys move to the list before this key dies, so the nested destructor finds an empty
    // map and the call stack stays flat.
    std::unique_ptr<RegKey> key = std::move(doomed.back());
    doomed.pop_back();
    take_subkeys(*key);
  }
}

// Walks the tree with its own list instead of recursion, as keys may nest deeply. Unparsed lines
// are copied as ranges that share the hive's text. The look-up count and the values found by
// look-ups are not copied, since pointers to those belong to the original.
RegKey RegKey::Clone() const {
  RegKey copy(name_);
  std::vector<std::pair<const RegKey*, RegKey*>> todo{{this, &copy}};
  while (!todo.empty()) {
    const auto [from, to] = todo.back();
    todo.pop_back();
    to->values_ = from->values_;
    to->value_at_ = from->value_at_;
    to->unparsed_ = from->unparsed_;
    for (const auto& [folded, key] : from->subkeys_) {
      auto& slot = to->subkeys_[folded];
      slot = std::make_unique<RegKey>(key->name_);
      todo.emplace_back(key.get(), slot.get());
    }
  }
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
  // A new name gets a null slot, which is how new and existing are told apart; it is filled at
  // once, so no null stays in the map.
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

// An empty path yields this key itself.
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

qsizetype RegKey::value_index(const QString& folded) const {
  auto it = value_at_.constFind(folded);
  return it == value_at_.cend() ? -1 : *it;
}

// Keys with many values are mostly looked up a few times before anything
// else is done with them: those look-ups read the lines.
constexpr int kLookUpsBeforeParsing = 8;

const RegValue* RegKey::FindValue(const QString& name) const {
  const QString folded = FoldName(name);
  // Scanning the lines alone is right only while values_ is empty, since the lines apply on top of
  // values already set. The ninth look-up parses instead.
  if (!unparsed_.empty() && values_.empty() && look_ups_ < kLookUpsBeforeParsing) {
    ++look_ups_;
    bool present = false, sure = true;
    RegValue found;
    // The ranges are scanned in order with the same `present` and `found`, so a later line
    // overrides or deletes what an earlier one set.
    for (const RegValueText& text : unparsed_)
      if (!(sure = LookUpRegValueText(text.View(), folded, present, found))) break;
    if (sure) {
      if (!present) return nullptr;
      // Each result has its own allocation, so growth of the list does not move values already
      // handed out.
      looked_up_.push_back(std::make_unique<RegValue>(std::move(found)));
      return looked_up_.back().get();
    }
  }
  parse_values();
  const qsizetype at = value_index(folded);
  return at < 0 ? nullptr : &values_[static_cast<size_t>(at)];
}

void RegKey::AddValueText(RegValueText text) { unparsed_.push_back(std::move(text)); }

void RegKey::parse_values() const {
  if (unparsed_.empty()) return;
  // The list must be empty before the loop: ReserveValues calls parse_values again, which then
  // returns at once instead of recursing.
  const std::vector<RegValueText> texts = std::move(unparsed_);
  unparsed_.clear();
  auto* self = const_cast<RegKey*>(this);
  for (const RegValueText& text : texts) {
    self->ReserveValues(static_cast<size_t>(text.count));
    // Uses the private setters, because SetValue and RemoveValue clear looked_up_ and would
    // invalidate pointers that FindValue has returned.
    ParseRegValueText(text.View(), [self](RegFileValue& value) {
      if (value.remove)
        self->remove_value(value.name);
      else
        self->set_value(std::move(value.name), value.type, std::move(value.data));
    });
  }
}

// Parses first, so that waiting lines cannot later overwrite the change about to be made.
void RegKey::changing_values() {
  parse_values();
  looked_up_.clear();
}

void RegKey::SetValue(QString name, DWORD type, QByteArray data) {
  changing_values();
  set_value(std::move(name), type, std::move(data));
}

void RegKey::set_value(QString name, DWORD type, QByteArray data) {
  // One look-up: a new name gets the next place.
  const qsizetype count = value_at_.size();
  // The hash inserts a missing name, so an unchanged size means the value existed. In that case
  // only type and data are replaced.
  qsizetype& at = value_at_[FoldName(name)];
  if (value_at_.size() == count) {
    RegValue& found = values_[static_cast<size_t>(at)];
    found.type = type;
    found.data = std::move(data);
    return;
  }
  at = static_cast<qsizetype>(values_.size());
  values_.push_back(RegValue{std::move(name), type, std::move(data)});
}

void RegKey::ReserveValues(size_t count) {
  parse_values();
  // Growing at least twofold, so that many small calls stay linear.
  const size_t needed = values_.size() + count;
  // With 100 values in a full vector, a call for 1 more reserves 200 places, not 101.
  if (values_.capacity() < needed) values_.reserve(std::max(needed, 2 * values_.capacity()));
  const auto room = static_cast<qsizetype>(needed);
  if (value_at_.capacity() < room) value_at_.reserve(std::max(room, 2 * value_at_.capacity()));
}

bool RegKey::RemoveValue(const QString& name) {
  changing_values();
  return remove_value(name);
}

bool RegKey::remove_value(const QString& name) {
  const QString folded = FoldName(name);
  const qsizetype at = value_index(folded);
  if (at < 0) return false;
  value_at_.remove(folded);
  // Removing place 1 of 0, 1, 2 moves the last value to place 1, so its hash entry must drop from
  // 2 to 1 below.
  values_.erase(values_.begin() + at);
  // The values behind it move up one place.
  for (auto it = value_at_.begin(); it != value_at_.end(); ++it)
    if (*it > at) --*it;
  return true;
}

// Has to work on a tree that differs from the one the change was made on: setting a value creates
// missing keys, and deleting something already gone does nothing. Deleting a key takes its whole
// subtree along.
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
