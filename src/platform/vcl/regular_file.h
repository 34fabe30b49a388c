#pragma once

#include <QByteArray>
#include <QString>

namespace vcl {

// Reads a file from outside the program without ever blocking on it: only a
// regular file is read (a FIFO, device or folder in its place is refused
// before anything waits on it), and at most `max_bytes` of it.
enum class RegularFileStatus {
  Ok,
  Missing,     // no such file
  NotRegular,  // a FIFO, device, socket or folder
  TooLarge,    // longer than max_bytes; `data` holds the first max_bytes
  Unreadable,  // exists but cannot be opened or read
};

struct RegularFileRead {
  RegularFileStatus status = RegularFileStatus::Missing;
  QByteArray data;
  bool Ok() const { return status == RegularFileStatus::Ok; }
};

RegularFileRead ReadRegularFile(const QString& path, qint64 max_bytes);

// The first line of a regular file (without its CR LF or LF), read with a
// bound on its length: a line longer than max_line reads as TooLarge.
RegularFileRead ReadFirstLineOfRegularFile(const QString& path, qint64 max_line);

// Names the status for log lines and error texts.
QString RegularFileStatusText(RegularFileStatus status);

}  // namespace vcl
