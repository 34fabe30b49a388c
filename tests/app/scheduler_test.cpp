// The scheduler as the user drives it: tasks added in its dialog, run by the
// poll at their second on the test's own clock, the stored list, Modify, and
// tasks that fall due while another task or the power-off prompt runs.
#include <gtest/gtest.h>

#include <QLocale>
#include <map>

#include "app/schedule_tasks.h"
#include "app/scheduler_form.h"
#include "platform/backends.h"
#include "platform/dshow/asfwriter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/registry/tregistry.h"
#include "platform/win/power.h"
#include "support/held_boxes.h"
#include "support/media.h"
#include "support/player.h"
#include "support/registry.h"
#include "support/tv.h"

using namespace testsupport;

namespace {

const QString kPrompt = "System is shutting down in 30 seconds. Press OK to abort!";

QStringList StoredTasks() {
  registry::TRegistry reg;
  if (!reg.OpenKeyReadOnly(schedule::kScheduleKey)) return {"no key"};
  QStringList out{QString::number(reg.ReadInteger("entries"))};
  for (int i = 1; reg.ValueExists(QString::number(i)); ++i)
    out << reg.ReadString(QString::number(i));
  return out;
}

void StoreTasks(const QStringList& lines) {
  registry::TRegistry reg;
  reg.OpenKey(schedule::kScheduleKey, true);
  reg.WriteInteger("entries", int(lines.size()) - 1);
  for (int i = 0; i < lines.size(); ++i) reg.WriteString(QString::number(i + 1), lines[i]);
}

QStringList Tasks() { return Form17->ListBox1->Items().ToList(); }

QStringList TextsShown() {
  QStringList texts;
  for (const auto& r : Dialogs().Asked()) texts << r.text;
  return texts;
}

class SchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshRegistry();
    ResetTvDevices();
    platform::ClearRecorded();
    win::SetTestPowerAnswers("yes");
    now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    schedule::SetClock([this] { return now; });
  }
  void TearDown() override {
    schedule::SetClock({});
    QLocale::setDefault(QLocale::system());
  }
  void Start() { player = std::make_unique<Player>(); }

  // The user opens the scheduler, adds each task (the file dialog answered
  // with `file` for the file actions) and presses Close.
  struct NewTask {
    int seconds_ahead;
    int action;
    QString file;
  };
  void AddTasks(const std::vector<NewTask>& tasks) {
    WhenModal(Form17, [&] {
      for (const NewTask& t : tasks) {
        Click(Form17->Button1);
        Form17->DateTimePicker1->setDateTime(now.addSecs(t.seconds_ahead));
        Click(Form17->RadioGroup1->Button(t.action));
        if (schedule::TakesFile(t.action)) Dialogs().AnswerFiles({t.file});
        Click(Form17->Button3);
      }
      Click(Form17->Button5);
    });
    player->Select((*player)->Scheduler1);
  }
  void Pass(int seconds) {
    now = now.addSecs(seconds);
    player->WaitFor([] { return false; }, 350);
  }

  QDateTime now;
  std::unique_ptr<Player> player;
};

TEST_F(SchedulerTest, FileAndTvTasksAMinuteAheadRunAtTheirSecond) {
  const QString clip = TempClip("scheduled.avi", 5, true, false);
  Start();
  ASSERT_TRUE(ChooseCard(*player));
  AddTasks({{60, schedule::kPlayFile, clip}, {60, schedule::kTvMode, {}}});
  const QString at = now.addSecs(60).toString("yyyy-MM-dd HH:mm:ss");
  EXPECT_EQ(Tasks(), (QStringList{at + " | 2 | " + clip, at + " | 3"}));
  EXPECT_EQ(StoredTasks(), (QStringList{"1", at + " | 2 | " + clip, at + " | 3"}));

  Pass(59);
  EXPECT_EQ(Tasks().size(), 2);
  now = now.addSecs(1);
  ASSERT_TRUE(player->WaitFor([&] { return player->Panel(0) == "scheduled.avi"; }));
  // The second task of that second follows on a later tick.
  ASSERT_TRUE(
      player->WaitFor([&] { return (*player)->FilterGraph1->Mode() == dshow::gmCapture; }, 15000));
  EXPECT_TRUE(Tasks().isEmpty());
  // Stale values of the longer list stay behind "entries".
  EXPECT_EQ(StoredTasks(), (QStringList{"-1", at + " | 3", at + " | 3"}));
}

