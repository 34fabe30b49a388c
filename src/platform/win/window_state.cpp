/*
 * Reads and changes X window properties for Qt widgets, and uses what it reads to place dialogs
 * above the program's other windows. The X paths start from display(), which gives null when Qt
 * does not run on xcb; callers then return early or go on with what Qt knows. State changes meet
 * in change_state(), and HasWmState() reads the same property back. For a modal box,
 * PrepareModal() runs before the show, KeepAboveProgram() after it, and EndModal() takes the
 * latter's result.
 */
#include "platform/win/window_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "platform/vcl/wm_frame.h"

// After Qt: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace win {
namespace {

// The connection belongs to Qt, so callers use it and must not close it.
Display* display() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->display() : nullptr;
}

// False asks the server to create a name it does not know, so callers need no check for a missing
// atom.
Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// A missing property comes back with format 0 and gives an empty list. The length 64 is in 32-bit
// units, so at most 64 atoms are read.
std::vector<Atom> read_states(Display* d, Window w) {
  std::vector<Atom> states;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, atom(d, "_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands out format 32 data as an array of long, eight bytes each on 64-bit Linux. Atom
    // has that same size, and count is in items, not bytes.
    const auto* v = reinterpret_cast<const Atom*>(data);
    states.assign(v, v + count);
  }
  if (data) XFree(data);
  return states;
}

// Who may write _NET_WM_STATE depends on mapping: before it the client sets the property itself,
// afterwards it must ask the window manager with a message to the root window. Note that winId()
// creates the native window if there is none yet.
void change_state(QWidget* window, const char* name, bool on) {
  Display* d = display();
  if (!d || !window) return;
  const Window w = window->winId();
  const Atom state = atom(d, name);
  const bool mapped = window->windowHandle() && window->windowHandle()->isVisible();
  if (!mapped) {
    // Read by the window manager when the window is mapped.
    std::vector<Atom> states = read_states(d, w);
    // The whole property is replaced below, so the other states are carried over. Erasing first
    // avoids duplicates: {A, B} with B turned on again stays {A, B}, and with B turned off becomes
    // {A}.
    std::erase(states, state);
    if (on) states.push_back(state);
    XChangeProperty(d, w, atom(d, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), int(states.size()));
  } else {
    // The zeroed event also fills l[2], where zero means that no second state changes with this
    // one.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atom(d, "_NET_WM_STATE");
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0;  // add or remove
    e.xclient.data.l[1] = long(state);
    e.xclient.data.l[3] = 1;  // from an application
    // The event names the window but goes to the root, with the masks under which a window manager
    // listens there.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
  }
  // Without the flush the request could sit in Xlib's buffer until something else sends it.
  XFlush(d);
}

}  // namespace

void SetStayOnTop(QWidget* window, bool on) { change_state(window, "_NET_WM_STATE_ABOVE", on); }

void SetSkipTaskbar(QWidget* window, bool on) {
  change_state(window, "_NET_WM_STATE_SKIP_TASKBAR", on);
}

// The created check comes before winId(), which would otherwise make a native window just to
// answer a question. For a mapped window a change shows here only after the window manager has
// acted on it.
bool HasWmState(const QWidget* window, const char* state) {
  Display* d = display();
  if (!d || !window || !window->testAttribute(Qt::WA_WState_Created)) return false;
  const std::vector<Atom> states = read_states(d, window->winId());
  return std::find(states.begin(), states.end(), atom(d, state)) != states.end();
}

// The flags are built from nothing, so any window flag set elsewhere and not covered by Frame is
// dropped.
void SetFrame(QWidget* window, const Frame& frame) {
  if (!window) return;
  // Noted first because setWindowFlags() hides the window.
  const bool was_visible = window->isVisible();
  const bool tool = frame.border == Frame::Tool || frame.border == Frame::SizeableTool;
  Qt::WindowFlags flags = frame.border == Frame::Dialog ? Qt::Dialog : tool ? Qt::Tool : Qt::Window;
  if (frame.stay_on_top) flags |= Qt::WindowStaysOnTopHint;
  if (frame.border == Frame::NoBorder) {
    flags |= Qt::FramelessWindowHint;
  } else {
    // Only the buttons asked for (Qt's hints become the window manager's).
    flags |= Qt::CustomizeWindowHint;
    if (frame.title) flags |= Qt::WindowTitleHint;
    if (frame.title && frame.close) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // A Fixed frame with every button asked for gets close and minimise but no maximise; Dialog
    // and the tool kinds get close alone.
    const bool can_size = frame.border == Frame::Fixed || frame.border == Frame::Sizeable;
    if (frame.title && can_size && frame.minimise) flags |= Qt::WindowMinimizeButtonHint;
    if (frame.title && frame.border == Frame::Sizeable && frame.maximise)
      flags |= Qt::WindowMaximizeButtonHint;
  }
  // Equal flags end here, which spares a shown window the hide and show.
  if (flags == window->windowFlags()) return;
  window->setWindowFlags(flags);
  if (was_visible) window->show();
}

