// Auto shutdown: the switch and its check box, the countdowns, the 30-second
// prompt with its timer running under the open box, and the power-off through
// the exit path with the test backend of the power slot.
#include <gtest/gtest.h>

#include "app/settings_table.h"
#include "platform/backends.h"
#include "platform/registry/tregistry.h"
#include "platform/win/power.h"
#include "support/held_boxes.h"
#include "support/media.h"
#include "support/player.h"
#include "support/registry.h"

using namespace testsupport;

namespace {

// Drives the form's shutdown switch through its menu and check box, then checks two records: the
// dialogs asked and the calls made to the power backend. Timer4 counts down the chosen duration
// and leads to the prompt; Timer1 runs under the open prompt and powers off when nobody answers.
// Tests shorten Timer4 after picking a duration, because picking one sets its interval. The prompt
// text has to match the program's exactly, since boxes are held and counted by it.
const QString kPrompt = "System is shutting down in 30 seconds. Press OK to abort!";

// VALUE0 stands for a completed save. The fixture starts from a fresh registry, so finding it
// means that this test's player went through the saving exit.
bool SettingsSaved() {
  registry::TRegistry reg;
  return reg.OpenKeyReadOnly(settings::kSettingsKey) && reg.ValueExists("VALUE0");
}

// Counts exact matches of the prompt text; other boxes in the log do not change the result.
int PromptsAsked() {
  int n = 0;
  for (const auto& r : Dialogs().Asked()) n += r.text == kPrompt;
  return n;
}

QStringList TextsShown() {
  QStringList texts;
  for (const auto& r : Dialogs().Asked()) texts << r.text;
  return texts;
}

class AutoShutdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshRegistry();
    platform::ClearRecorded();
    // The backend's answers and the held boxes are set up before the player exists, so they
    // already apply when its timers start.
    win::SetTestPowerAnswers("yes");
    boxes = &UseHeldBoxes();
    boxes->Hold(kPrompt);
    player = std::make_unique<Player>();
    // The prompt's 30 seconds, shortened to keep the test quick.
    (*player)->Timer1->SetInterval(300);
  }
  // The countdown of a duration item, made to end now.
  void ExpireCountdown() { (*player)->Timer4->SetInterval(20); }

  HeldBoxes* boxes = nullptr;
  std::unique_ptr<Player> player;
};

TEST_F(AutoShutdownTest, EachDurationArmsTheSwitchAndItsCountdown) {
  struct Case {
    // A pointer to member lets the table name a menu item without a form; it is combined with the
    // form inside the loop.
    vcl::TMenuItem* TForm1::*item;
    int ms;
  } cases[] = {{&TForm1::In15mins1, 900000},
               {&TForm1::In30mins1, 1800000},
               {&TForm1::In1hour1, 3600000},
               {&TForm1::In2hours1, 7200000}};
  Player& p = *player;
  // The cases share one player, so each new choice also has to replace the one before it. The
  // intervals are milliseconds: 15 * 60 * 1000 = 900000.
  for (const Case& c : cases) {
    p.Select(p.Main()->*c.item);
    EXPECT_TRUE(p->AutoShutdown1->Checked());
    EXPECT_TRUE((p.Main()->*c.item)->Checked());
    EXPECT_TRUE(p->Timer4->Enabled());
    EXPECT_EQ(p->Timer4->Interval(), c.ms);
    // The menu never changes the check box.
    EXPECT_FALSE(p->CheckBox2->Checked());
  }
  // The checks are added as 0 or 1, so a sum of 1 proves that the earlier choices were unchecked.
  EXPECT_EQ(p->In15mins1->Checked() + p->In30mins1->Checked() + p->In1hour1->Checked() +
                p->In2hours1->Checked(),
            1);
}

TEST_F(AutoShutdownTest, CheckBoxSetsTheMenuSwitchButNotTheOtherWay) {
  Player& p = *player;
  Click(p->CheckBox2);
  EXPECT_TRUE(p->AutoShutdown1->Checked());
  // Selecting the item toggles it off again, while the check box keeps its tick: the link runs
  // from box to menu only.
  p.Select(p->AutoShutdown1);
  EXPECT_FALSE(p->AutoShutdown1->Checked());
  EXPECT_TRUE(p->CheckBox2->Checked());
}

TEST_F(AutoShutdownTest, UnansweredPromptSavesTheSettingsThenPowersOff) {
  Player& p = *player;
  boxes->Hold(kPrompt, 1500);  // unanswered; the test's end closes it
  p.Select(p->In15mins1);
  ExpireCountdown();
  ASSERT_TRUE(p.WaitFor([] {
    // The question CanPowerOff is recorded before PowerOff, so a list that is merely not empty
    // would end the wait too early.
    return !platform::Recorded(platform::Slot::PowerOff).isEmpty() &&
           platform::Recorded(platform::Slot::PowerOff).last() == "PowerOff";
  }));
  EXPECT_EQ(platform::Recorded(platform::Slot::PowerOff), (QStringList{"CanPowerOff", "PowerOff"}));
  EXPECT_EQ(PromptsAsked(), 1);
  // A countdown that stayed enabled would ask again at its next tick.
  EXPECT_FALSE(p->Timer4->Enabled());
  EXPECT_TRUE(SettingsSaved());
}

