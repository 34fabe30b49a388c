/*
 * Builds the program's forms inside the test process, drives them with simulated mouse and key
 * input, and reads the results back from the global Form1. A Player's constructor creates the
 * forms and its destructor destroys them, so its other methods rely on Form1 existing in between.
 * Dialog answers and requests pass through one scripted service, which the free helpers and
 * OpenFiles share.
 */
#include "support/player.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/program.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "support/media.h"

namespace testsupport {

// Installs the scripted service if another one is current; later calls return the installed one,
// keeping its queued answers and its record of requests.
vcl::ScriptedDialogs& Dialogs() {
  auto* scripted = dynamic_cast<vcl::ScriptedDialogs*>(&vcl::Dialogs());
  if (!scripted) return vcl::UseScriptedDialogs();
  return *scripted;
}

std::vector<vcl::DialogRequest> ErrorsShown() {
  std::vector<vcl::DialogRequest> errors;
  for (const auto& r : Dialogs().Asked())
    if (r.kind == vcl::DialogKind::Error) errors.push_back(r);
  return errors;
}

void WhenModal(vcl::TForm* form, std::function<void()> steps) {
  auto* poll = new QTimer;
  auto elapsed = std::make_shared<QElapsedTimer>();
  elapsed->start();
  QObject::connect(poll, &QTimer::timeout, [=] {
    if (form->Modal() && form->isVisible()) {
      // Stopped before the steps run: if they process events, another timeout would run them a
      // second time. deleteLater is needed because the timer is still emitting its signal.
      poll->stop();
      poll->deleteLater();
      steps();
    } else if (elapsed->elapsed() > 10000) {
      poll->stop();
      poll->deleteLater();
      ADD_FAILURE() << form->objectName().toStdString() << " was not shown modally";
    }
  });
  poll->start(10);
}

// A widget narrower than 16 pixels is clicked at its middle: width 10 gives x = 5, width 100 gives
// x = 8.
void Click(QWidget* button) {
  // Near the left edge: a check box or radio button reacts on its mark and text only.
  QTest::mouseClick(button, Qt::LeftButton, {},
                    QPoint(std::min(8, button->width() / 2), button->height() / 2));
}

void Type(QWidget* edit, const QString& text) {
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// visualItemRect is in viewport coordinates, so the click goes to the viewport. The line must
// exist and be scrolled into view.
void ClickLine(vcl::TListBox* list, int line) {
  const QPoint at = list->visualItemRect(list->item(line)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
}

void DoubleClickLine(vcl::TListBox* list, int line) {
  const QPoint at = list->visualItemRect(list->item(line)).center();
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

Player::Player(const QStringList& arguments, const std::function<void(TForm1*)>& before_start) {
  SetEndProcessHook([](int) {});
  QStringList args{ExeDir() + "zolplayer"};
  args << arguments;
  SetProgramArguments(args);
  CreateForms([&] {
    if (before_start) before_start(Form1);
  });
}

Player::~Player() {
  if (Form1) Form1->FilterGraph1->SetActive(false);
  DestroyForms();
  QCoreApplication::processEvents();
}

void Player::Select(vcl::TMenuItem* item) { item->Action()->trigger(); }

void Player::Press(vcl::TSpeedButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Does nothing, without a test failure, when the form is hidden or not exposed in time.
void Player::Key(int key, Qt::KeyboardModifiers modifiers) {
  if (!Form1->isVisible()) return;
  if (!QTest::qWaitForWindowExposed(Form1)) return;
  QTest::keyClick(Form1->windowHandle(), Qt::Key(key), modifiers);
}

void Player::OpenFiles(const QStringList& files) {
  // Queued before the press, because the dialog asks for its answer while the click is being
  // handled.
  Dialogs().AnswerFiles(files);
  Press(Form1->SpeedButton8);
}

QString Player::Panel(int index) const { return Form1->StatusBar1->Panels(index).Text(); }

QStringList Player::Playlist() const { return Form1->ListBox1->Items().ToList(); }

QStringList Player::Log() const { return Form1->Memo1->Lines().ToList(); }

QImage Player::Frame() const {
  if (Form1->Vmr9Active()) return Form1->videowindow->CurrentFrame();
  return Form1->DSVideoWindowEx1->CurrentFrame();
}

int Player::FramesPainted() const {
  if (Form1->Vmr9Active()) return Form1->videowindow->FramesPainted();
  return Form1->DSVideoWindowEx1->FramesPainted();
}

bool Player::WaitFor(const std::function<bool()>& done, int ms) { return WaitUntil(done, ms); }

bool Player::WaitPlaying(int ms) {
  return WaitFor([] { return Form1->FilterGraph1->State() == dshow::GraphState::Running; }, ms);
}

// `count` is compared with the current renderer's total, not with new frames: at 12 painted, a
// count of 5 is already met; pass FramesPainted() + 5 for five more.
bool Player::WaitFrames(int count, int ms) {
  return WaitFor([&] { return FramesPainted() >= count; }, ms);
}

}  // namespace testsupport