void SetDecorations(QWidget* window, Decorations decorations) {
  Display* d = display();
  if (!d || !window) return;
  // flags, functions, decorations, input mode, status
  // A border alone: with the resize handle too, window managers keep the title.
  constexpr long kDecorationsFlag = 2, kAll = 1, kBorder = 2;
  long hints[5] = {kDecorationsFlag, 0, 0, 0, 0};
  const Atom motif = atom(d, "_MOTIF_WM_HINTS");
  {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // An existing property is taken over only when it has all five fields; otherwise the defaults
    // above stay. This keeps the functions, input mode and status that were set before.
    if (XGetWindowProperty(d, window->winId(), motif, 0, 5, False, motif, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32 && count == 5) {
      const auto* v = reinterpret_cast<const long*>(data);
      std::copy(v, v + 5, hints);
    }
    if (data) XFree(data);
  }
  // The flag makes the decorations field count, and the OR keeps the other flags: 1 becomes 3.
  // With the flag set, a field of 0 means no decorations rather than no wish.
  hints[0] |= kDecorationsFlag;
  hints[2] = decorations == Decorations::Full         ? kAll
             : decorations == Decorations::BorderOnly ? kBorder
                                                      : 0;
  XChangeProperty(d, window->winId(), motif, motif, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(hints), 5);
  XFlush(d);
}

namespace {

// One flag for the whole process; once set, nothing here clears it.
bool& border_comes_with_title() {
  static bool noted = false;
  return noted;
}

// The window manager's name (_NET_SUPPORTING_WM_CHECK, _NET_WM_NAME).
QByteArray wm_name(Display* d) {
  // Reads a property holding a single window id; 0 when it is missing or has another form.
  auto window_of = [d](Window w, Atom property) -> Window {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = 0;
    if (XGetWindowProperty(d, w, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count == 1)
      found = *reinterpret_cast<const Window*>(data);
    if (data) XFree(data);
    return found;
  };
  const Atom check = atom(d, "_NET_SUPPORTING_WM_CHECK");
  const Window wm = window_of(DefaultRootWindow(d), check);
  // A stale check window from a manager that has gone does not point at itself.
  if (!wm || window_of(wm, check) != wm) return {};
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  QByteArray name;
  // Format 8 makes count a number of bytes. The 64 units read allow a name of up to 256 bytes.
  if (XGetWindowProperty(d, wm, atom(d, "_NET_WM_NAME"), 0, 64, False, atom(d, "UTF8_STRING"),
                         &type, &format, &count, &after, &data) == Success &&
      data && format == 8)
    name = QByteArray(reinterpret_cast<const char*>(data), int(count));
  if (data) XFree(data);
  return name;
}

}  // namespace

// A noted observation wins over the name. Without one the name is read again on each call, so a
// replaced window manager is recognised.
bool BorderComesWithTitle() {
  if (border_comes_with_title()) return true;
  Display* d = display();
  return d && wm_name(d).compare("xfwm4", Qt::CaseInsensitive) == 0;
}

void NoteBorderComesWithTitle() { border_comes_with_title() = true; }

// The frame is polled about every 10 ms, and the local loop lets other handlers run meanwhile, so
// callers must expect their state to change during the call. On timeout the result still equals
// `before`; callers have to compare to tell.
std::optional<QMargins> WaitForFrameChange(const QWidget* window, const QMargins& before, int ms) {
  QElapsedTimer clock;
  clock.start();
  std::optional<QMargins> frame = vcl::WmFrame(window);
  while (frame && *frame == before && clock.elapsed() < ms) {
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
    frame = vcl::WmFrame(window);
  }
  return frame;
}

namespace {

// The Qt flag does not show what SetStayOnTop() did to the native window, so the state property is
// asked as well.
bool on_top(const QWidget* w) {
  return (w->windowFlags() & Qt::WindowStaysOnTopHint) || HasWmState(w, "_NET_WM_STATE_ABOVE");
}

// The program's framed windows that the window manager stacks, bottom to top.
std::vector<QWidget*> stacked_windows(const QWidget* except) {
  std::vector<QWidget*> windows;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == except || !w->isVisible() || w->windowType() == Qt::Popup ||
        w->windowType() == Qt::ToolTip || w->testAttribute(Qt::WA_DontShowOnScreen))
      continue;
    windows.push_back(w);
  }
  Display* d = display();
  // Without X there is no stacking list, and the windows stay in Qt's order.
  if (!d) return windows;
  std::vector<Window> order;
  {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), atom(d, "_NET_CLIENT_LIST_STACKING"), 0, 4096,
                           False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
      const auto* v = reinterpret_cast<const Window*>(data);
      order.assign(v, v + count);
    }
    if (data) XFree(data);
  }
  // With the list {A, X, B}, A ranks 0 and B ranks 2; a window not listed ranks -1 and sorts below
  // both.
  auto rank = [&](QWidget* w) {
    const auto it = std::find(order.begin(), order.end(), Window(w->winId()));
    return it == order.end() ? -1 : int(it - order.begin());
  };
  // Stable, so that windows sharing rank -1 keep their order among themselves.
  std::stable_sort(windows.begin(), windows.end(),
                   [&](QWidget* a, QWidget* b) { return rank(a) < rank(b); });
  return windows;
}

}  // namespace

