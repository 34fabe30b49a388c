#include "app/settings_session_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/object.h"

namespace {

// The signal handler only writes one byte here; the notifier does the work.
int wake_pipe[2] = {-1, -1};

std::function<void()>& end_handler() {
  static std::function<void()> handler;
  return handler;
}

void on_signal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1);
  errno = saved;
}

bool held = false;     // start-up has not reached the message loop yet
bool pending = false;  // a request came in while held

void run_handler() {
  if (end_handler()) vcl::SafeCall(end_handler());
  // Still here: the exit failed, and the user answers the boxes again.
  vcl::AnswerDialogsByDefault(false);
}

// Nobody is there to answer a box any more: the open ones close with their
// default button, later ones are answered at once, then the exit path runs.
void request_end() {
  vcl::AnswerDialogsByDefault(true);
  vcl::CloseOpenDialogs();
  if (held) {
    pending = true;
    return;
  }
  run_handler();
}

}  // namespace

void InstallSessionEndHandler(std::function<void()> on_end) {
  end_handler() = std::move(on_end);
  if (wake_pipe[0] >= 0) return;
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    qWarning("session end: cannot create the signal pipe");
    return;
  }
  auto* notifier = new QSocketNotifier(wake_pipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char buffer[64];
    while (::read(wake_pipe[0], buffer, sizeof buffer) > 0) {
    }
    request_end();
  });

  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);

#if QT_CONFIG(sessionmanager)
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // Answer the session manager first, then leave through the exit path.
    QObject::connect(gui, &QGuiApplication::commitDataRequest, gui,
                     [](QSessionManager&) { QTimer::singleShot(0, [] { request_end(); }); });
  }
#endif
}

void HoldSessionEnd(bool hold) {
  held = hold;
  if (hold || !pending) return;
  pending = false;
  run_handler();
}