TEST_F(AutoShutdownTest, OkWithinTheTimeAbortsAndKeepsTheSwitch) {
  Player& p = *player;
  boxes->WhileOpen = [&] { boxes->AnswerOpenBox(); };
  p.Select(p->In30mins1);
  ExpireCountdown();
  ASSERT_TRUE(p.WaitFor([] { return PromptsAsked() == 1; }));
  // The prompt is counted once it is asked, when the box may still be open, so its closing is
  // waited for separately.
  ASSERT_TRUE(p.WaitFor([&] { return boxes->OpenBoxes() == 0; }));
  // The condition is never true, so this just lets 600 ms pass, twice Timer1's 300 ms. A Timer1
  // left running by the abort would have powered off by then.
  p.WaitFor([] { return false; }, 600);  // past the prompt's time
  EXPECT_TRUE(platform::Recorded(platform::Slot::PowerOff).isEmpty());
  EXPECT_FALSE(p->Timer1->Enabled());
  EXPECT_TRUE(p->AutoShutdown1->Checked());
  EXPECT_FALSE(SettingsSaved());
}

TEST_F(AutoShutdownTest, ClearingTheSwitchDuringTheCountdownLeavesNoPrompt) {
  Player& p = *player;
  p.Select(p->In1hour1);
  p.Select(p->AutoShutdown1);
  ExpireCountdown();
  // The test holds whether clearing the switch stops Timer4 or Timer4 runs out by itself; the
  // extra 200 ms gives a late prompt time to show up.
  ASSERT_TRUE(p.WaitFor([&] { return !p->Timer4->Enabled(); }));
  p.WaitFor([] { return false; }, 200);
  EXPECT_EQ(PromptsAsked(), 0);
}

TEST_F(AutoShutdownTest, RefusedPowerOffIsSaidAndTheProgramRunsOn) {
  struct Case {
    QString can;
    bool fails;
    QString said;
    // The calls expected at the backend: unless the answer is "yes", the sequence ends at the
    // question and PowerOff is not tried.
    QStringList asked;
  } cases[] = {
      {"no",
       false,
       "The computer cannot be powered off: powering off is not allowed",
       {"CanPowerOff"}},
      {"na",
       false,
       "The computer cannot be powered off: this system cannot power off",
       {"CanPowerOff"}},
      {"",
       false,
       "The computer cannot be powered off: the login manager (logind) is not running",
       {"CanPowerOff"}},
      {"yes",
       true,
       "The computer could not be powered off: the login manager refused",
       {"CanPowerOff", "PowerOff"}},
  };
  Player& p = *player;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said.toStdString());
    // Both records are cleared for each case because the player is shared; otherwise the earlier
    // boxes would break the count of one.
    Dialogs().Clear();
    platform::ClearRecorded();
    win::SetTestPowerAnswers(c.can, c.fails);
    // Calling the timer's handler directly skips countdown and prompt, so the refusal is the one
    // box in the log.
    p->Timer1Timer(nullptr);
    EXPECT_EQ(platform::Recorded(platform::Slot::PowerOff), c.asked);
    const QStringList shown = TextsShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(c.said)) << shown[0].toStdString();
  }
}

TEST_F(AutoShutdownTest, SecondRequestWaitsForTheOpenPrompt) {
  Player& p = *player;
  // A minute is long enough that the prompt does not run out while two boxes are handled.
  p->Timer1->SetInterval(60000);
  // -1 means that the first box has not been seen yet. The callback runs for both boxes and uses
  // this value to tell them apart.
  int asked_while_open = -1;
  boxes->WhileOpen = [&] {
    if (asked_while_open >= 0) {  // the second box: answer it too
      boxes->AnswerOpenBox();
      return;
    }
    // The end of the playlist asks again while the countdown's prompt is open.
    p->AutoShutdownPrompt();
    // The count is taken while the first box is still open: 1 here and 2 at the end shows that the
    // second request was delayed, not dropped.
    asked_while_open = PromptsAsked();
    boxes->AnswerOpenBox();
  };
  p.Select(p->In15mins1);
  ExpireCountdown();
  ASSERT_TRUE(p.WaitFor([] { return PromptsAsked() == 2; }));
  EXPECT_EQ(asked_while_open, 1);
  EXPECT_EQ(boxes->MostOpenAtOnce(), 1);
  EXPECT_TRUE(platform::Recorded(platform::Slot::PowerOff).isEmpty());
}

TEST_F(AutoShutdownTest, EndOfThePlaylistPromptsWhenArmed) {
  const QString clip = TempClip("short.avi", 0.5, true, false);
  ASSERT_FALSE(clip.isEmpty());
  Player& p = *player;
  boxes->WhileOpen = [&] { boxes->AnswerOpenBox(); };
  // The check box arms the switch without choosing a duration, so the prompt comes from the end of
  // the half-second clip and not from Timer4.
  Click(p->CheckBox2);
  p.OpenFiles({clip});
  ASSERT_TRUE(p.WaitFor([] { return PromptsAsked() == 1; }));
  EXPECT_TRUE(platform::Recorded(platform::Slot::PowerOff).isEmpty());
}

}  // namespace