TEST_F(SchedulerTest, FileAndTvBroadcastsStartAtTheirSecond) {
  const QString clip = TempClip("scheduled.avi", 5, true, true);
  Start();
  ASSERT_TRUE(ChooseCard(*player));
  for (int i = 0; i < (*player)->Devices2->Count(); ++i)
    if ((*player)->Devices2->Items(i)->Caption() == dshow::sim::kMicrophoneName)
      player->Select((*player)->Devices2->Items(i));
  (*player)->ASFWriter1->SetFileName(TempDir() + "/copy.asf");
  AddTasks({{60, schedule::kFileBroadcast, clip}, {120, schedule::kTvBroadcast, {}}});
  EXPECT_TRUE(Tasks()[0].endsWith(" | 7 | " + clip));
  now = now.addSecs(60);
  ASSERT_TRUE(player->WaitFor([&] { return player->Panel(0) == "Broadcasting scheduled.avi"; }));
  EXPECT_TRUE((*player)->ASFWriter1->NetworkSinkOpen());
  now = now.addSecs(60);
  ASSERT_TRUE(player->WaitFor([&] { return player->Panel(0) == "Broadcasting mode on ZOL Player"; },
                              15000));
  EXPECT_TRUE(Tasks().isEmpty());
  EXPECT_TRUE(ErrorsShown().empty());
}

TEST_F(SchedulerTest, TaskTimesAreStoredInOneFormWhateverTheLocale) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  Start();
  AddTasks({{30, schedule::kClose, {}}});
  EXPECT_EQ(Tasks(), QStringList{now.addSecs(30).toString("yyyy-MM-dd HH:mm:ss") + " | 0"});
}

TEST_F(SchedulerTest, OlderListsInTheLocaleFormRunAndUnreadableLinesStay) {
  const QLocale locale;
  const QString old_form = locale.toString(
      now.addSecs(5), locale.dateFormat(QLocale::ShortFormat) + " " +
                          QString(locale.timeFormat(QLocale::LongFormat)).remove(" t"));
  const QStringList stored{"31/02/2020 99:99:99 | 0", old_form + " | 3", "no bar at all",
                           now.addSecs(-60).toString("yyyy-MM-dd HH:mm:ss") + " | 0"};
  StoreTasks(stored);
  Start();
  EXPECT_EQ(Tasks(), stored);
  ASSERT_TRUE(ChooseCard(*player));
  // Stored tasks wait for the first "Add / Modify" of the run.
  Pass(6);
  EXPECT_EQ(Tasks(), stored);
  now = now.addSecs(-6);
  AddTasks({{600, schedule::kClose, {}}});
  Pass(5);
  ASSERT_TRUE(
      player->WaitFor([&] { return (*player)->FilterGraph1->Mode() == dshow::gmCapture; }, 15000));
  // The unreadable lines and the one already past are still there.
  EXPECT_EQ(Tasks().mid(0, 3), (QStringList{stored[0], stored[2], stored[3]}));
}

// The stored count is only a claim: a huge one starts the player with the
// lines the key holds (a gap reads as an empty line), and Close stores them
// with their true count.
TEST_F(SchedulerTest, StoredCountBeyondTheLinesLoadsTheLinesThere) {
  const QString a = now.addSecs(600).toString("yyyy-MM-dd HH:mm:ss") + " | 0";
  const QString b = now.addSecs(900).toString("yyyy-MM-dd HH:mm:ss") + " | 3";
  struct Case {
    int entries;
    std::map<int, QString> values;
    QStringList loaded;
  } cases[] = {
      {0x7fffffff, {{1, a}, {2, b}}, {a, b}},
      {10000000, {{1, a}, {3, b}}, {a, "", b}},
      {-2, {{1, a}}, {}},
      {1, {{1, a}, {2, b}, {3, b}}, {a, b}},  // values beyond the count stay unread
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    FreshRegistry();
    {
      registry::TRegistry reg;
      reg.OpenKey(schedule::kScheduleKey, true);
      reg.WriteInteger("entries", c.entries);
      for (const auto& [n, text] : c.values) reg.WriteString(QString::number(n), text);
    }
    Start();
    EXPECT_EQ(Tasks(), c.loaded);
    WhenModal(Form17, [&] { Click(Form17->Button5); });
    player->Select((*player)->Scheduler1);
    EXPECT_EQ(StoredTasks().first(), QString::number(c.loaded.size() - 1));
    player.reset();
  }
}

