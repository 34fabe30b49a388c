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

enum class Decorations { Full, BorderOnly, None };
// The frame the window manager draws (_MOTIF_WM_HINTS), keeping the window.
void SetDecorations(QWidget* window, Decorations decorations);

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

}  // namespace win
