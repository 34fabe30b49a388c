// The process's view of the hives and its open key handles; the Reg* calls.

#include "platform/registry/store.h"

#include <QDir>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/backends.h"
#include "platform/registry/hive_file.h"
#include "platform/registry/winreg.h"

namespace registry {
namespace {

// Indexed by root_index(), as State::hives is, so the order must agree in all three places.
constexpr std::array<const char*, 2> kRootNames = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
constexpr int kMaxKeyNameLength = 255;

struct PendingChange {
  uintptr_t handle;  // 0: made directly on a root
  RegChange change;
};

struct Hive {
  std::unique_ptr<HiveFile> file;  // null until first used
  RegKey tree;
  FileStamp stamp;
  std::vector<PendingChange> pending;  // in the order made, not yet durable
};

// Keeps a path and not a pointer into the tree, because a reload or commit replaces the tree and
// the key may be deleted meanwhile. Calls look the path up afresh.
struct OpenKey {
  int hive;
  QStringList path;
  REGSAM access;
};

struct Refusal {
  int hive;
  QStringList path;  // folded
};

// Resolved handle: a root or an open key.
struct Target {
  int hive = -1;
  QStringList path;
  REGSAM access = KEY_ALL_ACCESS;
  uintptr_t handle = 0;
};

// Reached through Session, which holds the mutex; the helpers that take a State& do not lock it
// themselves.
struct State {
  std::mutex mutex;
  std::array<Hive, 2> hives;
  std::map<uintptr_t, OpenKey> handles;
  // Ids count up and are not reused, so a closed handle stays invalid instead of naming a newer
  // key. 0 is kept for the roots.
  uintptr_t next_handle = 0x1000;
  std::vector<Refusal> refusals;
  std::vector<CorruptHive> corrupt;
  std::vector<CorruptHive> undelivered;
  std::function<void(const CorruptHive&)> handler;
  QString write_error;  // the last commit that failed, until taken