QWidget* RaisingWindow(const QWidget* except) {
  for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow()})
    if (w && w != except && w->isVisible()) return w->window();
  const std::vector<QWidget*> windows = stacked_windows(except);
  return windows.empty() ? nullptr : windows.back();
}

void PrepareModal(QWidget* box) {
  if (!box || box->parentWidget()) return;  // a child box is transient for its parent already
  QWidget* owner = RaisingWindow(box);
  // Creates the native window, so that windowHandle() exists and the owner is set before the box
  // is shown.
  box->winId();
  if (owner && box->windowHandle()) box->windowHandle()->setTransientParent(owner->windowHandle());
}

bool KeepAboveProgram(QWidget* box) {
  if (!box) return false;
  // Qt names the transient parent of dialog windows only; a modal window of
  // another kind gets it here.
  Display* d = display();
  const QWindow* parent = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
  if (d && parent && box->windowType() != Qt::Dialog) {
    const Window owner = parent->winId();
    XChangeProperty(d, box->winId(), XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&owner), 1);
    XFlush(d);
  }
  // A box that is on top already returns false, so that EndModal() does not take away a state that
  // was not set here.
  if (on_top(box)) return false;
  for (QWidget* w : stacked_windows(box))
    if (on_top(w)) {
      SetStayOnTop(box, true);
      return true;
    }
  return false;
}

void EndModal(QWidget* box, bool put_on_top) {
  if (box && put_on_top) SetStayOnTop(box, false);
}

namespace {

// Watches the handle's mouse events and is deleted with the handle, its parent. The moved window
// is held as a plain pointer and must outlive the handle.
class DragMover : public QObject {
 public:
  DragMover(QWidget* handle, QWidget* window) : QObject(handle), window_(window) {
    handle->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(e);
        // Pressing another button during a drag clears this, and the drag stays ended until the
        // next left press.
        pressed_ = press->button() == Qt::LeftButton;
        moving_ = false;
        from_ = press->globalPosition().toPoint();
        origin_ = window_->pos();
        return false;
      }
      case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(e);
        if (!pressed_ || !(move->buttons() & Qt::LeftButton)) return false;
        const QPoint travel = move->globalPosition().toPoint() - from_;
        // With a drag distance of 10, a travel of (6, 3) counts 9 and stays a click, while (6, 4)
        // starts the move. Once moving, the test is skipped, so the window can be brought back to
        // its start.
        if (!moving_ &&
            travel.manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
          return false;
        moving_ = true;
        // Start position plus total travel in screen coordinates, so the window's own movement
        // does not disturb the sum.
        window_->move(origin_ + travel);
        return true;
      }
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) pressed_ = moving_ = false;
        // The release is passed on, so the handle can still complete its click.
        return false;
      default:
        return false;
    }
  }

 private:
  QWidget* window_;
  bool pressed_ = false;
  bool moving_ = false;
  QPoint from_, origin_;
};

}  // namespace

void MoveOnDrag(QWidget* handle, QWidget* window) { new DragMover(handle, window); }

}  // namespace win
