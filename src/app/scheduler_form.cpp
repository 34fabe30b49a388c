/*
 * Builds the scheduler dialog and turns what the user does there into task lines. ListBox1's text
 * lines are the working copy of the task list: this form adds, replaces and removes them, while
 * the main form's timer reads the same list and deletes a line when its task runs. Clicking a line
 * loads it into the editing area, and Button3Click composes a new line from the pickers and the
 * radio group. CanaleREG stores the list; it runs from the Close button here and from
 * SchedulerTrigger after each deletion.
 */
#include "app/scheduler_form.h"

#include "app/main_form.h"
#include "app/schedule_tasks.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/sysutils.h"

TForm17* Form17 = nullptr;

namespace {

// The order is that of schedule::Action: the index of the selected item is written as the action
// digit. "Start TV Mode" is item 3, which is kTvMode, so a reordered list would change what stored
// tasks mean.
const QStringList kActions{"Close ZOL Player",      "Shutdown the computer",
                           "Start playing a file",  "Start TV Mode",
                           "Start FM Mode",         "Start TV Broadcasting",
                           "Start FM Broadcasting", "Start File Broadcasting"};

}  // namespace

TForm17::TForm17() {
  setObjectName("Form17");
  SetCaption("ZOL Player Scheduler");
  SetBorderStyle(vcl::bsDialog);
  SetBorderIcons(vcl::biSystemMenu);
  resize(636, 317);

  GroupBox1 = new vcl::TGroupBox(this);
  GroupBox1->SetCaption("Scheduled Tasks:");
  GroupBox1->SetBounds(8, 8, 300, 301);
  ListBox1 = new vcl::TListBox(GroupBox1);
  ListBox1->setObjectName("ListBox1");
  ListBox1->SetBounds(8, 20, 284, 240);
  Button1 = new vcl::TButton(GroupBox1);
  Button1->SetCaption("Add");
  Button1->SetBounds(8, 268, 75, 25);
  Button2 = new vcl::TButton(GroupBox1);
  Button2->SetCaption("Remove");
  Button2->SetBounds(90, 268, 75, 25);

  GroupBox2 = new vcl::TGroupBox(this);
  GroupBox2->SetCaption("Add / Edit Tasks");
  GroupBox2->SetBounds(316, 8, 312, 264);
  // The editing area stays disabled until Button1Click or ListBox1Click opens it;
  // reset_editing_area closes it again.
  GroupBox2->SetEnabled(false);
  GroupBox3 = new vcl::TGroupBox(GroupBox2);
  GroupBox3->SetCaption("Select date and time");
  GroupBox3->SetBounds(8, 18, 296, 52);
  DateTimePicker1 = new vcl::TDateTimePicker(GroupBox3, vcl::dtkDate);
  DateTimePicker1->SetBounds(8, 20, 136, 24);
  DateTimePicker2 = new vcl::TDateTimePicker(GroupBox3, vcl::dtkTime);
  DateTimePicker2->SetBounds(152, 20, 136, 24);
  RadioGroup1 = new vcl::TRadioGroup(GroupBox2);
  RadioGroup1->SetCaption("What do you want to do?");
  RadioGroup1->SetColumns(2);
  RadioGroup1->SetItems(kActions);
  RadioGroup1->SetBounds(8, 76, 296, 144);
  Button3 = new vcl::TButton(GroupBox2);
  Button3->SetCaption("Add / Modify");
  Button3->SetBounds(8, 228, 96, 25);
  Button4 = new vcl::TButton(GroupBox2);
  Button4->SetCaption("Cancel");
  Button4->SetBounds(112, 228, 75, 25);
  Button5 = new vcl::TButton(this);
  Button5->SetCaption("Close");
  Button5->SetBounds(553, 284, 75, 25);

  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  DateTimePicker1->OnChange = [this](vcl::TObject* s) { DateTimePicker1Change(s); };
  DateTimePicker2->OnChange = [this](vcl::TObject* s) { DateTimePicker2Change(s); };
  Button1->OnClick = [this](vcl::TObject* s) { Button1Click(s); };
  Button2->OnClick = [this](vcl::TObject* s) { Button2Click(s); };
  Button3->OnClick = [this](vcl::TObject* s) { Button3Click(s); };
  Button4->OnClick = [this](vcl::TObject* s) { Button4Click(s); };
  Button5->OnClick = [this](vcl::TObject* s) { Button5Click(s); };
  ListBox1->OnClick = [this](vcl::TObject* s) { ListBox1Click(s); };
}

void TForm17::FormCreate(vcl::TObject*) {
  for (const QString& line : schedule::Load()) ListBox1->Items().Add(line);
}

