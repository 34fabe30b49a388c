#pragma once

// The main window's key tables: the local keys its key handler walks and
// the global hot keys, with the texts the Shortcuts dialog lists.

#include <span>

class TForm1;

namespace keys {

// Which modifiers a local key row accepts.
enum class When {
  Any,      // with any modifiers
  Ctrl,     // Ctrl alone
  Alt,      // Alt alone
  NotCtrl,  // without Ctrl
  Capture,  // any modifiers, in capture mode
};

struct LocalKey {
  int key;  // virtual-key code
  When when;
  // Runs the command; true ends the handling there.
  bool (*run)(TForm1&);
  const char* label;  // as the Shortcuts dialog names the key
  const char* text;
};

struct HotKey {
  int control;   // the number of the hot-key control, HotKey<n>
  int shortcut;  // the platform's shortcut value
  void (*run)(TForm1&);
  const char* text;  // the Shortcuts dialog's line
};

// In the order the handler tests them.
std::span<const LocalKey> LocalKeys();
// In the order the Shortcuts dialog lists them.
std::span<const HotKey> HotKeys();
// The Shortcuts dialog's order of the local keys, by label.
std::span<const char* const> LocalKeyOrder();

}  // namespace keys
