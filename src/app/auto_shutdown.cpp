// Auto shutdown and power-off.
#include "app/main_form.h"
#include "app/program.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/power.h"

namespace {

constexpr const char* kPromptText = "System is shutting down in 30 seconds. Press OK to abort!";
constexpr unsigned kPowerOffForce = 12;  // power off, running programs closed unasked

struct Duration {
  vcl::TMenuItem* TForm1::*item;
  const char* caption;
  void (TForm1::*handler)(TObject*);
  int ms;
};

constexpr Duration kDurations[] = {
    {&TForm1::In15mins1, "In 15 mins", &TForm1::In15mins1Click, 900000},
    {&TForm1::In30mins1, "In 30 mins", &TForm1::In30mins1Click, 1800000},
    {&TForm1::In1hour1, "In 1 hour", &TForm1::In1hour1Click, 3600000},
    {&TForm1::In2hours1, "In 2 hours", &TForm1::In2hours1Click, 7200000},
};
constexpr int kDurationGroup = 7;

void start_countdown(TForm1& form, int ms) {
  form.AutoShutdown1->SetChecked(true);
  // Setting the interval restarts the count, also over a running one.
  form.Timer4->SetInterval(ms);
  form.Timer4->SetEnabled(true);
}

}  // namespace

void TForm1::BindAutoShutdown() {
  for (const Duration& d : kDurations) {
    auto* item = new vcl::TMenuItem(this, QString::fromLatin1(d.caption));
    item->SetAutoCheck(true);
    item->SetRadioItem(true);
    item->SetGroupIndex(kDurationGroup);
    AutoShutdown2->Add(item);
    this->*d.item = item;
    On(item->OnClick, d.handler);
  }
  Timer1->SetEnabled(false);
  On(Timer1->OnTimer, &TForm1::Timer1Timer);
  On(Timer4->OnTimer, &TForm1::Timer4Timer);
  On(CheckBox2->OnClick, &TForm1::CheckBox2Click);
}

void TForm1::In15mins1Click(TObject*) { start_countdown(*this, kDurations[0].ms); }
void TForm1::In30mins1Click(TObject*) { start_countdown(*this, kDurations[1].ms); }
void TForm1::In1hour1Click(TObject*) { start_countdown(*this, kDurations[2].ms); }
void TForm1::In2hours1Click(TObject*) { start_countdown(*this, kDurations[3].ms); }

void TForm1::CheckBox2Click(TObject*) { AutoShutdown1->SetChecked(CheckBox2->Checked()); }

void TForm1::Timer4Timer(TObject*) {
  Timer4->SetEnabled(false);
  if (AutoShutdown1->Checked()) AutoShutdownPrompt();
}

void TForm1::AutoShutdownPrompt() {
  // The box processes messages: a countdown, the playlist's end or a task may
  // ask again meanwhile. They wait for this box instead of opening one over it.
  if (ShutdownPromptOpen) {
    ++ShutdownPromptsWaiting;
    return;
  }
  ShutdownPromptOpen = true;
  struct Closed {
    TForm1* form;
    ~Closed() {
      form->Timer1->SetEnabled(false);
      form->ShutdownPromptOpen = false;
    }
  } closed{this};
  for (;;) {
    Timer1->SetEnabled(true);
    vcl::ShowMessage(kPromptText);
    Timer1->SetEnabled(false);
    if (ShutdownPromptsWaiting == 0) break;
    --ShutdownPromptsWaiting;
  }
}

void TForm1::Timer1Timer(TObject*) {
  Timer1->SetEnabled(false);
  ShutdownWindows(kPowerOffForce);
}

bool TForm1::ShutdownWindows(unsigned) {
  const win::PowerResult may = win::CanPowerOff();
  if (!may.ok) {
    vcl::ShowMessage("The computer cannot be powered off: " + may.error + ".");
    return false;
  }
  // The settings are saved first; the power-off is the exit path's last step.
  BeforeEndProcess([] {
    const win::PowerResult done = win::PowerOff();
    if (!done.ok) vcl::ShowMessage("The computer could not be powered off: " + done.error + ".");
  });
  try {
    Exit1Click(this);
  } catch (...) {
    BeforeEndProcess({});
    throw;
  }
  // An exit that did not end (one already running) leaves no power-off behind.
  BeforeEndProcess({});
  return true;
}