void TForm17::FormShow(vcl::TObject*) {
  if (Form1) CenterOn(Form1);
  const QDateTime now = schedule::Now();
  DateTimePicker1->SetDateTime(now);
  DateTimePicker2->SetDateTime(now);
}

void TForm17::DateTimePicker1Change(vcl::TObject*) {
  // Each picker passes its whole moment to the other, so both hold the same date and time.
  // Button3Click relies on this and reads DateTimePicker1 alone.
  DateTimePicker2->SetDateTime(DateTimePicker1->DateTime());
}

void TForm17::DateTimePicker2Change(vcl::TObject*) {
  DateTimePicker1->SetDateTime(DateTimePicker2->DateTime());
}

void TForm17::reset_editing_area() {
  const QDateTime now = schedule::Now();
  DateTimePicker1->SetDateTime(now);
  DateTimePicker2->SetDateTime(now);
  RadioGroup1->SetItemIndex(-1);
  GroupBox2->SetEnabled(false);
}

void TForm17::Button1Click(vcl::TObject*) {
  // Cancel comes first because its reset disables the editing area, which the next line enables
  // again.
  Button4Click(this);
  GroupBox2->SetEnabled(true);
  Button3->SetCaption("Add");
  ListBox1->SetItemIndex(-1);
  edited_line_ = -1;
}

void TForm17::ListBox1Click(vcl::TObject*) {
  const int line = ListBox1->ItemIndex();
  if (line < 0) return;
  GroupBox2->SetEnabled(true);
  Button3->SetCaption("Modify");
  // Text and index are both kept because a task that runs during the edit can shift the lines.
  edited_text_ = ListBox1->Items().Strings(line);
  edited_line_ = line;
  const auto task = schedule::ParseLine(edited_text_);
  if (!task) return;  // a line without a bar: nothing to load
  const auto moment = schedule::ReadTime(task->time_text);
  // Thrown after the area is open in "Modify" mode with the line remembered, so a line with an
  // unreadable time can still be replaced.
  if (!moment) throw vcl::EConvertError("'" + task->time_text + "' is not a valid date and time");
  DateTimePicker1->SetDateTime(*moment);
  DateTimePicker2->SetDateTime(*moment);
  // A missing or unknown digit selects nothing, and Button3Click then asks for a choice.
  RadioGroup1->SetItemIndex(
      task->action >= 0 && task->action < schedule::kActionCount ? task->action : -1);
}

void TForm17::Button3Click(vcl::TObject*) {
  const int action = RadioGroup1->ItemIndex();
  if (action < 0) {
    vcl::ShowMessage("Please select a task to perform.");
    return;
  }
  const QDateTime moment = DateTimePicker1->DateTime();
  QString line;
  if (!schedule::TakesFile(action)) {
    line = schedule::ComposeLine(moment, action);
  } else if (Form1->OpenDialog1->Execute() && !Form1->OpenDialog1->Files.isEmpty()) {
    line = schedule::ComposeLine(moment, action, Form1->OpenDialog1->Files.first());
  }
  // A cancelled file dialog leaves the line empty: the list stays as it is, but the editing area
  // is still reset.
  if (!line.isEmpty()) {
    // The button's caption is the mode: "Add" appends, otherwise the remembered line is replaced.
    if (Button3->Caption() == "Add") {
      ListBox1->Items().Add(line);
    } else {
      // The task clicked, even when a task that ran meanwhile moved the lines.
      vcl::TStrings& items = ListBox1->Items();
      int at = edited_line_;
      if (at < 0 || at >= items.Count() || items.Strings(at) != edited_text_)
        at = items.IndexOf(edited_text_);
      if (at >= 0)
        items.SetStrings(at, line);
      else
        items.Add(line);  // it ran or was removed: keep the edit as a new task
      edited_text_ = line;
      edited_line_ = at >= 0 ? at : items.Count() - 1;
    }
  }
  reset_editing_area();
  // Timer6Timer switches the timer off when the list is empty, so it has to be started again once
  // a task is added.
  Form1->StartSchedulePoll();
}

void TForm17::Button4Click(vcl::TObject*) {
  reset_editing_area();
  Button3->SetCaption("Add");
}

void TForm17::Button2Click(vcl::TObject*) {
  const int line = ListBox1->ItemIndex();
  if (line >= 0) ListBox1->Items().Delete(line);
  Button4Click(this);
}

void TForm17::Button5Click(vcl::TObject*) {
  // Storing comes first: if CanaleREG throws, Close is not reached and the dialog stays open with
  // the list.
  CanaleREG();
  Close();
}

void TForm17::CanaleREG() {
  if (!schedule::Save(ListBox1->Items().ToList()))
    throw vcl::EWriteError(schedule::kScheduleKey, "the key cannot be written");
}
