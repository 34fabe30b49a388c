#pragma once

// Shared by the fuzz targets: a check that stops the run with a message
// (libFuzzer keeps the input that failed), and the input as Qt types.

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QString>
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

}  // namespace zolfuzz
