/*
 * Wraps Qt's event loop in a single application object and turns exceptions into an error box
 * shown through the dialog service. Run and Terminate share terminated_, which nothing here
 * resets. SafeCall runs a handler and sends a std::exception to that box instead of letting it
 * escape into the caller; other thrown types pass through.
 */
#include "platform/vcl/application.h"

#include <QApplication>
#include <QCoreApplication>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/object.h"

namespace vcl {

TApplication* Application() {
  static TApplication app;
  return &app;
}

void TApplication::SetTitle(const QString& title) {
  title_ = title;
  QCoreApplication::setApplicationName(title);
}

void TApplication::ProcessMessages() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::ProcessPaintMessages() {
  constexpr auto kFlags = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                          QEventLoop::X11ExcludeTimers;
  // The second pass takes what the first one posted (a window that learnt
  // its frame on being shown places itself again).
  for (int pass = 0; pass < 2; ++pass) QCoreApplication::processEvents(kFlags);
}

int TApplication::Run() {
  // Qt's quit() does nothing while no loop runs, so a Terminate made during start-up is remembered
  // only by this flag.
  if (terminated_) return 0;
  return QCoreApplication::exec();
}

void TApplication::Terminate() {
  terminated_ = true;
  QCoreApplication::quit();
}

void TApplication::ShowException(const std::exception& e) {
  ShowException(QString::fromUtf8(e.what()));
}

void TApplication::ShowException(const QString& text) {
  QString message = text;
  // "Disk full" is shown as "Disk full."; an empty text stays empty.
  if (!message.isEmpty() && !message.endsWith('.')) message += '.';
  Dialogs().Show(
      DialogRequest::Box(DialogKind::Error, title_, message, MsgIcon::Error, {MsgButton::OK}));
}

void SafeCall(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    Application()->ShowException(e);
  }
}

}  // namespace vcl
