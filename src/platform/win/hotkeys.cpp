/*
 * Registers global key combinations and reports their presses. AddHotKey turns a combination into
 * a keycode and modifiers, grabs them on the X root window and stores the grab under an id. The
 * native event filter compares key presses with those stored grabs and queues Pressed, which looks
 * the combination up again and calls the handler. With the test backend no filter is installed and
 * grabs are only recorded as actions, so Pressed is called directly.
 */
#include "platform/win/hotkeys.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <set>

#include "platform/backends.h"
#include "platform/win/virtual_keys.h"

// After Qt: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace win {
namespace {

std::set<int>& held_elsewhere() {
  static std::set<int> held;
  return held;
}

struct X11 {
  Display* display = nullptr;
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
};

// All members stay null when Qt does not run on xcb, so callers test display or connection before
// use.
X11 x11() {
  X11 x;
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return x;
  auto* app = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!app) return x;
  x.display = app->display();
  x.connection = app->connection();
  if (x.display) x.root = DefaultRootWindow(x.display);
  return x;
}

// The modifier bit NumLock sets (usually Mod2).
unsigned num_lock_mask(Display* display) {
  const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  unsigned mask = 0;
  if (map && num_lock) {
    // The map holds 8 rows, one per modifier bit, each with max_keypermod keycodes. NumLock found
    // in row 4 gives 1 << 4 = 16, which is Mod2Mask.
    for (int m = 0; m < 8 && !mask; ++m)
      for (int k = 0; k < map->max_keypermod; ++k)
        if (map->modifiermap[m * map->max_keypermod + k] == num_lock) {
          mask = 1u << m;
          break;
        }
  }
  if (map) XFreeModifiermap(map);
  return mask ? mask : Mod2Mask;
}

unsigned modifiers_of(int hotkey) {
  unsigned m = 0;
  if (hotkey & scShift) m |= ShiftMask;
  if (hotkey & scCtrl) m |= ControlMask;
  if (hotkey & scAlt) m |= Mod1Mask;
  return m;
}

bool is_test() { return platform::IsTest(platform::Slot::KeyGrabs); }

}  // namespace

// Key presses on the root window that match a grab.
class THotKeyManager::NativeFilter : public QAbstractNativeEventFilter {
 public:
  explicit NativeFilter(THotKeyManager* owner) : owner_(owner) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit only marks events another client sent, so it is masked off before the type is
    // compared.
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS) return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    const X11 x = x11();
    if (!x.display || press->event != x.root) return false;
    const unsigned ignored = LockMask | num_lock_mask(x.display);
    // The lock keys must not matter: Ctrl with NumLock on Mod2 arrives as 0x14 and is compared as
    // 0x04. Other bits, such as mouse buttons, are dropped too.
    const unsigned state = press->state & ~ignored & (ShiftMask | ControlMask | Mod1Mask);
    for (const auto& [id, g] : owner_->grabs_)
      if (g.keycode == press->detail && g.modifiers == state) {
        // Copied because the grab may be gone by the time the queued call runs.
        const int hotkey = g.hotkey;
        // Handlers run after the event is done with, from the event loop.
        QMetaObject::invokeMethod(
            owner_, [o = owner_, hotkey] { o->Pressed(hotkey); }, Qt::QueuedConnection);
        return true;
      }
    return false;
  }

 private:
  THotKeyManager* owner_;
};

THotKeyManager::THotKeyManager(QObject* owner) : QObject(owner) {
  if (!is_test() && x11().display) {
    filter_ = new NativeFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(filter_);
  }
}

THotKeyManager::~THotKeyManager() {
  ClearHotKeys();
  if (filter_) {
    QCoreApplication::instance()->removeNativeEventFilter(filter_);
    delete filter_;
  }
}

bool THotKeyManager::Available() { return is_test() || x11().display != nullptr; }

int THotKeyManager::HotKeyOf(int id) const {
  const auto it = grabs_.find(id);
  return it == grabs_.end() ? 0 : it->second.hotkey;
}

