/*
 * Drives and inspects the program from outside, as a user at an X11 desktop would: input is faked
 * through XTest, and windows, properties and pixels are read back from the X server. These
 * requests share one private display connection, opened only under Qt's xcb platform; without it
 * the input functions send nothing. Mouse and keyboard functions finish with sent(), which syncs
 * the server and then runs Qt's events, so a call can re-enter the program's own handlers. The
 * menu functions find an item's place on the screen and click there. WhenShown and WhenBoxShown
 * poll from a timer, so they can be armed before the window opens.
 */
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <set>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/menus.h"

// After Qt: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/keysym.h>

namespace testsupport::desktop {
namespace {

// A connection of its own, so what is read here never waits on Qt's.
Display* dpy() {
  // Decided once, at the first call, and kept for the process. Before the QGuiApplication exists
  // the platform name is empty, so a call that early would fix the result at null.
  static Display* d = QGuiApplication::platformName() == "xcb" ? XOpenDisplay(nullptr) : nullptr;
  return d;
}

Window root() { return DefaultRootWindow(dpy()); }

Atom atom(const char* name) { return XInternAtom(dpy(), name, False); }

// A property's items of the given format (8 or 32 bits), copied; empty when
// the window has none.
template <class Item>
std::vector<Item> read_items(WindowId w, const char* name, Atom type, int format_wanted) {
  std::vector<Item> items;
  if (!dpy() || !w) return items;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The limit of 4096 counts 32-bit units, so at most 16 KB are read. A property of another type
  // still returns Success but with no items.
  if (XGetWindowProperty(dpy(), w, atom(name), 0, 4096, False, type, &actual, &format, &count,
                         &after, &data) == Success &&
      data && format == format_wanted) {
    // Xlib hands out format 32 items as longs, 8 bytes each on 64-bit Linux, which is why
    // property() reads unsigned long and not a 32-bit type.
    const auto* v = reinterpret_cast<const Item*>(data);
    items.assign(v, v + count);
  }
  // Data can be set even when the format did not match, so it is freed outside the branch.
  if (data) XFree(data);
  return items;
}

// A property as 32-bit items (windows, atoms, cardinals).
std::vector<unsigned long> property(WindowId w, const char* name, Atom type) {
  return read_items<unsigned long>(w, name, type, 32);
}

QString text_property(WindowId w, const char* name, Atom type) {
  const std::vector<char> text = read_items<char>(w, name, type, 8);
  return QString::fromUtf8(text.data(), int(text.size()));
}

QStringList atom_names(WindowId w, const char* name) {
  QStringList names;
  for (unsigned long a : property(w, name, XA_ATOM)) {
    char* n = XGetAtomName(dpy(), Atom(a));
    if (n) {
      names << QString::fromLatin1(n);
      XFree(n);
    }
  }
  return names;
}

// Lets the program take in what was sent.
void sent() {
  // XSync returns once the server has handled the requests. The resulting events reach the program
  // over Qt's connection, so its event loop must run as well.
  XSync(dpy(), False);
  Pump(40);
}

struct KeyName {
  int qt;
  KeySym sym;
};

// Only keys that the offsets in keysym() cannot reach; a test that needs another key adds it here.
constexpr KeyName kKeys[] = {
    {Qt::Key_Return, XK_Return},
    {Qt::Key_Enter, XK_KP_Enter},
    {Qt::Key_Escape, XK_Escape},
    {Qt::Key_Tab, XK_Tab},
    {Qt::Key_Backspace, XK_BackSpace},
    {Qt::Key_Space, XK_space},
    {Qt::Key_Delete, XK_Delete},
    {Qt::Key_Left, XK_Left},
    {Qt::Key_Right, XK_Right},
    {Qt::Key_Up, XK_Up},
    {Qt::Key_Down, XK_Down},
    {Qt::Key_Home, XK_Home},
    {Qt::Key_End, XK_End},
    {Qt::Key_PageUp, XK_Prior},
    {Qt::Key_PageDown, XK_Next},
    {Qt::Key_Comma, XK_comma},
    {Qt::Key_Period, XK_period},
    {Qt::Key_Backslash, XK_backslash},
    {Qt::Key_Plus, XK_plus},
    {Qt::Key_Minus, XK_minus},
    {Qt::Key_Shift, XK_Shift_L},
    {Qt::Key_Control, XK_Control_L},
    {Qt::Key_Alt, XK_Alt_L},
};

KeySym keysym(int qt_key) {
  // Letters, digits and function keys are consecutive in both numberings, so an offset is enough:
  // Qt::Key_C is Key_A + 2 and becomes XK_a + 2, XK_c.
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return XK_a + (qt_key - Qt::Key_A);
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return XK_0 + (qt_key - Qt::Key_0);
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F12) return XK_F1 + (qt_key - Qt::Key_F1);
  for (const KeyName& k : kKeys)
    if (k.qt == qt_key) return k.sym;
  return NoSymbol;
}

// Presses or releases the physical key that carries the symbol and adds no Shift of its own. It
// does not sync: callers queue a whole combination and then call sent() once.
void key_event(int qt_key, bool down) {
  if (!dpy()) return;
  const KeyCode code = XKeysymToKeycode(dpy(), keysym(qt_key));
  if (!code) return;
  XTestFakeKeyEvent(dpy(), code, down, CurrentTime);
}

std::vector<int> modifier_keys(Qt::KeyboardModifiers m) {
  std::vector<int> keys;
  if (m & Qt::ControlModifier) keys.push_back(Qt::Key_Control);
  if (m & Qt::ShiftModifier) keys.push_back(Qt::Key_Shift);
  if (m & Qt::AltModifier) keys.push_back(Qt::Key_Alt);
  return keys;
}

bool viewable_output(Window w, XWindowAttributes* a) {
  // InputOnly windows draw nothing but can lie over others, so they must not count as the window
  // seen at a point.
  return XGetWindowAttributes(dpy(), w, a) && a->map_state == IsViewable &&
         a->c_class == InputOutput;
}

// The window below `w` (a frame) that the window manager manages: the one
// with WM_STATE.
Window client_below(Window w) {
  if (!property(w, "WM_STATE", atom("WM_STATE")).empty()) return w;
  Window root_return = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(dpy(), w, &root_return, &parent, &children, &count)) {
    // Children are listed bottom to top, so counting down searches the uppermost subtree first,
    // depth first, and stops at the first hit.
    for (unsigned int i = count; i-- > 0 && !found;) found = client_below(children[i]);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

bool Available() { return dpy() != nullptr; }

QString WindowManager() {
  if (!dpy()) return {};
  // A window manager that has just started may name itself a moment later.
  QElapsedTimer clock;
  clock.start();
  do {
    const auto check = property(root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    // Without this property no window manager has announced itself, so the answer is empty at
    // once; only a missing name is waited for.
    if (check.empty()) return {};
    const QString name = text_property(check.front(), "_NET_WM_NAME", atom("UTF8_STRING"));
    if (!name.isEmpty()) return name;
    Pump(50);
  } while (clock.elapsed() < 5000);
  return {};
}

void MoveTo(const QPoint& p) {
  if (!dpy()) return;
  // Screen -1 means the one the pointer is on.
  XTestFakeMotionEvent(dpy(), -1, p.x(), p.y(), CurrentTime);
  sent();
}

void Press(int button) {
  if (!dpy()) return;
  XTestFakeButtonEvent(dpy(), button, True, CurrentTime);
  sent();
}

void Release(int button) {
  if (!dpy()) return;
  XTestFakeButtonEvent(dpy(), button, False, CurrentTime);
  sent();
}

void ClickAt(const QPoint& p, int button) {
  MoveTo(p);
  Press(button);
  Release(button);
}

void DoubleClickAt(const QPoint& p, int button) {
  if (!dpy()) return;
  MoveTo(p);
  // Both clicks are queued without sent() between them, so its 40 ms pause does not eat into the
  // double-click interval.
  for (int i = 0; i < 2; ++i) {
    XTestFakeButtonEvent(dpy(), button, True, CurrentTime);
    XTestFakeButtonEvent(dpy(), button, False, CurrentTime);
  }
  sent();
}

void Drag(const QPoint& from, const QPoint& to, int button, int steps) {
  MoveTo(from);
  Press(button);
  steps = std::max(1, steps);
  // Each step pumps events, so the program sees separate moves. From x 0 to 100 in 4 steps the
  // pointer visits 25, 50, 75 and 100; the last step always lands on the target, before the
  // release.
  for (int i = 1; i <= steps; ++i) MoveTo(from + (to - from) * i / steps);
  Release(button);
}

void KeyDown(int qt_key) {
  key_event(qt_key, true);
  sent();
}

void KeyUp(int qt_key) {
  key_event(qt_key, false);
  sent();
}

void Key(int qt_key, Qt::KeyboardModifiers modifiers) {
  const std::vector<int> held = modifier_keys(modifiers);
  for (int k : held) key_event(k, true);
  key_event(qt_key, true);
  key_event(qt_key, false);
  // Modifiers come up in reverse order, as nested keys would: Control, Shift, key, then Shift and
  // Control released.
  for (auto k = held.rbegin(); k != held.rend(); ++k) key_event(*k, false);
  sent();
}

QPoint Pointer() {
  if (!dpy()) return {};
  Window r = 0, child = 0;
  int x = 0, y = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(dpy(), root(), &r, &child, &x, &y, &wx, &wy, &mask);
  return {x, y};
}

namespace {

// Waits (running events) for the menu to be open on the screen.
bool menu_open(QMenu* menu) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 5000) {
    // Qt reports a menu visible before the server has mapped it, and a click sent then would hit
    // whatever lies below.
    if (menu->isVisible() && Viewable(IdOf(menu))) {
      Pump(60);  // its items laid out and drawn
      return true;
    }
    Pump(20);
  }
  return false;
}

}  // namespace

namespace {

// Records a test failure without ending the test; the false result lets callers report and return
// in one statement.
bool menu_fail(const vcl::TMenuItem* i, const char* why) {
  ADD_FAILURE() << '"' << i->Caption().toStdString() << "\" " << why;
  return false;
}

// The items from the first below the menu's root down to `item`.
std::vector<vcl::TMenuItem*> menu_path(vcl::TMenuItem* item) {
  std::vector<vcl::TMenuItem*> path;
  // The root has no parent and is left out: for an item Open under File the path is File, Open.
  for (vcl::TMenuItem* i = item; i && i->Parent(); i = i->Parent()) path.insert(path.begin(), i);
  return path;
}

// Clicks each item of the path on the menus as they open, the first on `first`.
bool choose_on(vcl::TMenuItem* first, const std::vector<vcl::TMenuItem*>& path) {
  // The item whose submenu must be open next. For a pop-up it starts as the menu's root, for a
  // menu bar as the title already clicked.
  vcl::TMenuItem* holder = first;
  for (vcl::TMenuItem* item : path) {
    QMenu* open = holder->SubMenu();
    if (!open || !menu_open(open)) return menu_fail(holder, "did not open");
    const QRect at = open->actionGeometry(item->Action());
    if (at.isEmpty() || !item->Visible()) return menu_fail(item, "is not on its menu");
    if (!item->Enabled()) return menu_fail(item, "is disabled");
    // For an item with a submenu this click opens it, and the next round waits for it.
    ClickAt(ScreenRectOf(open).topLeft() + at.center());
    holder = item;
  }
  return true;
}

}  // namespace

bool ChooseFromMenu(vcl::TMainMenu* menu, vcl::TMenuItem* item) {
  const std::vector<vcl::TMenuItem*> path = menu_path(item);
  if (!menu || path.empty()) return false;
  QMenuBar* bar = menu->Bar();
  const QRect title = bar->actionGeometry(path.front()->Action());
  if (title.isEmpty() || !path.front()->Visible())
    return menu_fail(path.front(), "is not on the menu bar");
  ClickAt(ScreenRectOf(bar).topLeft() + title.center());
  // The title is already clicked, so only the rest of the path remains; if the item is itself a
  // title, nothing does.
  return choose_on(path.front(), {path.begin() + 1, path.end()});
}

bool ChooseFromPopup(const QWidget* where, vcl::TMenuItem* item) {
  const std::vector<vcl::TMenuItem*> path = menu_path(item);
  if (!where || path.empty()) return false;
  // Button 3 is the right button, which asks for the pop-up menu.
  ClickAt(ScreenCenterOf(where), 3);
  return choose_on(path.front()->Parent(), path);
}

void WhenShown(const QWidget* window, std::function<void()> steps) {
  auto* poll = new QTimer;
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  // The window may be destroyed while the timer polls; the pointer then turns null and the wait
  // ends in a failure after 10 seconds.
  QPointer<const QWidget> watched(window);
  QObject::connect(poll, &QTimer::timeout, [=] {
    const bool shown = watched && watched->isVisible() && Viewable(IdOf(watched));
    if (!shown && clock->elapsed() < 10000) return;
    // Stopped before the steps, because they run nested event loops in which the timer would fire
    // again. deleteLater() keeps the timer, and with it this lambda's captures, alive until
    // control is back in the outer loop.
    poll->stop();
    poll->deleteLater();
    if (!shown) {
      ADD_FAILURE() << "the window did not show: "
                    << (watched ? watched->objectName().toStdString() : "(gone)");
      return;
    }
    WaitSettled(IdOf(watched), 5000);
    steps();
  });
  poll->start(20);
}

namespace {

QWidget* shown_box() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QDialog*>(w) && w->isVisible() && Viewable(IdOf(w))) return w;
  return nullptr;
}