  ~State();
};

State& state() {
  static State s;
  return s;
}

int root_index(HKEY key) {
  if (key == HKEY_CURRENT_USER) return 0;
  if (key == HKEY_LOCAL_MACHINE) return 1;
  return -1;
}

void note_corrupt(State& s, const CorruptHive& report) {
  qWarning("registry: hive %s could not be read (%s); kept as %s, starting empty",
           qPrintable(report.path), qPrintable(report.reason),
           report.moved_to.isEmpty() ? "(not moved)" : qPrintable(report.moved_to));
  s.corrupt.push_back(report);
  s.undelivered.push_back(report);
}

void replay_pending(Hive& hive) {
  // The order matters, since a later change can build on an earlier one, such as a value set in a
  // key just created.
  for (const PendingChange& p : hive.pending) ApplyChange(hive.tree, p.change);
}

// Loads the hive on first use and follows the file when another process has
// replaced it, keeping this process's changes not yet durable on top.
Hive& fresh_hive(State& s, int index) {
  Hive& hive = s.hives[index];
  // The file's stamp is compared on each call, so another process's write shows at the next
  // access. A reload replaces the tree, so RegKey pointers taken before this call must not be used
  // after it.
  if (hive.file && hive.file->Stamp() == hive.stamp) return hive;
  if (!hive.file) hive.file = std::make_unique<HiveFile>(kRootNames[index], RegistryDir());
  std::optional<CorruptHive> corrupt;
  QString error;
  if (!hive.file->Load(hive.tree, hive.stamp, corrupt, error)) {
    qWarning("registry: cannot read %s: %s", qPrintable(hive.file->Path()), qPrintable(error));
    hive.stamp = hive.file->Stamp();  // warn once per version of the file
  }
  if (corrupt) note_corrupt(s, *corrupt);
  replay_pending(hive);
  return hive;
}

// Makes durable every pending change up to the last one made through
// `handle`, so changes reach the file in the order they were made.
LONG commit(State& s, int index, uintptr_t handle) {
  Hive& hive = s.hives[index];
  // Searches from the back for the handle's newest change. With changes made through A, B, A and
  // C, committing A writes the first three, B's included, and leaves C's.
  auto last = std::find_if(hive.pending.rbegin(), hive.pending.rend(),
                           [&](const PendingChange& p) { return p.handle == handle; });
  if (last == hive.pending.rend()) return ERROR_SUCCESS;
  // The base of a reverse iterator lies one past its element, so the batch includes the change
  // found.
  const auto end = last.base();
  std::vector<RegChange> batch;
  for (auto it = hive.pending.begin(); it != end; ++it) batch.push_back(it->change);
  // Removed before the write, so a failed batch is not tried again and the loop in ~State() ends
  // even when writing fails.
  hive.pending.erase(hive.pending.begin(), end);

  if (!hive.file) hive.file = std::make_unique<HiveFile>(kRootNames[index], RegistryDir());
  RegKey written;
  FileStamp stamp;
  std::optional<CorruptHive> corrupt;
  QString error;
  const bool ok = hive.file->Commit(batch, written, stamp, corrupt, error);
  if (corrupt) note_corrupt(s, *corrupt);
  if (!ok) {
    // The changes stay visible in memory but are not durable.
    qWarning("registry: cannot write %s: %s", qPrintable(hive.file->Path()), qPrintable(error));
    s.write_error = error;
    return ERROR_WRITE_FAULT;
  }
  // The written tree also holds what other processes had put in the file. It lacks the changes
  // still pending here, which are applied on top again.
  hive.tree = std::move(written);
  hive.stamp = stamp;
  replay_pending(hive);
  return ERROR_SUCCESS;
}

State::~State() {
  // Writes what is still pending from handles that were not closed. The newest change's handle
  // selects the whole queue.
  for (int i = 0; i < static_cast<int>(hives.size()); ++i)
    while (!hives[i].pending.empty()) commit(*this, i, hives[i].pending.back().handle);
}

// Holds the store's lock for one call and hands out corrupt-hive reports
// after releasing it, so a handler may use the registry.
class Session {
 public:
  Session() : s_(state()), lock_(s_.mutex) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    // Reports and handler are taken under the lock and used without it, as the mutex is not
    // recursive and a handler calling Reg* would block itself. With no handler set, the reports
    // are discarded here but stay in the corrupt list. A handler must not throw, since this is a
    // destructor.
    std::vector<CorruptHive> reports;
    reports.swap(s_.undelivered);
    auto handler = s_.handler;
    lock_.unlock();
    if (handler)
      for (const CorruptHive& report : reports) handler(report);
  }
  State& operator*() { return s_; }
  State* operator->() { return &s_; }

