/*
 * Translates between Windows virtual-key codes, X11 keysyms and Qt key codes, reads key events and
 * writes shortcut names. Letters, digits, keypad digits and function keys form unbroken runs in
 * each numbering and are converted by offset; other keys are looked up in kKeys and kKeypad.
 * KeyPressOf joins these parts, trying the native keypad symbol, then the key's unshifted symbol,
 * then Qt's own code. The conversions return 0 for a key they don't know.
 */
#include "platform/win/virtual_keys.h"

#include <QGuiApplication>
#include <QKeyEvent>

// After Qt: Xlib's macros clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace win {
namespace {

// One row ties together the codes and the display text of a key. Lookups take the first match, so
// table order matters for VK_RETURN, which stands in both tables.
struct KeyName {
  int key;
  unsigned long keysym;
  int qt_key;
  const char* text;
};

// Keys outside the letter, digit and function-key runs.
constexpr KeyName kKeys[] = {
    {VK_BACK, XK_BackSpace, Qt::Key_Backspace, "Backspace"},
    {VK_TAB, XK_Tab, Qt::Key_Tab, "Tab"},
    {VK_RETURN, XK_Return, Qt::Key_Return, "Enter"},
    {VK_ESCAPE, XK_Escape, Qt::Key_Escape, "Esc"},
    {VK_SPACE, XK_space, Qt::Key_Space, "Space"},
    {VK_PRIOR, XK_Prior, Qt::Key_PageUp, "PgUp"},
    {VK_NEXT, XK_Next, Qt::Key_PageDown, "PgDn"},
    {VK_END, XK_End, Qt::Key_End, "End"},
    {VK_HOME, XK_Home, Qt::Key_Home, "Home"},
    {VK_LEFT, XK_Left, Qt::Key_Left, "Left"},
    {VK_UP, XK_Up, Qt::Key_Up, "Up"},
    {VK_RIGHT, XK_Right, Qt::Key_Right, "Right"},
    {VK_DOWN, XK_Down, Qt::Key_Down, "Down"},
    {VK_INSERT, XK_Insert, Qt::Key_Insert, "Ins"},
    {VK_DELETE, XK_Delete, Qt::Key_Delete, "Del"},
    {VK_OEM_COMMA, XK_comma, Qt::Key_Comma, ","},
    {VK_OEM_PERIOD, XK_period, Qt::Key_Period, "."},
    {VK_OEM_5, XK_backslash, Qt::Key_Backslash, "\\"},
};

// The numeric keypad: its digits, then its operators.
constexpr KeyName kKeypad[] = {
    {VK_MULTIPLY, XK_KP_Multiply, Qt::Key_Asterisk, "Num *"},
    {VK_ADD, XK_KP_Add, Qt::Key_Plus, "Num +"},
    {VK_SUBTRACT, XK_KP_Subtract, Qt::Key_Minus, "Num -"},
    {VK_DECIMAL, XK_KP_Decimal, Qt::Key_Period, "Num Del"},
    {VK_DIVIDE, XK_KP_Divide, Qt::Key_Slash, "Num /"},
    {VK_RETURN, XK_KP_Enter, Qt::Key_Enter, "Enter"},
};

// The symbol on the key's first level: the key as typed without Shift.
unsigned long base_keysym(quint32 keycode) {
  // Only Qt's xcb platform has an X display to ask, so elsewhere the answer is 0 and callers fall
  // back to Qt's key.
  if (keycode == 0 || QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 ? x11->display() : nullptr;
  // KeyCode is a single byte; without this limit 300 would be cut to 44 and name another key.
  if (!display || keycode > 255) return 0;
  // Group 0 and level 0 select the first layout without Shift, whatever is held down at the
  // moment.
  return XkbKeycodeToKeysym(display, KeyCode(keycode), 0, 0);
}

}  // namespace

int VirtualKeyFromKeysym(unsigned long keysym) {
  // Both cases of a letter give the upper-case code, so XK_b and XK_B become 'B'.
  if (keysym >= XK_a && keysym <= XK_z) return int('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return int(keysym);
  if (keysym >= XK_0 && keysym <= XK_9) return int(keysym);
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return VK_NUMPAD0 + int(keysym - XK_KP_0);
  if (keysym >= XK_F1 && keysym <= XK_F24) return VK_F1 + int(keysym - XK_F1);
  for (const KeyName& k : kKeypad)
    if (k.keysym == keysym) return k.key;
  for (const KeyName& k : kKeys)
    if (k.keysym == keysym) return k.key;
  return 0;
}

unsigned long KeysymFromVirtualKey(int key) {
  // Gives the lower-case symbol, the one the key produces without Shift, so XK_B turned into a key
  // and back ends as XK_b.
  if (key >= 'A' && key <= 'Z') return XK_a + (key - 'A');
  if (key >= '0' && key <= '9') return XK_0 + (key - '0');
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) return XK_KP_0 + (key - VK_NUMPAD0);
  if (key >= VK_F1 && key <= VK_F24) return XK_F1 + (key - VK_F1);
  // kKeys is searched first so that VK_RETURN leads to the main Return key and not to XK_KP_Enter.
  for (const KeyName& k : kKeys)
    if (k.key == key) return k.keysym;
  for (const KeyName& k : kKeypad)
    if (k.key == key) return k.keysym;
  return 0;
}

int VirtualKeyFromQt(int qt_key, bool keypad) {
  // Qt uses the same codes for keypad and main keys, so only the flag tells them apart: Key_5
  // becomes VK_NUMPAD0 + 5 with it and '5' without. Keypad keys not matched here, such as Home, go
  // on to the general rules.
  if (keypad) {
    if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return VK_NUMPAD0 + (qt_key - Qt::Key_0);
    for (const KeyName& k : kKeypad)
      if (k.qt_key == qt_key) return k.key;
  }
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return 'A' + (qt_key - Qt::Key_A);
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return '0' + (qt_key - Qt::Key_0);
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) return VK_F1 + (qt_key - Qt::Key_F1);
  // The keypad's Enter has its own Qt code, which kKeys lacks; without this line it would give 0
  // when the keypad flag is not set.
  if (qt_key == Qt::Key_Enter) return VK_RETURN;
  for (const KeyName& k : kKeys)
    if (k.qt_key == qt_key) return k.key;
  return 0;
}