// Keeps file and input requests on scripted answers and sends the other kinds to Qt's real
// dialogs, where WhenBoxShown can find and click them.
class BoxesOnScreen : public vcl::ScriptedDialogs {
 public:
  vcl::DialogAnswer Show(const vcl::DialogRequest& r) override {
    const bool file = r.kind == vcl::DialogKind::OpenFile || r.kind == vcl::DialogKind::SaveFile ||
                      r.kind == vcl::DialogKind::Input;
    if (file) return ScriptedDialogs::Show(r);
    return qt_->Show(r);
  }

 private:
  std::unique_ptr<vcl::DialogService> qt_ = vcl::MakeQtDialogs();
};

}  // namespace

void WhenBoxShown(std::function<void(QWidget* box)> steps) {
  // Lives on the heap because the function returns at once. The timer also fires inside a modal
  // box's own event loop, which is how the steps get to run while the opening call is still
  // blocked.
  auto* poll = new QTimer;
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(poll, &QTimer::timeout, [=] {
    QWidget* box = shown_box();
    if (!box && clock->elapsed() < 10000) return;
    poll->stop();
    poll->deleteLater();
    if (!box) {
      ADD_FAILURE() << "no box showed";
      return;
    }
    WaitSettled(IdOf(box), 5000);
    steps(box);
  });
  poll->start(20);
}

