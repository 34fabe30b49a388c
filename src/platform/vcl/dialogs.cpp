/*
 * Sends message boxes, file dialogs and text prompts through one replaceable DialogService.
 * ShowMessage, MessageDlg and MessageBox build a DialogRequest and pass it to Dialogs(); the Qt
 * service shows it modally and maps what the user did back to a TModalResult, while
 * ScriptedDialogs records the request and answers from a queue. The tables at the top tie buttons
 * and icons to Qt's values, results, captions and flags, so a new button or icon needs its row
 * there.
 */
#include "platform/vcl/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <iterator>

#include "platform/vcl/application.h"
#include "platform/win/window_state.h"

namespace vcl {
namespace {

// Each button of a box: the Qt button that shows it and the result it gives.
struct ButtonInfo {
  MsgButton button;
  QMessageBox::StandardButton qt;
  TModalResult result;
};

constexpr ButtonInfo kButtons[] = {
    {MsgButton::OK, QMessageBox::Ok, mrOk},
    {MsgButton::Cancel, QMessageBox::Cancel, mrCancel},
    {MsgButton::Yes, QMessageBox::Yes, mrYes},
    {MsgButton::No, QMessageBox::No, mrNo},
    {MsgButton::Abort, QMessageBox::Abort, mrAbort},
    {MsgButton::Retry, QMessageBox::Retry, mrRetry},
    {MsgButton::Ignore, QMessageBox::Ignore, mrIgnore},
};

const ButtonInfo* button_info(MsgButton b) {
  for (const ButtonInfo& info : kButtons)
    if (info.button == b) return &info;
  return nullptr;
}

QMessageBox::StandardButton qt_button(MsgButton b) {
  const ButtonInfo* info = button_info(b);
  return info ? info->qt : QMessageBox::Ok;
}

TModalResult result_of(MsgButton b) {
  const ButtonInfo* info = button_info(b);
  return info ? info->result : mrNone;
}

// Each icon of a box: Qt's icon, the caption MessageDlg gives a box without
// one (null: the application's title) and its message box flag.
struct IconInfo {
  MsgIcon icon;
  QMessageBox::Icon qt;
  const char* caption;
  unsigned flag;
};

constexpr IconInfo kIcons[] = {
    {MsgIcon::Information, QMessageBox::Information, "Information", MB_ICONINFORMATION},
    {MsgIcon::Warning, QMessageBox::Warning, "Warning", MB_ICONWARNING},
    {MsgIcon::Error, QMessageBox::Critical, "Error", MB_ICONERROR},
    {MsgIcon::Question, QMessageBox::Question, "Confirm", MB_ICONQUESTION},
    {MsgIcon::None, QMessageBox::NoIcon, nullptr, 0},
};

const IconInfo& icon_info(MsgIcon icon) {
  for (const IconInfo& info : kIcons)
    if (info.icon == icon) return info;
  // An icon without a row gets the last one, so the MsgIcon::None row must stay at the end.
  return kIcons[std::size(kIcons) - 1];
}

// "Media Files|*.AVI;*.MPG|All Files|*.*" -> Qt's "Media Files (*.AVI *.MPG);;All Files (*)"
QStringList qt_filters(const QString& filter) {
  QStringList parts = filter.split('|');
  QStringList out;
  // Descriptions and patterns come in pairs. A last description without a pattern is dropped, and
  // an empty filter, which splits into one empty part, gives no filters at all.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      QString pattern = p.trimmed();
      if (pattern == "*.*") pattern = "*";
      // Each pattern is also added in lower case, for file systems that tell case apart:
      // "*.AVI;*.MPG" gives "*.AVI *.avi *.MPG *.mpg". Patterns already in lower case, and "*",
      // would then appear twice, hence removeDuplicates.
      patterns << pattern << pattern.toLower();
    }
    patterns.removeDuplicates();
    out << parts[i] + " (" + patterns.join(' ') + ")";
  }
  return out;
}

// Runs a box or dialog raised from the program's window on top, above all
// of the program's windows.
int exec_above(QDialog& dialog) {
  bool put_on_top = false;
  // exec() blocks, so the raising is queued to run inside its loop, once the dialog has been
  // shown. With the dialog as context, the call is dropped if the dialog is destroyed first.
  // put_on_top carries the outcome to EndModal and stays false when the call never ran.
  QTimer::singleShot(0, &dialog, [&] { put_on_top = win::KeepAboveProgram(&dialog); });
  const int result = dialog.exec();
  win::EndModal(&dialog, put_on_top);
  return result;
}

