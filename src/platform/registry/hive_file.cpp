/*
 * Keeps one registry root in a text file that several processes may read and replace. A read
 * copies the file's bytes, has BuildHiveTree turn them into a key tree and stamps the version it
 * saw. A commit takes a lock on a separate ".lock" file, reads the hive again, applies its changes
 * to that fresh tree and renames a synced temporary file over the old one. Because replacement is
 * by rename, Load can read without the lock and takes it just when the text does not parse.
 */
#include "platform/registry/hive_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/registry/regedit4.h"

namespace registry {
namespace {

QString errno_text(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Seconds and nanoseconds are joined in one number: 2 s and 5 ns give 2000000005, so two versions
// written within one second can still differ.
FileStamp stamp_of(const struct stat& st) {
  FileStamp stamp;
  stamp.exists = true;
  stamp.dev = st.st_dev;
  stamp.ino = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return stamp;
}

// Owns one descriptor, -1 meaning none, and closes it on each way out of a scope. Copying is off
// because two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void adopt(int fd) {
    reset();
    fd_ = fd;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Held for the read-apply-replace of a commit and for setting a file aside.
// flock is released by the kernel if the process dies.
class HiveLock {
 public:
  // The lock sits on its own file because a commit gives the hive a new inode, and a lock on the
  // old inode would not hold off a process that opens the new one.
  explicit HiveLock(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    fd_.adopt(::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd_.get() < 0) {
      error_ = errno_text(errno);
      return;
    }
    // A signal can interrupt the wait, which is then taken up again. Another failure closes the
    // descriptor, and that turns ok() false.
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      error_ = errno_text(errno);
      fd_.reset();
      return;
    }
  }
  bool ok() const { return fd_.get() >= 0; }
  const QString& error() const { return error_; }

 private:
  Fd fd_;
  QString error_;
};

// write() may take fewer bytes than asked, so the loop advances by what was taken. On false, errno
// still holds the reason for the caller.
bool write_all(int fd, const QByteArray& data) {
  const char* p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

void sync_folder(const QString& folder) {
  Fd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

bool root_matches(const QString& name, const QString& root_name) {
  if (name.compare(root_name, Qt::CaseInsensitive) == 0) return true;
  if (root_name == QLatin1String("HKEY_CURRENT_USER"))
    return name.compare(QLatin1String("HKCU"), Qt::CaseInsensitive) == 0;
  if (root_name == QLatin1String("HKEY_LOCAL_MACHINE"))
    return name.compare(QLatin1String("HKLM"), Qt::CaseInsensitive) == 0;
  return false;
}

}  // namespace

bool BuildHiveTree(const QByteArray& text, const QString& root_name, RegKey& tree, QString& why) {
  tree = RegKey();
  // Built as the text is read; a key outside the root is reported once the
  // whole text has parsed, so a parse error anywhere comes first.
  QString outside;
  RegKey* node = nullptr;
  auto on_key = [&](RegFileKey& key) {
    // Values that follow an outside or deleted key must not land in the key before it.
    node = nullptr;
    if (!outside.isEmpty()) return;
    // The parser refuses an empty key path before it calls this, so first() has a name to return.
    QStringList path = SplitKeyPath(key.path);
    if (!root_matches(path.first(), root_name)) {
      outside = QStringLiteral("line %1: key outside %2").arg(key.line).arg(root_name);
      return;
    }
    // The tree starts below the root: with root HKEY_CURRENT_USER, "HKCU\Software\App" leaves
    // Software, App.
    path.removeFirst();
    if (key.remove)
      ApplyChange(tree, RegChange{RegChange::DeleteKey, path, {}, REG_NONE, {}});
    else
      node = &tree.Make(path);
  };
  // Values are parsed when first used; the scan has checked them.
  auto on_values = [&](const RegValueText& values) {
    if (node) node->AddValueText(values);
  };
  const bool parsed = ScanRegText(text, on_key, on_values, &why);
  if (parsed && outside.isEmpty()) return true;
  if (parsed) why = outside;
  tree = RegKey();
  return false;
}

HiveFile::HiveFile(QString root_name, QString folder)
    : root_name_(std::move(root_name)), folder_(std::move(folder)) {
  path_ = folder_ + root_name_ + QStringLiteral(".reg");
}

FileStamp HiveFile::Stamp() const {
  struct stat st {};
  if (::stat(QFile::encodeName(path_).constData(), &st) != 0) return FileStamp{};
  return stamp_of(st);
}

HiveFile::ReadResult HiveFile::read(RegKey& tree, FileStamp& stamp, QString& why) const {
  tree = RegKey();
  stamp = FileStamp{};
  // Without blocking: a FIFO in the hive's place must not wait for a writer.
  Fd fd(::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    why = errno_text(errno);
    return ReadResult::Failed;
  }
  // Asked of the open descriptor, not the path, so the stamp describes the file being read even if
  // a commit renames a new one into place meanwhile.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    why = errno_text(errno);
    return ReadResult::Failed;
  }
  if (!S_ISREG(st.st_mode)) {
    why = QStringLiteral("not a regular file");
    return ReadResult::Failed;
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  QByteArray text;
  text.reserve(static_cast<qsizetype>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      why = errno_text(errno);
      return ReadResult::Failed;
    }
    if (n == 0) break;
    text.append(buffer, n);
  }
  stamp = stamp_of(st);
  if (!BuildHiveTree(text, root_name_, tree, why)) {
    tree = RegKey();
    return ReadResult::Corrupt;
  }
  return ReadResult::Ok;
}

void HiveFile::set_aside(const QString& why, std::optional<CorruptHive>& corrupt) const {
  const QString base = path_ + QStringLiteral(".corrupt-") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString target = base;
  // A second file set aside within the same second gets "-2", the next "-3", so the rename does
  // not overwrite an earlier one.
  for (int n = 2; QFileInfo::exists(target); ++n)
    target = base + QLatin1Char('-') + QString::number(n);
  CorruptHive report{path_, target, why};
  if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target).constData()) != 0) {
    report.moved_to.clear();
    report.reason += QStringLiteral("; could not be moved aside: ") + errno_text(errno);
  } else {
    sync_folder(folder_);
  }
  corrupt = report;
}

