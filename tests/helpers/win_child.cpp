// A program the process tests start:
//   win_child exit <code>            ends at once with that exit code
//   win_child sleep <ms> <pid file>  writes its pid, then sleeps
//   win_child args <out file> ...    writes each argument on a line
//   win_child fds <out file>         writes its open descriptors, one a line
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 100;
  const std::string mode = argv[1];
  if (mode == "exit") return std::atoi(argv[2]);
  FILE* out = nullptr;
  if (mode == "sleep" && argc >= 4) {
    out = std::fopen(argv[3], "w");
    if (!out) return 101;
    std::fprintf(out, "%d\n", static_cast<int>(getpid()));
    std::fclose(out);
    usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
    return 0;
  }
  out = std::fopen(argv[2], "w");
  if (!out) return 101;
  if (mode == "args") {
    for (int i = 3; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  } else if (mode == "fds") {
    const int own = fileno(out);
    DIR* d = opendir("/proc/self/fd");
    if (!d) return 102;
    const int dir_fd = dirfd(d);
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const int fd = std::atoi(e->d_name);
      if (fd != own && fd != dir_fd) std::fprintf(out, "%d\n", fd);
    }
    closedir(d);
  } else {
    return 103;
  }
  std::fclose(out);
  return 0;
}