// Off at the start. Only QtDialogs reads it, so a scripted service still answers from its own
// queue when it is on.
bool& answer_by_default() {
  static bool on = false;
  return on;
}

class QtDialogs : public DialogService {
 public:
  DialogAnswer Show(const DialogRequest& r) override {
    if (answer_by_default()) return DefaultAnswer(r);
    DialogAnswer a;
    switch (r.kind) {
      case DialogKind::OpenFile:
      case DialogKind::SaveFile: {
        const bool save = r.kind == DialogKind::SaveFile;
        QFileDialog dialog(win::RaisingWindow(), r.caption, r.initial_dir);
        QStringList filters = qt_filters(r.filter);
        dialog.setNameFilters(filters);
        // filter_index counts from 1: 2 selects filters[1]. Zero or a number past the end leaves
        // the dialog's own choice.
        if (r.filter_index >= 1 && r.filter_index <= filters.size())
          dialog.selectNameFilter(filters[r.filter_index - 1]);
        if (save) {
          // Asks before replacing a file that is there.
          dialog.setAcceptMode(QFileDialog::AcceptSave);
          dialog.setFileMode(QFileDialog::AnyFile);
        } else {
          dialog.setFileMode(r.multi_select ? QFileDialog::ExistingFiles
                                            : QFileDialog::ExistingFile);
        }
        // The proposed name, in the initial folder unless it names its own.
        if (!r.file_name.isEmpty()) {
          const QFileInfo proposed(r.file_name);
          if (proposed.isAbsolute()) dialog.setDirectory(proposed.absolutePath());
          dialog.selectFile(proposed.fileName());
        }
        // Accepting without any file selected counts as a cancel, so mrOk comes with at least one
        // path.
        if (exec_above(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
          a.result = mrOk;
          a.files = save ? dialog.selectedFiles().mid(0, 1) : dialog.selectedFiles();
        } else {
          a.result = mrCancel;
        }
        return a;
      }
      case DialogKind::Input: {
        bool ok = false;
        // This static call runs its own loop and does not go through exec_above. Only ok tells an
        // accepted empty text from a cancelled prompt.
        a.text = QInputDialog::getText(win::RaisingWindow(), r.caption, r.text, QLineEdit::Normal,
                                       r.default_text, &ok);
        a.result = ok ? mrOk : mrCancel;
        return a;
      }
      // The remaining kinds are all message boxes and are built below.
      default:
        break;
    }
    QMessageBox box(win::RaisingWindow());
    box.setWindowTitle(r.caption);
    box.setText(r.text);
    if (r.icon != MsgIcon::None) box.setIcon(icon_info(r.icon).qt);
    // An empty list becomes a lone OK, which keeps buttons.front() below valid.
    std::vector<MsgButton> buttons = r.buttons.empty() ? std::vector{MsgButton::OK} : r.buttons;
    for (MsgButton b : buttons) box.addButton(qt_button(b));
    // The first button is the default one, as with the system's boxes.
    box.setDefaultButton(qt_button(buttons.front()));
    // For standard buttons exec() returns the StandardButton value, not a dialog code, so it is
    // compared with qt_button() to find the result.
    int pressed = exec_above(box);
    for (MsgButton b : buttons)
      if (qt_button(b) == pressed) a.result = result_of(b);
    // A box that ended without a matching button counts as cancelled, so callers need not handle
    // mrNone.
    if (a.result == mrNone) a.result = mrCancel;
    return a;
  }
};

// Built on first use, with the Qt dialogs as the service until another is set.
std::unique_ptr<DialogService>& service() {
  static std::unique_ptr<DialogService> s = std::make_unique<QtDialogs>();
  return s;
}

}  // namespace

DialogRequest DialogRequest::Box(DialogKind kind, const QString& caption, const QString& text,
                                 MsgIcon icon, std::vector<MsgButton> buttons) {
  DialogRequest r;
  r.kind = kind;
  r.caption = caption;
  r.text = text;
  r.icon = icon;
  r.buttons = std::move(buttons);
  return r;
}

DialogService& Dialogs() { return *service(); }

// The service must not be null, because Dialogs() dereferences it. The previous one is destroyed
// here, which ends references obtained from Dialogs() or UseScriptedDialogs().
void SetDialogService(std::unique_ptr<DialogService> s) { service() = std::move(s); }

