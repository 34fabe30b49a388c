#pragma once

// The desktop as a user meets it on an X display: input sent through XTest
// to screen positions, the screen's picture, and the windows as the X server
// and the window manager keep them (frames, places, stacking, focus). It
// works on any window of the display, also another process's, by its X id.

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>
#include <optional>
#include <vector>

class QWidget;
namespace vcl {
class TMainMenu;
class TMenuItem;
}  // namespace vcl

namespace testsupport::desktop {

using WindowId = unsigned long;  // an X window

// Whether the tests run on an X display (Qt on xcb); the rest needs one.
bool Available();
// The running window manager's name ("Openbox", "Xfwm4"); empty without one.
QString WindowManager();

// --- input (XTest): each call lets the program handle what it sent
void MoveTo(const QPoint& screen);
void Press(int button = 1);
void Release(int button = 1);
void ClickAt(const QPoint& screen, int button = 1);
void DoubleClickAt(const QPoint& screen, int button = 1);
// Press at `from`, move in `steps` steps, release at `to`.
void Drag(const QPoint& from, const QPoint& to, int button = 1, int steps = 10);
// A key by its Qt code (Qt::Key_Return, Qt::Key_A, Qt::Key_F7...), pressed
// and released with the modifiers held.
void Key(int qt_key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void KeyDown(int qt_key);
void KeyUp(int qt_key);
// The pointer's screen position now.
QPoint Pointer();
// Chooses a menu item with the mouse: the menu bar's title, then each
// submenu as it opens on the screen. False when a menu did not open or the
// item is not on it.
bool ChooseFromMenu(vcl::TMainMenu* menu, vcl::TMenuItem* item);
// The same on a pop-up menu, opened by the right button on the widget's middle.
bool ChooseFromPopup(const QWidget* where, vcl::TMenuItem* item);
// Runs `steps` once the window is on the screen and settled (inside the
// wait of whatever showed it, a modal one too); returns at once. Call it
// before the action that shows the window. Fails the test after 10 s.
void WhenShown(const QWidget* window, std::function<void()> steps);
// The same for the next message box (or other Qt dialog) of the program.
void WhenBoxShown(std::function<void(QWidget* box)> steps);
// From now on message boxes show on the screen as the real program shows
// them (file dialogs and input boxes stay scripted: testsupport::Dialogs()).
void ShowBoxesOnScreen();

// --- the screen
// The root window's picture of a screen rectangle (what the screen shows).
QImage Grab(const QRect& screen);
QColor PixelAt(const QPoint& screen);
QRect ScreenRect();
// What the X server holds for `widget`'s part of its top-level window, the
// child windows a video sink draws into included, whatever covers it on
// the screen (windows of tests running beside this one, say). The top-level
// is redirected off screen at the first call (automatic: the screen shows
// the same) and draws itself anew. Null while the window is not mapped.
QImage WindowShows(const QWidget* widget);

// --- windows
// A top-level widget's X window (created if need be).
WindowId IdOf(const QWidget* window);
// The client area in screen coordinates, as the X server has it.
QRect ClientRect(WindowId window);
// The frame the window manager announces (_NET_FRAME_EXTENTS).
std::optional<QMargins> FrameExtents(WindowId window);
// The client area with the frame around it; the client area without a frame.
QRect OuterRect(WindowId window);
// A widget's rectangle on the screen, placed by where the X server has its
// top-level window (not by what Qt believes).
QRect ScreenRectOf(const QWidget* widget);
QPoint ScreenCenterOf(const QWidget* widget);
// Mapped and viewable.
bool Viewable(WindowId window);
// The managed windows bottom to top (_NET_CLIENT_LIST_STACKING).
std::vector<WindowId> Stacking();
// `upper` lies above `lower` in the stacking order (both managed).
bool StackedAbove(WindowId upper, WindowId lower);
// The topmost managed, viewable window whose outer rectangle holds the
// point: the one a click there reaches. 0 for the bare desktop.
WindowId TopmostAt(const QPoint& screen);
WindowId ActiveWindow();
// WM_TRANSIENT_FOR; 0 when not set.
WindowId TransientFor(WindowId window);
// The atom names of a window's _NET_WM_STATE and _NET_WM_WINDOW_TYPE.
QStringList WmState(WindowId window);
QStringList WindowType(WindowId window);
// What the window manager lets the user do with it (_NET_WM_ALLOWED_ACTIONS:
// "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ"...).
QStringList AllowedActions(WindowId window);
QString Title(WindowId window);
// The program's managed windows whose title is `title`.
std::vector<WindowId> WindowsTitled(const QString& title);
// The buttons the window asks its frame for (_MOTIF_WM_HINTS functions);
// every button when it asks nothing.
struct FrameButtons {
  bool close = true, minimise = true, maximise = true;
  bool operator==(const FrameButtons&) const = default;
};
FrameButtons AskedButtons(WindowId window);

// Runs the program's events until the window is viewable, framed (when a
// window manager runs) and its outer rectangle has kept still for a while;
// false when that did not happen within `ms`.
bool WaitSettled(WindowId window, int ms = 10000);
// Runs the program's events for `ms`.
void Pump(int ms);

}  // namespace testsupport::desktop
