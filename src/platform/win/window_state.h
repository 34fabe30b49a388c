#pragma once

// A top-level window's state as the X window manager keeps it, changed on
// the existing native window: stacking above others, the taskbar entry and
// the decorations. Without an X display these do nothing.

#include <QMargins>
#include <optional>

class QWidget;

namespace win {

// _NET_WM_STATE_ABOVE: topmost, without moving, sizing or activating.
void SetStayOnTop(QWidget* window, bool on);
// _NET_WM_STATE_SKIP_TASKBAR: no taskbar entry.
void SetSkipTaskbar(QWidget* window, bool on);
// The state's atom is set on the window now ("_NET_WM_STATE_ABOVE").
bool HasWmState(const QWidget* window, const char* state);

// The frame a window asks the window manager for: its border, its title
// bar and the title bar's buttons, kept above other windows or not.
struct Frame {
  enum Border { Sizeable, Fixed, Dialog, Tool, SizeableTool, NoBorder };
  Border border = Sizeable;
  bool title = true;
  bool close = true, minimise = true, maximise = true;
  bool stay_on_top = false;
};
// Gives the window that frame (a shown window shows again with it).
void SetFrame(QWidget* window, const Frame& frame);

enum class Decorations { Full, BorderOnly, None };
// The frame the window manager draws (_MOTIF_WM_HINTS), keeping the window.
void SetDecorations(QWidget* window, Decorations decorations);
// Whether the window manager draws a border only with its title bar (xfwm4
// reads both Motif bits as one), known from its name or, once seen, noted.
bool BorderComesWithTitle();
void NoteBorderComesWithTitle();

// Waits (running events) until the window manager's frame differs from
// `before`, at most `ms`; the frame then, nothing without a window manager.
std::optional<QMargins> WaitForFrameChange(const QWidget* window, const QMargins& before, int ms);

// A press of the left button on `handle` (or on a child that leaves the
// press to it) moves `window` once the pointer, the button held, has
// travelled past the platform's drag distance; a press that does not travel
// stays a click, and other buttons never move the window. The window is
// moved here, keeping under the pointer where it was pressed: the window
// manager's own move takes the pointer and the focus, and after a quick
// release some go on moving the window until the next click.
void MoveOnDrag(QWidget* handle, QWidget* window);

// The program's window a box or dialog shown now is raised from: the modal
// one, else the active one, else the program's window on top of the others.
// Never `except` (the box itself); null when the program shows none.
QWidget* RaisingWindow(const QWidget* except = nullptr);
// A box or dialog about to show: transient for the window that raises it.
void PrepareModal(QWidget* box);
// The box or dialog shown: transient for that window whatever its kind
// and, while any other window of the program stays on top, on top as well, so that it lies above
// all of the program's windows. Returns whether it was put on top (EndModal takes that back).
bool KeepAboveProgram(QWidget* box);
void EndModal(QWidget* box, bool put_on_top);

}  // namespace win
