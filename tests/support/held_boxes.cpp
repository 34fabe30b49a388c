/*
 * Keeps a scripted message box open by running the event loop inside Show until the test answers
 * or the time runs out. Events handled meanwhile may open further boxes, which the counters track.
 */
#include "support/held_boxes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <memory>

namespace testsupport {

vcl::DialogAnswer HeldBoxes::Show(const vcl::DialogRequest& request) {
  if (held_text_.isEmpty() || request.text != held_text_) return ScriptedDialogs::Show(request);
  ScriptedDialogs::Show(request);  // recorded like every other box
  ++open_;
  most_open_ = std::max(most_open_, open_);
  // Cleared before WhileOpen, so an AnswerOpenBox() called there ends the wait at once.
  answered_ = false;
  if (WhileOpen) WhileOpen();
  QElapsedTimer waited;
  waited.start();
  while (!answered_ && waited.elapsed() < hold_ms_) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  answered_ = false;
  --open_;
  return {vcl::mrOk, {}, {}};
}

HeldBoxes& UseHeldBoxes() {
  auto boxes = std::make_unique<HeldBoxes>();
  HeldBoxes& ref = *boxes;
  vcl::SetDialogService(std::move(boxes));
  return ref;
}

}  // namespace testsupport