void ShowBoxesOnScreen() { vcl::SetDialogService(std::make_unique<BoxesOnScreen>()); }

QRect ScreenRect() {
  if (!dpy()) return {};
  return QRect(0, 0, DisplayWidth(dpy(), DefaultScreen(dpy())),
               DisplayHeight(dpy(), DefaultScreen(dpy())));
}

namespace {
QImage to_qimage(XImage* image, int width, int height) {
  QImage out(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // Expects 8 bits per colour with red highest: 0xff8000 gives red 255, green 128, blue 0.
      out.setPixel(x, y, qRgb((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff));
    }
  return out;
}

// Xlib's default handler ends the process on an error; this one counts it instead. Handlers apply
// to the whole process, not to one connection.
int x_failed = 0;
int note_x_failure(Display*, XErrorEvent*) {
  ++x_failed;
  return 0;
}
}  // namespace

QImage WindowShows(const QWidget* widget) {
  if (!dpy() || !widget || !widget->isVisible()) return {};
  const Window top = Window(widget->window()->winId());
  static std::set<Window> redirected;
  // Redirection gives the window an off-screen pixmap, readable even where other windows cover it.
  // It is asked for once per window, and the pause leaves time to paint into the new pixmap.
  if (redirected.insert(top).second) {
    XCompositeRedirectWindow(dpy(), top, CompositeRedirectAutomatic);
    XSync(dpy(), False);
    Pump(300);
  }
  const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
  XSync(dpy(), False);
  x_failed = 0;
  auto* previous = XSetErrorHandler(&note_x_failure);
  const Pixmap pixmap = XCompositeNameWindowPixmap(dpy(), top);
  // Errors arrive asynchronously: only after this sync does x_failed tell whether the pixmap was
  // named and may be read.
  XSync(dpy(), False);
  XImage* image = x_failed ? nullptr
                           : XGetImage(dpy(), pixmap, at.x(), at.y(), widget->width(),
                                       widget->height(), AllPlanes, ZPixmap);
  XSync(dpy(), False);
  if (!x_failed) XFreePixmap(dpy(), pixmap);
  // Late errors must arrive while the counting handler is still installed.
  XSync(dpy(), False);
  XSetErrorHandler(previous);
  if (!image) return {};
  QImage out = to_qimage(image, widget->width(), widget->height());
  XDestroyImage(image);
  return out;
}

QImage Grab(const QRect& wanted) {
  // XGetImage fails for an area reaching off the screen, so the result can be smaller than asked:
  // 100 pixels wanted from x 1900 on a 1920 wide screen give 20.
  const QRect r = wanted.intersected(ScreenRect());
  if (!dpy() || r.isEmpty()) return {};
  XSync(dpy(), False);
  XImage* image = XGetImage(dpy(), root(), r.x(), r.y(), r.width(), r.height(), AllPlanes, ZPixmap);
  if (!image) return {};
  QImage out = to_qimage(image, r.width(), r.height());
  XDestroyImage(image);
  return out;
}

QColor PixelAt(const QPoint& p) {
  const QImage image = Grab(QRect(p, QSize(1, 1)));
  return image.isNull() ? QColor() : QColor(image.pixel(0, 0));
}

WindowId IdOf(const QWidget* window) { return window ? WindowId(window->window()->winId()) : 0; }

QRect ClientRect(WindowId w) {
  if (!dpy() || !w) return {};
  XWindowAttributes a{};
  if (!XGetWindowAttributes(dpy(), w, &a)) return {};
  int x = 0, y = 0;
  Window child = 0;
  // The attributes hold a position relative to the parent, which is the frame once a window
  // manager has reparented the window, so the origin is translated to the root.
  XTranslateCoordinates(dpy(), w, root(), 0, 0, &x, &y, &child);
  return QRect(x, y, a.width, a.height);
}

std::optional<QMargins> FrameExtents(WindowId w) {
  const auto v = property(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);  // left, right, top, bottom
  // QMargins takes left, top, right, bottom, hence the swapped middle items: 4, 5, 24, 6 becomes
  // left 4, top 24, right 5, bottom 6.
  if (v.size() != 4) return std::nullopt;
  return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

QRect OuterRect(WindowId w) {
  return ClientRect(w).marginsAdded(FrameExtents(w).value_or(QMargins()));
}

QRect ScreenRectOf(const QWidget* widget) {
  if (!widget) return {};
  const QWidget* top = widget->window();
  const QRect client = ClientRect(IdOf(top));
  const QPoint offset = widget->mapTo(top, QPoint(0, 0));
  // The corner comes from the server and the offset and size from Qt, so this counts on a device
  // pixel ratio of 1.
  return QRect(client.topLeft() + offset, widget->size());
}

QPoint ScreenCenterOf(const QWidget* widget) { return ScreenRectOf(widget).center(); }

bool Viewable(WindowId w) {
  XWindowAttributes a{};
  return dpy() && w && XGetWindowAttributes(dpy(), w, &a) && a.map_state == IsViewable;
}

std::vector<WindowId> Stacking() {
  std::vector<WindowId> out;
  if (!dpy()) return out;
  for (unsigned long w : property(root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) out.push_back(w);
  return out;
}

bool StackedAbove(WindowId upper, WindowId lower) {
  const std::vector<WindowId> order = Stacking();
  const auto u = std::find(order.begin(), order.end(), upper);
  const auto l = std::find(order.begin(), order.end(), lower);
  // The list runs bottom to top, so a later place is higher. If either window is not in it, the
  // answer is false both ways round.
  return u != order.end() && l != order.end() && u > l;
}

WindowId TopmostAt(const QPoint& p) {
  if (!dpy()) return 0;
  XSync(dpy(), False);
  Window root_return = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  WindowId found = 0;
  if (XQueryTree(dpy(), root(), &root_return, &parent, &children, &count)) {
    // Children come bottom to top: the real stacking, popups included.
    for (unsigned int i = count; i-- > 0 && !found;) {
      XWindowAttributes a{};
      if (!viewable_output(children[i], &a)) continue;
      // Width and height leave out the border while x and y are its outer corner: 100 wide with a
      // border of 1 covers 102.
      if (!QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width).contains(p))
        continue;
      const Window client = client_below(children[i]);
      // Menus and other pop-ups that the window manager does not manage have no client below, so
      // they are returned themselves.
      found = client ? client : children[i];
    }
  }
  if (children) XFree(children);
  return found;
}

WindowId ActiveWindow() {
  const auto v = property(root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return v.empty() ? 0 : v.front();
}

WindowId TransientFor(WindowId w) {
  const auto v = property(w, "WM_TRANSIENT_FOR", XA_WINDOW);
  return v.empty() ? 0 : v.front();
}

QStringList WmState(WindowId w) { return atom_names(w, "_NET_WM_STATE"); }

QStringList WindowType(WindowId w) { return atom_names(w, "_NET_WM_WINDOW_TYPE"); }

QStringList AllowedActions(WindowId w) { return atom_names(w, "_NET_WM_ALLOWED_ACTIONS"); }

QString Title(WindowId w) {
  if (!dpy() || !w) return {};
  const QString name = text_property(w, "_NET_WM_NAME", atom("UTF8_STRING"));
  return name.isEmpty() ? text_property(w, "WM_NAME", XA_STRING) : name;
}

std::vector<WindowId> WindowsTitled(const QString& title) {
  std::vector<WindowId> out;
  for (WindowId w : Stacking())
    if (Title(w) == title) out.push_back(w);
  return out;
}

FrameButtons AskedButtons(WindowId w) {
  const auto v = property(w, "_MOTIF_WM_HINTS", atom("_MOTIF_WM_HINTS"));
  // Bit 1 of the first item says that the functions field is filled in; without it nothing
  // particular was asked.
  if (v.size() < 3 || !(v[0] & 1)) return {};
  // Functions: 1 all (the others then taken away), 8 minimise, 16 maximise, 32 close.
  const bool all = v[1] & 1;
  // With bit 1 set, a named bit removes its button; otherwise it grants it. 17 (1 + 16) leaves
  // close and minimise without maximise, and 40 (8 + 32) gives the same.
  auto has = [&](unsigned long bit) { return all != bool(v[1] & bit); };
  return {has(32), has(8), has(16)};
}

bool WaitSettled(WindowId w, int ms) {
  QElapsedTimer clock;
  clock.start();
  // Only a window manager sets frame extents, so without one they are not waited for. The clock
  // already runs, so time spent finding the name counts against the limit.
  const bool managed = !WindowManager().isEmpty();
  QRect last;
  int same = 0;
  while (clock.elapsed() < ms) {
    Pump(30);
    if (!Viewable(w) || (managed && !FrameExtents(w))) {
      same = 0;
      continue;
    }
    const QRect now = OuterRect(w);
    same = now == last ? same + 1 : 0;
    last = now;
    // The first reading differs from the empty start, so it takes five equal ones in a row, about
    // 150 ms apart from first to last; losing the window or its frame starts the count again.
    if (same >= 4) return true;
  }
  return false;
}

void Pump(int ms) {
  if (!QCoreApplication::instance()) return;
  // A nested loop rather than a sleep: painting, timers and input handlers go on during the wait.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace testsupport::desktop
