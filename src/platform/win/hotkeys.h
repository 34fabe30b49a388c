#pragma once

// Global hot keys. A combination is the platform's shortcut value (virtual
// key + scShift + scCtrl + scAlt, see virtual_keys.h). The real backend grabs
// it on the X root window, with the NumLock and CapsLock variants, so its
// presses reach the player wherever the focus is; the test backend records
// the requests and reports presses a test makes.

#include <QObject>
#include <QString>
#include <functional>
#include <map>

namespace win {

class THotKeyManager : public QObject {
 public:
  explicit THotKeyManager(QObject* owner);
  ~THotKeyManager() override;  // releases every grab

  // Whether hot keys can work here (an X11 display, or the test backend).
  static bool Available();
  // The registration's id (1..65535); 0 when the combination is refused,
  // unknown, or hot keys are off. Registering a combination again releases
  // its earlier registration first.
  int AddHotKey(int hotkey);
  bool RemoveHotKey(int id);
  void ClearHotKeys();
  // Why the last AddHotKey gave 0.
  QString LastError() const { return last_error_; }
  // The registered combination of an id, 0 for none.
  int HotKeyOf(int id) const;

  std::function<void(int hotkey, int index)> OnHotKeyPressed;

  // Reports a press of a combination as the display does (used by the
  // display's event filter and by tests of the test backend).
  void Pressed(int hotkey);

 private:
  struct Grab {
    int hotkey;
    unsigned keycode;
    unsigned modifiers;
  };
  bool grab(Grab& g);
  void ungrab(const Grab& g);
  std::map<int, Grab> grabs_;  // by id
  int next_id_ = 1;
  QString last_error_;
  class NativeFilter;
  NativeFilter* filter_ = nullptr;
};

// Test backend fault: another program holds these combinations.
void HoldElsewhereForTest(int hotkey);
void ClearHeldElsewhereForTest();

}  // namespace win
