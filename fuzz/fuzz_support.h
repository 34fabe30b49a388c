#pragma once

// Shared by the fuzz targets: a check that stops the run with a message
// (libFuzzer keeps the input that failed), and the input as Qt types.

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond, ...)                                                       \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      zolfuzz::Explain(__VA_ARGS__);                                                \
      std::abort();                                                                 \
    }                                                                               \
  } while (false)

namespace zolfuzz {

inline void Explain() {}
inline void Explain(const QString& what) {
  std::fprintf(stderr, "  %s\n", what.toLocal8Bit().constData());
}
inline void Explain(const QByteArray& what) {
  std::fprintf(stderr, "  %s\n", what.toPercentEncoding(" =\"[]\\@:,;").constData());
}

inline QByteArray Bytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline QByteArray TakeBytes(FuzzedDataProvider& in, size_t max) {
  const std::string s = in.ConsumeRandomLengthString(max);
  return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Text as the program gets it from a C string: UTF-8, bad bytes replaced.
inline QString TakeText(FuzzedDataProvider& in, size_t max) {
  return QString::fromUtf8(TakeBytes(in, max));
}

// A file of the run's own scratch folder (in memory where there is one)
// holding the bytes; its path.
inline QString ScratchFile(const QString& name, const QByteArray& bytes) {
  static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                               ? QStringLiteral("/dev/shm/zolfuzz-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/zolfuzz-XXXXXX"));
  const QString path = dir.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
    std::abort();
  }
  return path;
}

}  // namespace zolfuzz
