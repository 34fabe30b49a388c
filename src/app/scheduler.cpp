// The scheduler: its menu item, the poll of the task list and the tasks' actions.
#include "app/main_form.h"
#include "app/schedule_tasks.h"
#include "app/scheduler_form.h"

void TForm1::BindScheduler() {
  Scheduler1 = new vcl::TMenuItem(this, "Scheduler");
  ools1->Add(Scheduler1);
  On(Scheduler1->OnClick, &TForm1::Scheduler1Click);
  On(Timer6->OnTimer, &TForm1::Timer6Timer);
}

void TForm1::Scheduler1Click(TObject*) { Form17->ShowModal(); }

void TForm1::StartSchedulePoll() {
  // A poll starting afresh looks from this second on: older tasks stay.
  if (!Timer6->Enabled()) ScheduleCoveredUntil = schedule::Now().addSecs(-1);
  Timer6->SetEnabled(true);
}

void TForm1::Timer6Timer(TObject*) {
  vcl::TListBox* list = Form17->ListBox1;
  if (list->Count() == 0) {
    Timer6->SetEnabled(false);
    return;
  }
  // A task or the power-off prompt still running: the due tasks wait for it.
  if (ScheduledTaskRunning || ShutdownPromptOpen) return;
  const QDateTime now = schedule::Now();
  for (int i = 0; i < list->Count(); ++i) {
    const auto task = schedule::ParseLine(list->Items().Strings(i));
    if (!task) continue;
    const auto at = schedule::ReadTime(task->time_text);
    if (!at || *at <= ScheduleCoveredUntil || *at > now) continue;
    // One task a tick; one of the same second runs on the next.
    SchedulerTrigger(i);
    return;
  }
  ScheduleCoveredUntil = now;
}

void TForm1::SchedulerTrigger(int index) {
  vcl::TListBox* list = Form17->ListBox1;
  if (index < 0 || index >= list->Count()) return;
  const QString line = list->Items().Strings(index);
  list->Items().Delete(index);
  Form17->CanaleREG();
  const auto task = schedule::ParseLine(line);
  if (!task) return;

  ScheduledTaskRunning = true;
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{ScheduledTaskRunning};
  // The handlers run as the scheduler calls them: with no sender.
  switch (task->action) {
    case schedule::kClose:
      Exit1Click(nullptr);
      break;
    case schedule::kPowerOff:
      AutoShutdownPrompt();
      break;
    case schedule::kPlayFile:
      ScheduledFile = task->file;
      Open1Click(nullptr);
      break;
    case schedule::kTvMode:
      Capture1Click(nullptr);
      break;
    case schedule::kFmMode:
      Radio1Click(nullptr);
      break;
    case schedule::kTvBroadcast:
      Broadcast1Click(nullptr);
      break;
    case schedule::kFmBroadcast:
      FromFM1Click(nullptr);
      break;
    case schedule::kFileBroadcast:
      ScheduledBroadcastFile = task->file;
      VideoOnDemandClick(nullptr);
      break;
    default:
      break;
  }
}