bool HiveFile::Load(RegKey& tree, FileStamp& stamp, std::optional<CorruptHive>& corrupt,
                    QString& error) {
  QString why;
  // Done unless the file is corrupt; a read failure is the error.
  auto settled = [&](ReadResult result, bool& ok) {
    if (result == ReadResult::Corrupt) return false;
    ok = result != ReadResult::Failed;
    if (!ok) error = why;
    return true;
  };
  bool ok = false;
  if (settled(read(tree, stamp, why), ok)) return ok;
  // Look again under the lock: another process may have replaced the file, and
  // only one may set it aside.
  HiveLock lock(path_ + QStringLiteral(".lock"));
  if (!lock.ok()) {
    error = lock.error();
    return false;
  }
  if (settled(read(tree, stamp, why), ok)) return ok;
  set_aside(why, corrupt);
  // Normally this says the file is gone; if the move failed, it describes the corrupt file still
  // in place.
  stamp = Stamp();
  return true;
}

bool HiveFile::Commit(const std::vector<RegChange>& changes, RegKey& tree, FileStamp& stamp,
                      std::optional<CorruptHive>& corrupt, QString& error) {
  if (!QDir().mkpath(folder_)) {
    error = QStringLiteral("cannot create the folder ") + folder_;
    return false;
  }
  HiveLock lock(path_ + QStringLiteral(".lock"));
  if (!lock.ok()) {
    error = lock.error();
    return false;
  }
  QString why;
  // Read under the lock so that the changes land on what other processes have committed, not on an
  // older tree of the caller's. A missing or corrupt hive gives an empty tree to start from.
  switch (read(tree, stamp, why)) {
    case ReadResult::Ok:
    case ReadResult::Missing:
      break;
    case ReadResult::Failed:
      error = why;
      return false;
    case ReadResult::Corrupt:
      set_aside(why, corrupt);
      break;
  }
  for (const RegChange& change : changes) ApplyChange(tree, change);

  const QByteArray text = WriteRegText(root_name_, tree, true);
  // In the same folder, so that the rename stays within one file system and swaps the file in one
  // step. One fixed name is enough because the lock admits one writer at a time.
  const QString temp = path_ + QStringLiteral(".tmp");
  const QByteArray temp_name = QFile::encodeName(temp);
  {
    // Made anew: whatever was left under that name (a file, a FIFO) goes.
    ::unlink(temp_name.constData());
    Fd fd(::open(temp_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    // Synced before the rename; otherwise a crash could leave the hive's name on a file whose
    // bytes had not reached the disk.
    if (fd.get() < 0 || !write_all(fd.get(), text) || ::fsync(fd.get()) != 0) {
      error = temp + QStringLiteral(": ") + errno_text(errno);
      ::unlink(temp_name.constData());
      return false;
    }
  }
  if (::rename(temp_name.constData(), QFile::encodeName(path_).constData()) != 0) {
    error = path_ + QStringLiteral(": ") + errno_text(errno);
    ::unlink(temp_name.constData());
    return false;
  }
  sync_folder(folder_);
  // Taken with the lock still held, so another Commit cannot have replaced the file yet.
  stamp = Stamp();
  return true;
}

}  // namespace registry
