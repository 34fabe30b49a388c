#pragma once

// The platform's virtual-key codes and shortcut encoding, read from Qt's key
// events and turned into X key symbols for key grabs.

#include <QString>
#include <Qt>

class QKeyEvent;

namespace win {

// Virtual-key codes the player's tables use.
enum VirtualKey : int {
  VK_BACK = 8,
  VK_TAB = 9,
  VK_RETURN = 13,
  VK_ESCAPE = 27,
  VK_SPACE = 32,
  VK_PRIOR = 33,
  VK_NEXT = 34,
  VK_END = 35,
  VK_HOME = 36,
  VK_LEFT = 37,
  VK_UP = 38,
  VK_RIGHT = 39,
  VK_DOWN = 40,
  VK_INSERT = 45,
  VK_DELETE = 46,
  VK_NUMPAD0 = 96,
  VK_MULTIPLY = 106,
  VK_ADD = 107,
  VK_SUBTRACT = 109,
  VK_DECIMAL = 110,
  VK_DIVIDE = 111,
  VK_F1 = 112,
  VK_F11 = 122,
  VK_F24 = 135,
  VK_OEM_COMMA = 188,
  VK_OEM_PERIOD = 190,
  VK_OEM_5 = 220,  // backslash
};

// The shift state of a key event.
enum ShiftState : int { ssShift = 1, ssAlt = 2, ssCtrl = 4 };

// The shortcut encoding: the virtual key in the low byte, plus these.
constexpr int scShift = 8192, scCtrl = 16384, scAlt = 32768;

struct KeyStroke {
  int key = 0;    // virtual-key code, 0 for a key the table does not know
  int shift = 0;  // ShiftState bits
};

// The virtual key of an X key symbol (0 when it has none).
int VirtualKeyFromKeysym(unsigned long keysym);
// The X key symbol of a virtual key (0 when it has none).
unsigned long KeysymFromVirtualKey(int key);
// The virtual key of a Qt key; `keypad` for a key of the numeric keypad.
int VirtualKeyFromQt(int qt_key, bool keypad);
// A key event as the platform reports it: the key as on the unshifted
// keyboard (Shift+1 is still "1"), the keypad's digits as keypad keys.
KeyStroke KeyPressOf(const QKeyEvent& event);

// "Shift+Ctrl+F5", "Ctrl+\", "Alt+Enter" for a shortcut value.
QString ShortcutText(int shortcut);

}  // namespace win
