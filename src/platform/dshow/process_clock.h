#pragma once

// Milliseconds since the kernel started this process: field 22 of
// /proc/self/stat is the start time in clock ticks since boot. A benchmark
// that starts the process passes the moment it did (CLOCK_MONOTONIC, in ns)
// in ZOL_BENCH_SPAWN_NS, which is finer than a clock tick. Header-only and
// free of Qt, so a bare benchmark anchor can time itself the same way.

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dshow {

inline long long MsSinceProcessStart() {
  if (const char* spawn = std::getenv("ZOL_BENCH_SPAWN_NS")) {
    char* end = nullptr;
    const long long spawn_ns = std::strtoll(spawn, &end, 10);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long now_ns = (long long)now.tv_sec * 1'000'000'000LL + now.tv_nsec;
    if (end != spawn && *end == '\0' && spawn_ns > 0 && spawn_ns <= now_ns)
      return (now_ns - spawn_ns) / 1'000'000;
  }
  char line[1024];
  FILE* stat = std::fopen("/proc/self/stat", "r");
  if (!stat) return -1;
  const size_t n = std::fread(line, 1, sizeof line - 1, stat);
  std::fclose(stat);
  line[n] = '\0';
  const char* field = std::strrchr(line, ')');
  if (!field) return -1;
  // After ") " comes field 3 (state); step over fields 3 to 21.
  field += 2;
  for (int i = 3; i < 22 && field; ++i) {
    field = std::strchr(field, ' ');
    if (field) ++field;
  }
  if (!field) return -1;
  const double start_s = std::strtod(field, nullptr) / double(sysconf(_SC_CLK_TCK));
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double now_s = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
  return static_cast<long long>((now_s - start_s) * 1000.0);
}

}  // namespace dshow
