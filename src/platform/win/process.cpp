/*
 * Starts programs from Windows-style command lines and hands documents to the desktop.
 * StartProcessAndWait splits the line into program and arguments, resolves the program to a path,
 * spawns it and waits. A failed start is translated through errno_codes, and a child still running
 * at the time-out passes to reap_later. Reaping a started child falls to the wait or to that
 * thread, never to both. OpenDocument is separate and goes through the Browser slot.
 */
#include "platform/win/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "platform/backends.h"
#include "platform/win/exe_dir.h"

extern char** environ;

namespace win {
namespace {

bool is_blank(QChar c) { return c == ' ' || c == '\t'; }

struct ErrnoCode {
  int error;
  uint32_t code;
};

// Several errno values share one Windows code, so the mapping can't be reversed.
constexpr ErrnoCode errno_codes[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {ENOEXEC, ERROR_BAD_EXE_FORMAT},
    {ELIBBAD, ERROR_BAD_EXE_FORMAT},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EAGAIN, ERROR_NOT_ENOUGH_MEMORY},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {E2BIG, ERROR_INVALID_PARAMETER},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
};

// Holds a descriptor and closes it on every path.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  // A copy would close the same number twice, and by then it might belong to another open file.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    // Negative means no descriptor, as after a failed pidfd_open.
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Ties the init and destroy calls of both spawn structures together, so an early return still
// frees them. The pointers it hands out are valid only while the object lives.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  posix_spawnattr_t* attr() { return &attr_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

// A child that outlives its wait is reaped by a thread of its own, so it
// never lingers as a zombie and nobody else's waitpid is disturbed.
void reap_later(pid_t pid) {
  // The pid is captured by value because the detached thread outlives this call.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// True when the child ended (and has been reaped) within the time-out.
bool wait_for_exit(pid_t pid, int timeout_ms) {
  int status = 0;
  // A pidfd becomes readable when its process ends, so poll can wait for one child with a time
  // limit and without a SIGCHLD handler. A failed call gives -1 and leads to the loop at the end.
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (pidfd.get() >= 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      int wait_ms = -1;
      if (timeout_ms >= 0) {
        // Worked out again on each pass, so interrupted polls don't lengthen the total wait.
        // Rounding up turns a remaining 0.4 ms into 1 ms; rounded down to 0, it would end the wait
        // early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        wait_ms = static_cast<int>(std::max<int64_t>(0, left.count()));
      }
      pollfd p{pidfd.get(), POLLIN, 0};
      const int n = ::poll(&p, 1, wait_ms);
      if (n > 0) break;
      if (n == 0) return false;
      if (errno != EINTR) break;  // fall back to waitpid below
    }
    // A readable pidfd doesn't reap the child; waitpid has to collect it, or it would stay a
    // zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
  }

  // Kernels without pidfd: poll the child.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // An error other than EINTR, such as ECHILD, leaves nothing to wait for and counts as ended. A
    // result of 0 means the child still runs.
    if (r == pid || (r < 0 && errno != EINTR)) return true;
    // Tested after waitpid, so even a time-out of 0 looks at the child once.
    if (timeout_ms >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// An unquoted program path with blanks in it: like CreateProcess, take the
// shortest run of words, cut at a blank, that names an existing file.
std::optional<CommandLine> split_unquoted_path(const QString& command_line) {
  const QString line = command_line.trimmed();
  // Quoted programs, and lines without a slash, are left to SplitCommandLine.
  if (line.startsWith('"') || !line.contains('/')) return std::nullopt;
  // With a file /opt/my app/run, the line "/opt/my app/run -v" is first cut to /opt/my, which is
  // no file, then to /opt/my app/run, which is taken with -v as the argument. Only spaces are
  // tried as cuts, not tabs.
  for (qsizetype blank = line.indexOf(' '); blank > 0; blank = line.indexOf(' ', blank + 1)) {
    const QString candidate = line.left(blank);
    if (!candidate.contains('/') || !QFileInfo(candidate).isFile()) continue;
    // The "x" fills the program's place, so that the rest of the line is parsed by the argument
    // rules; the real path replaces it below.
    CommandLine parts = SplitCommandLine(QStringLiteral("x") + line.mid(blank));
    parts.program = candidate;
    return parts;
  }
  // No cut matched, so the whole line may itself be the path, with no arguments.
  if (QFileInfo(line).isFile()) return CommandLine{line, {}};
  return std::nullopt;
}

}  // namespace

CommandLine SplitCommandLine(const QString& command_line) {
  CommandLine result;
  const QString& s = command_line;
  const int n = static_cast<int>(s.size());
  int i = 0;
  while (i < n && is_blank(s[i])) ++i;

  // The program: quotes group, backslashes are plain characters.
  bool quoted = false;
  // Quotes are dropped wherever they stand and only switch grouping on or off, so "/a b"/c becomes
  // /a b/c. The loop leaves i at the blank that ended the program.
  for (; i < n; ++i) {
    const QChar c = s[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && is_blank(c)) {
      break;
    } else {
      result.program += c;
    }
  }

  // The arguments.
  while (i < n) {
    while (i < n && is_blank(s[i])) ++i;
    if (i >= n) break;
    QString arg;
    quoted = false;
    while (i < n) {
      const QChar c = s[i];
      if (c == '\\') {
        int slashes = 0;
        while (i < n && s[i] == '\\') {
          ++slashes;
          ++i;
        }
        if (i < n && s[i] == '"') {
          // Before a quote, each pair of backslashes yields one, and an odd one left over makes
          // the quote literal. Three and a quote give one backslash and a quote character; two and
          // a quote give one backslash, and the quote then groups.
          arg += QString(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            arg += '"';
            ++i;
          }
          // An even count leaves the quote for the next round.
        } else {
          // Without a quote after them, backslashes are kept unchanged, as in a\\b.
          arg += QString(slashes, '\\');
        }
        continue;
      }
      if (c == '"') {
        // A doubled quote inside quotes adds one quote character and the grouping goes on: "a""b"
        // becomes a"b.
        if (quoted && i + 1 < n && s[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (!quoted && is_blank(c)) break;
      arg += c;
      ++i;
    }
    // Appended even when empty, so a bare "" still counts as an argument.
    result.arguments << arg;
  }
  return result;
}

QString ResolveProgram(const QString& program) {
  if (program.isEmpty()) return {};
  if (program.contains('/')) return program;
  const QFileInfo beside(QDir(ExeDir()).filePath(program));
  if (beside.exists() && !beside.isDir()) return beside.filePath();
  const QStringList& path = platform::Env().search_path;
  QString first_existing;
  for (const QString& dir : path) {
    const QFileInfo candidate(QDir(dir).filePath(program));
    if (!candidate.exists() || candidate.isDir()) continue;
    // An executable match in a later folder wins over an earlier file that can't be executed.
    if (candidate.isExecutable()) return candidate.filePath();
    // Kept as a fallback, so that the start fails with the reason for this file instead of "not
    // found".
    if (first_existing.isEmpty()) first_existing = candidate.filePath();
  }
  return first_existing;
}

uint32_t ErrorCodeFromErrno(int error) {
  for (const ErrnoCode& e : errno_codes)
    if (e.error == error) return e.code;
  return ERROR_INVALID_FUNCTION;
}

uint32_t StartProcessAndWait(const QString& command_line, uint16_t show_state, int timeout_ms) {
  (void)show_state;  // no console or window to show
  const CommandLine parts =
      split_unquoted_path(command_line).value_or(SplitCommandLine(command_line));
  const QString path = ResolveProgram(parts.program);
  if (path.isEmpty()) return ERROR_FILE_NOT_FOUND;

  const QByteArray exec_path = QFile::encodeName(path);
  // The child sees the program name as it was given in argv[0], while exec_path carries the
  // resolved path. posix_spawn does no PATH search of its own.
  std::vector<QByteArray> args{QFile::encodeName(parts.program)};
  for (const QString& a : parts.arguments) args.push_back(a.toLocal8Bit());
  // These pointers lead into the buffers of args, so args must be complete by now and stay
  // unchanged until the spawn returns.
  std::vector<char*> argv;
  for (QByteArray& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  SpawnAttributes spawn;
  // Nothing but stdin, stdout and stderr reaches the child.
  posix_spawn_file_actions_addclosefrom_np(spawn.actions(), 3);
  // The child starts with a clean signal state, whatever this process set.
  sigset_t empty_mask;
  sigemptyset(&empty_mask);
  sigset_t defaults;
  sigfillset(&defaults);
  // The system doesn't let the handling of SIGKILL and SIGSTOP be changed, so they are taken out
  // of the set.
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  posix_spawnattr_setsigmask(spawn.attr(), &empty_mask);
  posix_spawnattr_setsigdefault(spawn.attr(), &defaults);
  // Without these flags posix_spawn ignores the mask and the default set given above.
  posix_spawnattr_setflags(spawn.attr(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  // glibc's posix_spawn reports a failed exec as its result.
  const int rc = ::posix_spawn(&pid, exec_path.constData(), spawn.actions(), spawn.attr(),
                               argv.data(), environ);
  if (rc != 0) return ErrorCodeFromErrno(rc);

  if (wait_for_exit(pid, timeout_ms)) return WAIT_OBJECT_0;
  // From here on the pid belongs to the reaping thread and must not be waited for again.
  reap_later(pid);
  return WAIT_TIMEOUT;
}

bool OpenDocument(const QString& path_or_url) {
  // Relative names are resolved against the current folder, and text without a scheme is taken as
  // a local file, not as a web host.
  const QUrl url = QUrl::fromUserInput(path_or_url, QDir::currentPath(), QUrl::AssumeLocalFile);
  if (!url.isValid()) return false;
  return platform::Act(platform::Slot::Browser, path_or_url,
                       [&] { return QDesktopServices::openUrl(url); });
}

}  // namespace win
