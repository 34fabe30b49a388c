#pragma once

#include <QString>
#include <exception>

namespace vcl {

// The application object: title, message processing, the default error box.
class TApplication {
 public:
  QString Title() const { return title_; }
  void SetTitle(const QString& title);

  // Processes every pending message (events, timers, bus messages).
  void ProcessMessages();
  // Lets shown windows appear and paint, and posted layout work run, before a
  // long wait on this thread. Input, timers and sockets wait for the loop.
  void ProcessPaintMessages();
  // Runs the message loop until Terminate.
  int Run();
  void Terminate();
  bool Terminated() const { return terminated_; }

  // The default error box: the program's title and the exception's text.
  void ShowException(const std::exception& e);
  void ShowException(const QString& text);

 private:
  QString title_;
  bool terminated_ = false;
};

TApplication* Application();

}  // namespace vcl
