/*
 * Reads outside files with a bound on their size and reports the outcome as a status beside the
 * data. ReadRegularFile opens the path, checks the type on the open descriptor and then reads in
 * chunks. ReadFirstLineOfRegularFile calls it with a slightly larger bound and cuts the line out
 * of the result, so both share the same checks.
 */
#include "platform/vcl/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>

namespace vcl {

RegularFileRead ReadRegularFile(const QString& path, qint64 max_bytes) {
  RegularFileRead r;
  const QByteArray name = QFile::encodeName(path);
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // ENOTDIR means a folder part of the path is not a folder, so the file cannot exist either.
    r.status = errno == ENOENT || errno == ENOTDIR ? RegularFileStatus::Missing
                                                   : RegularFileStatus::Unreadable;
    return r;
  }
  struct stat st {};
  // Asks the open descriptor, not the path, so the type belongs to the very file read below even
  // if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    r.status = RegularFileStatus::Unreadable;
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    r.status = RegularFileStatus::NotRegular;
    return r;
  }
  // One byte past the bound tells a file that is too large.
  const qint64 limit = std::max<qint64>(0, max_bytes);
  char chunk[65536];
  r.status = RegularFileStatus::Ok;
  while (r.data.size() <= limit) {
    // With a limit of 100000 the first request is 65536 bytes and the next at most 34465; reaching
    // 100001 bytes ends the loop and marks the file too large.
    const qint64 want = std::min<qint64>(sizeof chunk, limit + 1 - r.data.size());
    const ssize_t n = ::read(fd, chunk, static_cast<size_t>(want));
    // A signal interrupted the call before any byte was read, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.status = RegularFileStatus::Unreadable;
      // A failed read hands out no partial data.
      r.data.clear();
      break;
    }
    if (n == 0) break;
    r.data.append(chunk, static_cast<qsizetype>(n));
  }
  ::close(fd);
  if (r.status == RegularFileStatus::Ok && r.data.size() > limit) {
    r.status = RegularFileStatus::TooLarge;
    r.data.truncate(static_cast<qsizetype>(limit));
  }
  return r;
}

RegularFileRead ReadFirstLineOfRegularFile(const QString& path, qint64 max_line) {
  // The line, then CR LF, fit in max_line + 2 bytes.
  RegularFileRead r = ReadRegularFile(path, max_line + 2);
  if (r.status != RegularFileStatus::Ok && r.status != RegularFileStatus::TooLarge) return r;
  const qsizetype end = r.data.indexOf('\n');
  QByteArray line = end < 0 ? r.data : r.data.left(end);
  if (line.endsWith('\r')) line.chop(1);
  // With max_line 5, "hello\r\nworld" is cut to 7 bytes and comes back TooLarge, yet the line feed
  // at 6 proves the line complete. Without a line feed, only a file read to its end has a whole
  // line.
  const bool whole = end >= 0 || r.status == RegularFileStatus::Ok;
  if (!whole || line.size() > max_line) {
    r.status = RegularFileStatus::TooLarge;
    r.data = line.left(static_cast<qsizetype>(max_line));
    return r;
  }
  r.status = RegularFileStatus::Ok;
  r.data = line;
  return r;
}

QString RegularFileStatusText(RegularFileStatus status) {
  switch (status) {
    case RegularFileStatus::Ok:
      return QStringLiteral("readable");
    case RegularFileStatus::Missing:
      return QStringLiteral("missing");
    case RegularFileStatus::NotRegular:
      return QStringLiteral("not a regular file");
    case RegularFileStatus::TooLarge:
      return QStringLiteral("too large");
    case RegularFileStatus::Unreadable:
      return QStringLiteral("unreadable");
  }
  return {};
}

}  // namespace vcl