TEST_F(SchedulerTest, ModifyChangesTheClickedTaskWhateverRanMeanwhile) {
  // The task that runs while the dialog is open is the first line, or the
  // clicked line itself; Modify then changes the clicked task or, when it is
  // gone, adds the edit as a task of its own, leaving the others alone.
  struct Case {
    int runs;     // the line whose task falls due while the line is edited
    int clicked;  // the line clicked for Modify
  } cases[] = {{0, 1}, {1, 1}};
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runs);
    Form17->ListBox1->Clear();
    std::vector<NewTask> tasks{
        {300, schedule::kClose, {}}, {310, schedule::kClose, {}}, {320, schedule::kClose, {}}};
    tasks[c.runs].seconds_ahead = 2;
    AddTasks(tasks);
    QStringList expected = Tasks();
    const QString edited = expected[c.clicked].left(expected[c.clicked].size() - 1) + "3";
    WhenModal(Form17, [&] {
      ClickLine(Form17->ListBox1, c.clicked);
      EXPECT_EQ(Form17->Button3->Caption(), "Modify");
      EXPECT_EQ(Form17->RadioGroup1->ItemIndex(), schedule::kClose);
      now = now.addSecs(2);
      player->WaitFor([] { return Tasks().size() == 2; }, 3000);
      Click(Form17->RadioGroup1->Button(schedule::kTvMode));
      Click(Form17->Button3);
      Click(Form17->Button5);
    });
    player->Select((*player)->Scheduler1);
    if (c.runs == c.clicked) {
      expected.removeAt(c.runs);
      expected << edited;
    } else {
      expected[c.clicked] = edited;
      expected.removeAt(c.runs);
    }
    EXPECT_EQ(Tasks(), expected);
    now = now.addSecs(-2);
  }
}

TEST_F(SchedulerTest, NoActionOrNoFileChosenAddsNothing) {
  Start();
  WhenModal(Form17, [&] {
    Click(Form17->Button1);
    Click(Form17->Button3);
    EXPECT_TRUE(Form17->GroupBox2->Enabled());
    Click(Form17->RadioGroup1->Button(schedule::kFileBroadcast));
    Dialogs().CancelNext();
    Click(Form17->Button3);
    EXPECT_FALSE(Form17->GroupBox2->Enabled());
    EXPECT_EQ(Form17->RadioGroup1->ItemIndex(), -1);
    Click(Form17->Button5);
  });
  player->Select((*player)->Scheduler1);
  EXPECT_TRUE(Tasks().isEmpty());
  EXPECT_EQ(TextsShown().first(), "Please select a task to perform.");
  EXPECT_EQ(StoredTasks(), QStringList{"-1"});
}

TEST_F(SchedulerTest, TaskDueUnderThePowerOffPromptWaitsForItsAnswer) {
  HeldBoxes& boxes = UseHeldBoxes();
  boxes.Hold(kPrompt);
  Start();
  ASSERT_TRUE(ChooseCard(*player));
  bool tv_under_prompt = true;
  boxes.WhileOpen = [&] {
    // The task's second comes and goes while the box is open.
    now = now.addSecs(3);
    player->WaitFor([] { return false; }, 400);
    tv_under_prompt = (*player)->FilterGraph1->Mode() == dshow::gmCapture;
    boxes.AnswerOpenBox();
  };
  AddTasks({{2, schedule::kTvMode, {}}});
  // The countdown's prompt opens before the task's second.
  player->Select((*player)->In15mins1);
  (*player)->Timer4->SetInterval(20);
  ASSERT_TRUE(
      player->WaitFor([&] { return (*player)->FilterGraph1->Mode() == dshow::gmCapture; }, 15000));
  EXPECT_FALSE(tv_under_prompt);
  EXPECT_EQ(boxes.MostOpenAtOnce(), 1);
  EXPECT_TRUE(platform::Recorded(platform::Slot::PowerOff).isEmpty());
  EXPECT_TRUE(Tasks().isEmpty());
}

}  // namespace
