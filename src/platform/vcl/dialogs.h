#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

namespace vcl {

enum class DialogKind { Message, Error, Question, OpenFile, SaveFile, Input };
enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButton { OK, Cancel, Yes, No, Abort, Retry, Ignore };

// Results, numbered as the platform's message box results.
enum TModalResult {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7
};

// What one dialog asked.
struct DialogRequest {
  DialogKind kind = DialogKind::Message;
  QString caption;
  QString text;
  MsgIcon icon = MsgIcon::None;
  std::vector<MsgButton> buttons;
  // File dialogs: filter ("Name|*.a;*.b|..."), selected filter index (1-based),
  // initial folder, several files allowed.
  QString filter;
  int filter_index = 1;
  QString initial_dir;
  QString file_name;  // the name proposed, in the initial folder unless it has its own
  bool multi_select = false;
  QString default_text;  // input boxes

  // A message box.
  static DialogRequest Box(DialogKind kind, const QString& caption, const QString& text,
                           MsgIcon icon, std::vector<MsgButton> buttons);
};

// What the user answered.
struct DialogAnswer {
  TModalResult result = mrNone;
  QStringList files;  // file dialogs, in the order the dialog returns them
  QString text;       // input boxes
};

// Every message box, input box and file dialog goes through here.
class DialogService {
 public:
  virtual ~DialogService() = default;
  virtual DialogAnswer Show(const DialogRequest& request) = 0;
};

DialogService& Dialogs();
void SetDialogService(std::unique_ptr<DialogService> service);

// The answer of a request nobody answers: its first button (the default
// one), Cancel for file dialogs and input boxes.
DialogAnswer DefaultAnswer(const DialogRequest& request);

// While the session ends nobody is there to answer: every box the program
// shows is answered with its default at once, without waiting.
void AnswerDialogsByDefault(bool on);
bool AnsweringDialogsByDefault();
// Closes the open message boxes and dialogs as if their default button was
// pressed (file dialogs and input boxes as cancelled); the waits on them end.
void CloseOpenDialogs();

// The test backend: takes queued answers, records what was asked, never blocks.
// A request with no queued answer gets its first button (Cancel for file dialogs).
class ScriptedDialogs : public DialogService {
 public:
  DialogAnswer Show(const DialogRequest& request) override;

  void Answer(TModalResult result) { answers_.push_back({result, {}, {}}); }
  void AnswerFiles(const QStringList& files) { answers_.push_back({mrOk, files, {}}); }
  void AnswerText(const QString& text) { answers_.push_back({mrOk, {}, text}); }
  void CancelNext() { answers_.push_back({mrCancel, {}, {}}); }

  const std::vector<DialogRequest>& Asked() const { return asked_; }
  std::vector<DialogRequest> Take();
  void Clear() {
    asked_.clear();
    answers_.clear();
  }
  size_t Pending() const { return answers_.size(); }

 private:
  std::deque<DialogAnswer> answers_;
  std::vector<DialogRequest> asked_;
};

// Switches to the scripted backend and returns it.
ScriptedDialogs& UseScriptedDialogs();
// Switches back to Qt's boxes and dialogs.
void UseQtDialogs();
// Qt's boxes and dialogs, for a service that shows some of what it is asked.
std::unique_ptr<DialogService> MakeQtDialogs();

// The platform's message helpers, through the dialog service.
void ShowMessage(const QString& text);
TModalResult MessageDlg(const QString& text, MsgIcon icon, const std::vector<MsgButton>& buttons,
                        const QString& caption = QString());
// Win32-style message box flags.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNO = 0x4,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };
// An empty caption shows as "Error", as the system's box shows it.
int MessageBox(const QString& text, const QString& caption, unsigned flags);

}  // namespace vcl
