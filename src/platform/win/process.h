#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace win {

// Results of waiting on a process, and the start errors it reports.
inline constexpr uint32_t WAIT_OBJECT_0 = 0;
inline constexpr uint32_t WAIT_TIMEOUT = 258;
inline constexpr uint32_t WAIT_FAILED = 0xFFFFFFFF;
inline constexpr int INFINITE_TIMEOUT = -1;

inline constexpr uint32_t ERROR_INVALID_FUNCTION = 1;
inline constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr uint32_t ERROR_SHARING_VIOLATION = 32;
inline constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t ERROR_BAD_EXE_FORMAT = 193;
inline constexpr uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr uint32_t ERROR_CANT_RESOLVE_FILENAME = 1921;

// Show states; a started program has no window to show here, so they are
// accepted and otherwise ignored.
inline constexpr uint16_t SW_HIDE = 0;
inline constexpr uint16_t SW_SHOWNORMAL = 1;

// A command line taken apart the way a Windows program's runtime does it.
struct CommandLine {
  QString program;
  QStringList arguments;
  bool operator==(const CommandLine&) const = default;
};

// The program is the quoted first token, or everything up to the first blank;
// the arguments are split on blanks, with double quotes grouping and the
// backslash rules of the Microsoft C runtime ("\"" is a quote, "\\\"" a
// backslash and a quote, "" inside quotes a quote).
CommandLine SplitCommandLine(const QString& command_line);

// Where a program name leads: a name with a slash stands as it is; a bare
// name is looked up in the executable's folder, then along PATH. Empty when
// a bare name is found nowhere.
QString ResolveProgram(const QString& program);

// The core of WinExecAndWait32: starts the program without a shell and with
// no descriptors but stdin, stdout and stderr, then blocks (processing no
// messages) for at most timeout_ms (negative: without limit). Returns
// WAIT_OBJECT_0 when the program ended, WAIT_TIMEOUT when it still runs (it is
// left running and reaped whenever it ends), or the start error as a Windows
// system error code. As CreateProcess does, an unquoted program path with
// blanks is taken up to the first blank at which it names an existing file.
uint32_t StartProcessAndWait(const QString& command_line, uint16_t show_state, int timeout_ms);

// The Windows error code for an errno value from starting a program.
uint32_t ErrorCodeFromErrno(int error);

// Opens a document, folder or URL with the desktop's handler, as ShellExecute
// with "open" does. False when no handler took it. The switchboard's browser
// slot: a test backend only records the request.
bool OpenDocument(const QString& path_or_url);

}  // namespace win