bool THotKeyManager::grab(Grab& g) {
  const QString text = ShortcutText(g.hotkey);
  if (is_test()) {
    if (held_elsewhere().count(g.hotkey)) {
      last_error_ = text + " is held by another program";
      return false;
    }
    return platform::Act(platform::Slot::KeyGrabs, "grab " + text, {});
  }
  const X11 x = x11();
  if (!x.display || !x.connection) {
    last_error_ = "no X11 display";
    return false;
  }
  // The low byte is the virtual key; the shift, Ctrl and Alt flags are handled by modifiers_of.
  const unsigned long keysym = KeysymFromVirtualKey(g.hotkey & 0xff);
  g.keycode = keysym ? XKeysymToKeycode(x.display, keysym) : 0;
  if (!g.keycode) {
    last_error_ = text + " has no key on this keyboard";
    return false;
  }
  g.modifiers = modifiers_of(g.hotkey);
  const unsigned num_lock = num_lock_mask(x.display);
  // X matches a grab's modifiers exactly, so each state of the two locks needs its own grab. Ctrl
  // with NumLock on Mod2 is grabbed as 0x04, 0x06, 0x14 and 0x16.
  const unsigned variants[] = {0, LockMask, num_lock, LockMask | num_lock};
  bool refused = false;
  for (unsigned extra : variants) {
    const xcb_void_cookie_t cookie =
        xcb_grab_key_checked(x.connection, 0, x.root, uint16_t(g.modifiers | extra),
                             xcb_keycode_t(g.keycode), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // Waits for the server's answer, so a refusal is known before AddHotKey returns. The error
    // block belongs to the caller and must be freed.
    if (xcb_generic_error_t* error = xcb_request_check(x.connection, cookie)) {
      refused = true;
      free(error);
    }
  }
  if (refused) {
    // Some of the four variants may have been granted before or after the refused one; they are
    // given back so that no half grab remains.
    ungrab(g);
    last_error_ = text + " is held by another program";
    return false;
  }
  return true;
}

void THotKeyManager::ungrab(const Grab& g) {
  if (is_test()) {
    platform::Act(platform::Slot::KeyGrabs, "release " + ShortcutText(g.hotkey), {});
    return;
  }
  const X11 x = x11();
  // Keycode 0 means any key to X, so ungrabbing it would release the other hot keys with the same
  // modifiers too.
  if (!x.connection || !g.keycode) return;
  const unsigned num_lock = num_lock_mask(x.display);
  for (unsigned extra : {0u, unsigned(LockMask), num_lock, unsigned(LockMask) | num_lock})
    xcb_ungrab_key(x.connection, xcb_keycode_t(g.keycode), x.root, uint16_t(g.modifiers | extra));
  // The ungrab requests are not checked and would otherwise wait in xcb's output buffer.
  xcb_flush(x.connection);
}

int THotKeyManager::AddHotKey(int hotkey) {
  last_error_.clear();
  for (auto it = grabs_.begin(); it != grabs_.end(); ++it)
    if (it->second.hotkey == hotkey) {
      // Released before the checks below, so a call that then returns 0 leaves the combination
      // unregistered.
      ungrab(it->second);
      grabs_.erase(it);
      break;
    }
  if (!Available()) {
    last_error_ = "no X11 display";
    return 0;
  }
  // A value with flags but no key in its low byte is refused here, before anything is grabbed.
  if ((hotkey & 0xff) == 0 || !KeysymFromVirtualKey(hotkey & 0xff)) {
    last_error_ = QString("%1 is no key").arg(hotkey);
    return 0;
  }
  Grab g{hotkey, 0, 0};
  if (!grab(g)) return 0;
  while (next_id_ == 0 || grabs_.count(next_id_)) next_id_ = (next_id_ + 1) & 0xffff;
  const int id = next_id_;
  // After 65535 this wraps to 0, which the loop above steps over because 0 stands for a refusal.
  // Ids still in use are skipped as well.
  next_id_ = (next_id_ + 1) & 0xffff;
  grabs_[id] = g;
  return id;
}

bool THotKeyManager::RemoveHotKey(int id) {
  const auto it = grabs_.find(id);
  if (it == grabs_.end()) return false;
  ungrab(it->second);
  grabs_.erase(it);
  return true;
}

void THotKeyManager::ClearHotKeys() {
  for (const auto& [id, g] : grabs_) ungrab(g);
  grabs_.clear();
}

void THotKeyManager::Pressed(int hotkey) {
  for (const auto& [id, g] : grabs_)
    if (g.hotkey == hotkey) {
      // Returning straight after the call lets the handler add or remove hot keys, since the loop
      // does not go on over a changed map. A press whose hot key was removed while it was queued
      // finds no entry and is dropped.
      if (OnHotKeyPressed) OnHotKeyPressed(hotkey, id);
      return;
    }
}

void HoldElsewhereForTest(int hotkey) { held_elsewhere().insert(hotkey); }
void ClearHeldElsewhereForTest() { held_elsewhere().clear(); }

}  // namespace win