// Files and prompts are cancelled, since there is no user to supply a name or text. Boxes take
// their first button, the same one Show makes the default: {Yes, No} answers mrYes.
DialogAnswer DefaultAnswer(const DialogRequest& request) {
  DialogAnswer a;
  if (request.kind == DialogKind::OpenFile || request.kind == DialogKind::SaveFile ||
      request.kind == DialogKind::Input)
    a.result = mrCancel;
  else
    a.result = request.buttons.empty() ? mrOk : result_of(request.buttons.front());
  return a;
}

void AnswerDialogsByDefault(bool on) { answer_by_default() = on; }

bool AnsweringDialogsByDefault() { return answer_by_default(); }

void CloseOpenDialogs() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    // QMessageBox is itself a QDialog, so it has to be tested first. Clicking a button lets the
    // waiting exec() return that button's value, where reject() would not choose one.
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      QAbstractButton* button = box->defaultButton();
      if (!button && !box->buttons().isEmpty()) button = box->buttons().front();
      if (button)
        button->click();
      else
        box->reject();
    } else if (auto* dialog = qobject_cast<QDialog*>(w)) {
      dialog->reject();
    } else if (w->windowType() == Qt::Dialog) {
      w->close();  // a question form: closing it answers as its close box does
    }
  }
}

DialogAnswer ScriptedDialogs::Show(const DialogRequest& request) {
  // Recorded before answering, so requests that fall back to the default answer are also returned
  // by Take().
  asked_.push_back(request);
  if (!answers_.empty()) {
    DialogAnswer a = answers_.front();
    answers_.pop_front();
    return a;
  }
  return DefaultAnswer(request);
}

std::vector<DialogRequest> ScriptedDialogs::Take() {
  std::vector<DialogRequest> out;
  // The swap leaves asked_ empty, so the next Take() returns only requests made after this one.
  out.swap(asked_);
  return out;
}

ScriptedDialogs& UseScriptedDialogs() {
  auto s = std::make_unique<ScriptedDialogs>();
  // Moving the unique_ptr leaves the object in place, so the reference holds until another service
  // is set.
  ScriptedDialogs& ref = *s;
  SetDialogService(std::move(s));
  return ref;
}

std::unique_ptr<DialogService> MakeQtDialogs() { return std::make_unique<QtDialogs>(); }

void UseQtDialogs() { SetDialogService(MakeQtDialogs()); }

void ShowMessage(const QString& text) {
  Dialogs().Show(DialogRequest::Box(DialogKind::Message, Application()->Title(), text,
                                    MsgIcon::None, {MsgButton::OK}));
}

TModalResult MessageDlg(const QString& text, MsgIcon icon, const std::vector<MsgButton>& buttons,
                        const QString& caption) {
  QString title = caption;
  if (title.isEmpty()) {
    // An empty caption is filled from the icon: MsgIcon::Question gives "Confirm", while
    // MsgIcon::None has no caption and gives the application's title.
    const char* standard = icon_info(icon).caption;
    title = standard ? QString::fromLatin1(standard) : Application()->Title();
  }
  DialogAnswer a =
      Dialogs().Show(DialogRequest::Box(DialogKind::Question, title, text, icon, buttons));
  return a.result;
}

int MessageBox(const QString& text, const QString& caption, unsigned flags) {
  std::vector<MsgButton> buttons;
  // The low four bits choose the buttons and the next four the icon, so MB_YESNO | MB_ICONWARNING
  // shows Yes and No with the warning icon. Button values not listed here get a single OK.
  switch (flags & 0xF) {
    case MB_OKCANCEL:
      buttons = {MsgButton::OK, MsgButton::Cancel};
      break;
    case MB_YESNO:
      buttons = {MsgButton::Yes, MsgButton::No};
      break;
    default:
      buttons = {MsgButton::OK};
      break;
  }
  MsgIcon icon = MsgIcon::None;
  for (const IconInfo& info : kIcons)
    if (info.flag != 0 && info.flag == (flags & 0xF0)) icon = info.icon;
  DialogKind kind = buttons.size() > 1 ? DialogKind::Question : DialogKind::Message;
  // The system's box titles a box given no caption "Error".
  const QString title = caption.isEmpty() ? QStringLiteral("Error") : caption;
  return Dialogs().Show(DialogRequest::Box(kind, title, text, icon, buttons)).result;
}

}  // namespace vcl