KeyStroke KeyPressOf(const QKeyEvent& event) {
  KeyStroke press;
  const Qt::KeyboardModifiers mods = event.modifiers();
  if (mods & Qt::ShiftModifier) press.shift |= ssShift;
  if (mods & Qt::ControlModifier) press.shift |= ssCtrl;
  if (mods & Qt::AltModifier) press.shift |= ssAlt;
  const unsigned long typed = event.nativeVirtualKey();
  // The keypad's own symbols (its digits with NumLock) stand as they are.
  if (typed >= XK_KP_Space && typed <= XK_KP_9) {
    // A keypad symbol without a code, such as XK_KP_Home with NumLock off, falls through to the
    // steps below.
    if (const int key = VirtualKeyFromKeysym(typed)) {
      press.key = key;
      return press;
    }
  }
  // Uses the key itself, not the character typed: on a US layout Shift+1 types an exclamation mark
  // but is reported as '1' with ssShift. A base symbol without a code, as on many non-Latin
  // layouts, falls through to Qt's key.
  if (const unsigned long base = base_keysym(event.nativeScanCode())) {
    if (const int key = VirtualKeyFromKeysym(base)) {
      press.key = key;
      return press;
    }
  }
  press.key = VirtualKeyFromQt(event.key(), mods & Qt::KeypadModifier);
  return press;
}

QString ShortcutText(int shortcut) {
  QString text;
  if (shortcut & scShift) text += "Shift+";
  if (shortcut & scCtrl) text += "Ctrl+";
  if (shortcut & scAlt) text += "Alt+";
  // The low byte is the key; masking removes the modifier flags tested above.
  const int key = shortcut & 0xff;
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return text + QChar(key);
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9)
    return text + "Num " + QString::number(key - VK_NUMPAD0);
  // The offset starts at 0, hence the + 1: VK_F1 + 4 is written as F5.
  if (key >= VK_F1 && key <= VK_F24) return text + "F" + QString::number(key - VK_F1 + 1);
  for (const KeyName& k : kKeys)
    if (k.key == key) return text + k.text;
  for (const KeyName& k : kKeypad)
    if (k.key == key) return text + k.text;
  // A key without a name is written as its decimal code, so a shortcut of 0 reads "0".
  return text + QString::number(key);
}

}  // namespace win
