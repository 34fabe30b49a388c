#pragma once

// Message boxes that stay open as a real one does: a box whose text is held
// runs its own message loop (timers keep firing under it) until the test
// answers it or it has waited `ms`. Every other request is scripted as usual.

#include <QString>
#include <functional>

#include "platform/vcl/dialogs.h"

namespace testsupport {

class HeldBoxes : public vcl::ScriptedDialogs {
 public:
  // Boxes with this text stay open until answered, or up to `ms`.
  void Hold(const QString& text, int ms = 10000) {
    held_text_ = text;
    hold_ms_ = ms;
  }
  vcl::DialogAnswer Show(const vcl::DialogRequest& request) override;

  // Closes the held box that is open (the user presses OK).
  void AnswerOpenBox() { answered_ = true; }
  int OpenBoxes() const { return open_; }
  int MostOpenAtOnce() const { return most_open_; }
  // Runs inside every held box once it is open.
  std::function<void()> WhileOpen;

 private:
  QString held_text_;
  int hold_ms_ = 10000;
  bool answered_ = false;
  int open_ = 0;
  int most_open_ = 0;
};

// Installs held boxes as the dialog service (Dialogs() still reaches them).
HeldBoxes& UseHeldBoxes();

}  // namespace testsupport