 private:
  // Declared before lock_, because members are initialised in this order and the lock needs the
  // state's mutex.
  State& s_;
  std::unique_lock<std::mutex> lock_;
};

// A root gives an empty path, all rights and handle 0. Success does not mean that the key still
// exists; callers look for it in the tree.
bool resolve(State& s, HKEY key, Target& target) {
  const int root = root_index(key);
  if (root >= 0) {
    target = Target{root, {}, KEY_ALL_ACCESS, 0};
    return true;
  }
  auto it = s.handles.find(reinterpret_cast<uintptr_t>(key));
  if (it == s.handles.end()) return false;
  target = Target{it->second.hive, it->second.path, it->second.access, it->first};
  return true;
}

bool refused(const State& s, int hive, const QStringList& path) {
  // A refusal covers its key and everything below: one on Software\Demo matches
  // SOFTWARE\demo\Recent but not Software. One with an empty path covers the whole hive.
  for (const Refusal& r : s.refusals) {
    if (r.hive != hive || r.path.size() > path.size()) continue;
    bool match = true;
    for (qsizetype i = 0; i < r.path.size() && match; ++i) match = FoldName(path[i]) == r.path[i];
    if (match) return true;
  }
  return false;
}

bool valid_key_names(const QStringList& names) {
  for (const QString& name : names) {
    // Counted in UTF-16 units: 255 pass, 256 do not. Control characters are refused below, as a
    // line break would split the key's line in the hive file.
    if (name.size() > kMaxKeyNameLength) return false;
    for (QChar c : name)
      if (c.unicode() < 0x20) return false;
  }
  return true;
}

bool valid_value_name(const QString& name) {
  return !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n'));
}

QString text_of(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

void record(State& s, const Target& target, RegChange change) {
  Hive& hive = s.hives[target.hive];
  // Applied to the tree at once, so other handles in this process see the change before it is
  // durable. Callers load the hive and make their checks first.
  ApplyChange(hive.tree, change);
  hive.pending.push_back(PendingChange{target.handle, std::move(change)});
}

// Changes made on a root handle itself have no close to wait for.
LONG record_and_maybe_commit(State& s, const Target& target, RegChange change) {
  record(s, target, std::move(change));
  // Committing for handle 0 also writes older changes of handles still open, to keep the order.
  return target.handle == 0 ? commit(s, target.hive, 0) : ERROR_SUCCESS;
}

HKEY new_handle(State& s, int hive, QStringList path, REGSAM access) {
  const uintptr_t id = s.next_handle++;
  s.handles.emplace(id, OpenKey{hive, std::move(path), access});
  return reinterpret_cast<HKEY>(id);
}

constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

// The key a handle names, or a key below it, to be read through a handle
// with the rights; `missing` when there is no such key.
LONG find_key(State& s, HKEY key, REGSAM rights, const QStringList& below, LONG missing,
              const RegKey*& node) {
  node = nullptr;
  Target target;
  if (!resolve(s, key, target)) return ERROR_INVALID_HANDLE;
  if ((target.access & rights) != rights) return ERROR_ACCESS_DENIED;
  // The node belongs to the live tree, so it may be used just while the caller's Session lasts and
  // the hive is not refreshed again.
  node = fresh_hive(s, target.hive).tree.Find(target.path + below);
  return node ? ERROR_SUCCESS : missing;
}

}  // namespace

QString RegistryDir() {
  QString dir = platform::Env().registry_dir;
  // An explicit directory wins and is used as given; otherwise the path is built from config_home
  // or the home directory. A hive keeps the path of its first use until ResetRegistryStore().
  if (dir.isEmpty()) {
    QString config = platform::Env().config_home;
    if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
    dir = config + QStringLiteral("/zolplayer/registry");
  }
  // HiveFilePath() appends the file name directly and needs this slash.
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir;
}

QString RootName(HKEY root) {
  const int index = root_index(root);
  return index < 0 ? QString() : QString::fromLatin1(kRootNames[index]);
}

QString HiveFilePath(HKEY root) {
  const QString name = RootName(root);
  return name.isEmpty() ? QString() : RegistryDir() + name + QStringLiteral(".reg");
}

LONG RegCreateKeyExA(HKEY key, const char* subkey, DWORD, const char*, DWORD, REGSAM access, void*,
                     HKEY* result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Session s;
  Target parent;
  if (!resolve(*s, key, parent)) return ERROR_INVALID_HANDLE;
  const QStringList names = SplitKeyPath(text_of(subkey));
  if (!valid_key_names(names)) return ERROR_INVALID_PARAMETER;
  QStringList path = parent.path + names;
  if (!KeyPathFits(path)) return ERROR_INVALID_PARAMETER;
  // Tested before the key is looked up, so a refused path is denied even when the call would just
  // open an existing key.
  if (refused(*s, parent.hive, path)) return ERROR_ACCESS_DENIED;
  Hive& hive = fresh_hive(*s, parent.hive);
  // The parent may have been deleted since its handle was opened; creating a key below it could
  // bring it back.
  if (!parent.path.isEmpty() && !hive.tree.Find(parent.path)) return ERROR_KEY_DELETED;
  const bool exists = hive.tree.Find(path) != nullptr;
  if (!exists) record(*s, parent, RegChange{RegChange::CreateKey, path, {}, REG_NONE, {}});
  if (disposition) *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  const HKEY opened = new_handle(*s, parent.hive, std::move(path), access);
  // The new key becomes durable when it is closed.
  if (!exists) {
    Hive& h = s->hives[parent.hive];
    // record() filed the change under the parent's handle, and under the lock it is still the last
    // one. Without the new tag, closing the new key would not write it.
    h.pending.back().handle = reinterpret_cast<uintptr_t>(opened);
  }
  *result = opened;
  return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY key, const char* subkey, DWORD, REGSAM access, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Session s;
  Target parent;
  if (!resolve(*s, key, parent)) return ERROR_INVALID_HANDLE;
  // A null or empty subkey adds no names, so the result is a second handle on the same key.
  const QStringList path = parent.path + SplitKeyPath(text_of(subkey));
  Hive& hive = fresh_hive(*s, parent.hive);
  if (!hive.tree.Find(path)) return ERROR_FILE_NOT_FOUND;
  // A refused key can still be opened for reading; asking for a write right is what fails.
  if ((access & kWriteRights) && refused(*s, parent.hive, path)) return ERROR_ACCESS_DENIED;
  *result = new_handle(*s, parent.hive, path, access);
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  // Null data with size 0 is accepted and stores an empty value.
  if (!data && size > 0) return ERROR_INVALID_PARAMETER;
  Session s;
  Target target;
  if (!resolve(*s, key, target)) return ERROR_INVALID_HANDLE;
  if (!(target.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  const QString value_name = text_of(name);
  if (!valid_value_name(value_name)) return ERROR_INVALID_PARAMETER;
  if (refused(*s, target.hive, target.path)) return ERROR_ACCESS_DENIED;
  Hive& hive = fresh_hive(*s, target.hive);
  if (!hive.tree.Find(target.path)) return ERROR_KEY_DELETED;
  QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  return record_and_maybe_commit(
      *s, target, RegChange{RegChange::SetValue, target.path, value_name, type, std::move(bytes)});
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  Session s;
  const RegKey* node = nullptr;
  if (const LONG error = find_key(*s, key, KEY_QUERY_VALUE, {}, ERROR_KEY_DELETED, node))
    return error;
  const RegValue* value = node->FindValue(text_of(name));
  if (!value) return ERROR_FILE_NOT_FOUND;
  // Set before the size checks, so the type also comes back with a size query or ERROR_MORE_DATA.
  if (type) *type = value->type;
  const auto stored = static_cast<DWORD>(value->data.size());
  if (!size) return ERROR_SUCCESS;
  if (!data) {
    *size = stored;
    return ERROR_SUCCESS;
  }
  // With 12 bytes stored and room for 8, size becomes 12 and the buffer is left untouched, so the
  // caller can retry with enough room.
  if (*size < stored) {
    *size = stored;
    return ERROR_MORE_DATA;
  }
  // The bytes go out as stored; no terminator is added to a string that lacks one.
  if (stored > 0) std::memcpy(data, value->data.constData(), stored);
  *size = stored;
  return ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY key, const char* name) {
  Session s;
  Target target;
  if (!resolve(*s, key, target)) return ERROR_INVALID_HANDLE;
  if (!(target.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (refused(*s, target.hive, target.path)) return ERROR_ACCESS_DENIED;
  const RegKey* node = fresh_hive(*s, target.hive).tree.Find(target.path);
  if (!node) return ERROR_KEY_DELETED;
  const QString value_name = text_of(name);
  // Checked first, so a deletion that would change nothing is neither queued nor written.
  if (!node->FindValue(value_name)) return ERROR_FILE_NOT_FOUND;
  return record_and_maybe_commit(
      *s, target, RegChange{RegChange::DeleteValue, target.path, value_name, REG_NONE, {}});
}

LONG RegDeleteKeyA(HKEY key, const char* subkey) {
  Session s;
  Target parent;
  if (!resolve(*s, key, parent)) return ERROR_INVALID_HANDLE;
  const QStringList path = parent.path + SplitKeyPath(text_of(subkey));
  if (path.isEmpty()) return ERROR_ACCESS_DENIED;  // a root
  if (refused(*s, parent.hive, path)) return ERROR_ACCESS_DENIED;
  const RegKey* node = fresh_hive(*s, parent.hive).tree.Find(path);
  if (!node) return ERROR_FILE_NOT_FOUND;
  // A tree has to be deleted from its deepest keys upwards.
  if (node->HasSubkeys()) return ERROR_ACCESS_DENIED;
  // Filed under the parent's handle, so the deletion becomes durable when the parent is closed, or
  // at once when the parent is a root.
  return record_and_maybe_commit(*s, parent,
                                 RegChange{RegChange::DeleteKey, path, {}, REG_NONE, {}});
}

LONG RegCloseKey(HKEY key) {
  if (root_index(key) >= 0) return ERROR_SUCCESS;
  Session s;
  auto it = s->handles.find(reinterpret_cast<uintptr_t>(key));
  if (it == s->handles.end()) return ERROR_INVALID_HANDLE;
  // Copied before erase() invalidates the iterator. The handle is gone even when the commit fails,
  // so closing it again gives ERROR_INVALID_HANDLE.
  const int hive = it->second.hive;
  s->handles.erase(it);
  return commit(*s, hive, reinterpret_cast<uintptr_t>(key));
}

LONG EnumKeyNames(HKEY key, QStringList& names) {
  names.clear();
  Session s;
  const RegKey* node = nullptr;
  if (const LONG error = find_key(*s, key, KEY_ENUMERATE_SUB_KEYS, {}, ERROR_KEY_DELETED, node))
    return error;
  for (const RegKey* sub : node->Subkeys()) names << sub->Name();
  return ERROR_SUCCESS;
}

LONG EnumValueNames(HKEY key, QStringList& names) {
  names.clear();
  Session s;
  const RegKey* node = nullptr;
  if (const LONG error = find_key(*s, key, KEY_QUERY_VALUE, {}, ERROR_KEY_DELETED, node))
    return error;
  // The default value appears as an empty name.
  for (const RegValue& value : node->Values()) names << value.name;
  return ERROR_SUCCESS;
}

LONG ReadKeyTree(HKEY key, const QString& subkey, RegKey& tree) {
  Session s;
  const RegKey* node = nullptr;
  // Rights of 0 let a handle opened with any access pass.
  if (const LONG error = find_key(*s, key, 0, SplitKeyPath(subkey), ERROR_FILE_NOT_FOUND, node))
    return error;
  // A copy, because the store may replace its own tree once the lock is released.
  tree = node->Clone();
  return ERROR_SUCCESS;
}

std::vector<CorruptHive> CorruptHives() {
  Session s;
  return s->corrupt;
}

void SetCorruptHiveHandler(std::function<void(const CorruptHive&)> handler) {
  Session s;
  // Reports leave the queue when the Session that made them ends, so a handler set later does not
  // get them; CorruptHives() still lists them.
  s->handler = std::move(handler);
}

void FlushRegistry() {
  Session s;
  for (int i = 0; i < static_cast<int>(s->hives.size()); ++i) {
    Hive& hive = s->hives[i];
    // The newest change's handle takes the whole queue along. A failure is not returned but left
    // for TakeWriteError().
    if (!hive.pending.empty()) commit(*s, i, hive.pending.back().handle);
  }
}

QString TakeWriteError() {
  Session s;
  // Reading clears the text, and of several failures just the latest is kept.
  return std::exchange(s->write_error, QString());
}

void SetWriteRefused(HKEY root, const QString& key_path, bool refuse) {
  const int hive = root_index(root);
  if (hive < 0) return;
  QStringList folded;
  for (const QString& name : SplitKeyPath(key_path)) folded << FoldName(name);
  Session s;
  auto& list = s->refusals;
  // Removing an equal entry first keeps repeated calls from piling up. With refuse false this
  // lifts that one path and leaves refusals on keys above or below it.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const Refusal& r) { return r.hive == hive && r.path == folded; }),
             list.end());
  if (refuse) list.push_back(Refusal{hive, folded});
}

void ClearWriteRefusals() {
  Session s;
  s->refusals.clear();
}

void ResetRegistryStore() {
  Session s;
  // Pending changes are discarded, not written. The handler, the refusals and next_handle stay, so
  // handles from before remain invalid.
  for (Hive& hive : s->hives) hive = Hive{};
  s->handles.clear();
  s->corrupt.clear();
  s->undelivered.clear();
  s->write_error.clear();
}

}  // namespace registry
