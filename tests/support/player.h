#pragma once

// Drives the real program as a user does: start it with a command line,
// click its menus and buttons, read its status bar and its picture.

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "app/main_form.h"
#include "platform/vcl/dialogs.h"
#include "support/folders.h"

namespace testsupport {

// The scripted dialog service every test runs with.
vcl::ScriptedDialogs& Dialogs();
// The error messages shown so far (of everything the dialogs were asked).
std::vector<vcl::DialogRequest> ErrorsShown();

// Runs `steps` once the form shows modally, inside its wait (poll every
// 10 ms, give up after 10 s); returns at once. Call it before the action
// that shows the form.
void WhenModal(vcl::TForm* form, std::function<void()> steps);
// A real mouse click on a button, check box or radio button.
void Click(QWidget* button);
// Replaces an edit's text by typing.
void Type(QWidget* edit, const QString& text);

// A real click (or double-click) on a line of a list box.
void ClickLine(vcl::TListBox* list, int line);
void DoubleClickLine(vcl::TListBox* list, int line);

class Player {
 public:
  // Starts the program: the forms in order, then the start-up actions.
  // `before_start` runs once every form exists, before the start-up actions.
  explicit Player(const QStringList& arguments = {},
                  const std::function<void(TForm1*)>& before_start = {});
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  TForm1* Main() const { return Form1; }
  TForm1* operator->() const { return Form1; }

  // A real selection of the menu item (as the menu would trigger it).
  void Select(vcl::TMenuItem* item);
  // A real mouse click on a button.
  void Press(vcl::TSpeedButton* button);
  // A key pressed and released on the main window, delivered to the window
  // as the keyboard's keys are (then to its focused control).
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // Opens files as the user does: the open button, the files picked in its dialog.
  void OpenFiles(const QStringList& files);
  QString Panel(int index) const;
  QStringList Playlist() const;
  QStringList Log() const;

  // The picture in the renderer that carries the video.
  QImage Frame() const;
  int FramesPainted() const;

  // Lets the program run (events, timers, bus) until `done` holds.
  bool WaitFor(const std::function<bool()>& done, int ms = 10000);
  bool WaitPlaying(int ms = 10000);
  bool WaitFrames(int count, int ms = 10000);
};

}  // namespace testsupport
