// The main window's keys as a user presses them: the key table's commands
// by their modifiers, the sliders' steps and the controls that ignore keys,
// the seek steps, typed channel numbers, the channel keys and the wheel in
// TV and FM mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include "app/shortcuts_form.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "platform/win/hotkeys.h"
#include "platform/win/virtual_keys.h"
#include "platform/win/window_state.h"
#include "support/media.h"
#include "support/player.h"
#include "support/tv.h"

using namespace testsupport;
using dshow::GraphState;

namespace {

// Drives a player with key presses, wheel notches and direct hot key calls, and reads the outcome
// from the form's controls, the filter graph and the record of dialogs. Some tables run their rows
// on the state the row before left, so their order counts. The TV and FM cases use a simulated
// card, whose tuning calls card_calls hands over. What happens later, such as the tuning of a
// typed number, is waited for with a time limit. The graph counts time in units of 100 ns, ten
// million to the second.
constexpr int64_t kSecond = 10'000'000;

// The record is not cleared between calls, so the count runs on: after one Ctrl+O it stays 1 for
// the later rows of the key table. Each comparison adds 0 or 1.
int dialogs_of(vcl::DialogKind kind) {
  int n = 0;
  for (const auto& r : Dialogs().Asked()) n += r.kind == kind;
  return n;
}

// A wheel notch over the window, delivered to it as the pointer's are.
void wheel(Player& player, int notches) {
  // The player needs its native window by now: windowHandle() gives null for a widget without one.
  QWindow* window = player->windowHandle();
  const QPointF at(player->width() / 2.0, player->height() / 2.0);
  // Qt gives wheel angles in eighths of a degree and a usual notch is 15 degrees, hence 120 for
  // each: wheel(p, -1) sends -120.
  QWheelEvent e(at, window->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(window, &e);
}

// Takes the calls off the card's record, so each check sees those made since the last one. Called
// without using the result, it drops calls a test does not want to count.
QStringList card_calls() {
  const std::vector<QString> calls = TakeCardCalls();
  return QStringList(calls.begin(), calls.end());
}

// Thirteen stored channels, TV mode on the simulated card.
std::unique_ptr<Player> start_tv(int channels) {
  ResetTvDevices();
  QStringList lines;
  // Line i carries 48.25 + 7 * i with two decimals, so index 12 reads "C12 | 132.25". The list is
  // stored before the player is made, so it is there from the start.
  for (int i = 0; i < channels; ++i)
    lines << QString("C%1 | %2").arg(i).arg(48.25 + 7 * i, 0, 'f', 2);
  StoreChannels(lines);
  auto player = std::make_unique<Player>(QStringList{}, [](TForm1* f) {
    f->RoutingNotSaved = false;
    f->CrossbarPins[10] = dshow::AnalogVideo_PAL_B;
  });
  // EXPECT and not ASSERT: a failed ASSERT does a plain return, which does not compile in a
  // function that returns a value.
  EXPECT_TRUE(ChooseCard(*player));
  player->Press((*player)->SpeedButton16);
  EXPECT_TRUE(player->WaitPlaying());
  // Drops what the card was told while TV mode started, so that a test's list begins with its own
  // keys.
  card_calls();
  return player;
}

}  // namespace

// The rows build on each other: M turns compact mode on, Shift+M turns it off again, and Auto SD
// set by K stays on to the end. Checking all the states after each row also shows that the key
// touched none of the others.
TEST(Keys, RowsRunTheirCommandsByTheirModifiers) {
  Player player;
  player->show();
  // The _NET_WM_STATE_ABOVE check in the loop needs a window that is really on the display, so the
  // test waits for it first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(player.Main()));
  const struct {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    int open_dialogs;
    bool compact, auto_sd, on_top;
  } presses[] = {
      {"Shift+Ctrl+O does not open", Qt::Key_O, Qt::ShiftModifier | Qt::ControlModifier, 0, false,
       false, false},
      {"Ctrl+O opens", Qt::Key_O, Qt::ControlModifier, 1, false, false, false},
      {"O alone does nothing", Qt::Key_O, Qt::NoModifier, 1, false, false, false},
      {"M: compact mode", Qt::Key_M, Qt::NoModifier, 1, true, false, false},
      {"Shift+M: still M", Qt::Key_M, Qt::ShiftModifier, 1, false, false, false},
      {"K: Auto SD", Qt::Key_K, Qt::NoModifier, 1, false, true, false},
      {"I: stay on top", Qt::Key_I, Qt::NoModifier, 1, false, true, true},
      {"F5 alone does nothing", Qt::Key_F5, Qt::NoModifier, 1, false, true, true},
      {"Ctrl+B outside the small window does nothing", Qt::Key_B, Qt::ControlModifier, 1, false,
       true, true},
      {"I again", Qt::Key_I, Qt::NoModifier, 1, false, true, false},
  };
  for (const auto& p : presses) {
    SCOPED_TRACE(p.name);
    player.Key(p.key, p.mods);
    EXPECT_EQ(dialogs_of(vcl::DialogKind::OpenFile), p.open_dialogs);
    EXPECT_EQ(player->CompactMode1->Checked(), p.compact);
    EXPECT_EQ(player->CheckBox2->Checked(), p.auto_sd);
    EXPECT_EQ(player->AutoShutdown1->Checked(), p.auto_sd);
    EXPECT_EQ(player->StayOnTop1->Checked(), p.on_top);
    // The window manager changes the state in its own time, so it is polled for up to 5 s instead
    // of being read once.
    EXPECT_TRUE(player.WaitFor(
        [&] { return win::HasWmState(player.Main(), "_NET_WM_STATE_ABOVE") == p.on_top; }, 5000));
    EXPECT_FALSE(player->HideBorder1->Visible());
  }
}

// Volume moves by 100 and zoom by 5, and a step that would pass an end stops there: 9950 + 100
// gives 10000, 97 + 5 gives 99 and 3 - 5 gives 0.
TEST(Keys, SlidersStepWithinTheirRangeAndIgnoreKeysThemselves) {
  Player player;
  player->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(player.Main()));
  vcl::TTrackBar* volume = player->SoundLevel;
  vcl::TTrackBar* zoom = player->TrackBar1;
  const struct {
    vcl::TTrackBar* slider;
    int from;
    int key;
    int to;
  } steps[] = {
      {volume, 9950, Qt::Key_Plus, 10000},  {volume, 10000, Qt::Key_Plus, 10000},
      {volume, 10000, Qt::Key_Minus, 9900}, {volume, 50, Qt::Key_Minus, 0},
      {volume, 0, Qt::Key_Minus, 0},        {zoom, 97, Qt::Key_Asterisk, 99},
      {zoom, 99, Qt::Key_Asterisk, 99},     {zoom, 99, Qt::Key_Slash, 94},
      {zoom, 3, Qt::Key_Slash, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(QString("%1 from %2").arg(s.slider->objectName()).arg(s.from).toStdString());
    // Each row sets its own start, so these rows do not depend on one another.
    s.slider->SetPosition(s.from);
    player.Key(s.key, Qt::KeypadModifier);
    EXPECT_EQ(s.slider->Position(), s.to);
  }
  // The same keys off the keypad are other keys.
  volume->SetPosition(5000);
  player.Key(Qt::Key_Plus);
  EXPECT_EQ(volume->Position(), 5000);

  // With the focus on a slider or check box, its own keys do nothing.
  for (vcl::TTrackBar* slider : {volume, zoom}) {
    // 50 lies off both ends of either slider, so End, Page Up or an arrow would show as a change.
    slider->SetPosition(50);
    slider->setFocus();
    for (int key : {Qt::Key_Up, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_End}) player.Key(key);
    EXPECT_EQ(slider->Position(), 50) << slider->objectName().toStdString();
  }
  for (vcl::TCheckBox* box : {player->CheckBox1, player->CheckBox2}) {
    const bool was = box->Checked();
    box->setFocus();
    player.Key(Qt::Key_Space);
    EXPECT_EQ(box->Checked(), was);
  }
}

TEST(Keys, NextTrackOnBWithoutCtrl) {
  Player player;
  player->show();
  QStringList clips;
  for (const char* name : {"a.mkv", "b.mkv", "c.mkv"}) clips << TempClip(name, 4, true, false);
  player.OpenFiles(clips);
  ASSERT_TRUE(player.WaitPlaying());
  ASSERT_EQ(player->CurrentIndex, 0);
  const struct {
    Qt::KeyboardModifiers mods;
    int line;
  } presses[] = {{Qt::ControlModifier, 0}, {Qt::NoModifier, 1}, {Qt::ShiftModifier, 2}};
  for (const auto& p : presses) {
    player.Key(Qt::Key_B, p.mods);
    EXPECT_EQ(player->CurrentIndex, p.line);
  }
}

// The arrow keys step by 5 s and set a paused graph running. The graph is paused before each step,
// so the running state seen afterwards comes from the key.
TEST(Keys, SeekStepsStayInTheFileAndLeaveItPlaying) {
  Player player;
  player->show();
  player.OpenFiles({TempClip("eight.avi", 8, true, false)});
  ASSERT_TRUE(player.WaitPlaying());
  dshow::TFilterGraph* graph = player->FilterGraph1;
  player.Key(Qt::Key_C);  // pause
  ASSERT_EQ(graph->State(), GraphState::Paused);

  player.Key(Qt::Key_Left);  // within the first 5 s
  EXPECT_EQ(graph->State(), GraphState::Running);
  EXPECT_GE(graph->CurrentPosition(), 0);
  // The step back stops at 0; the bound of 2 s leaves room for what has played since.
  EXPECT_LT(graph->CurrentPosition(), 2 * kSecond);

  graph->Pause();
  ASSERT_TRUE(graph->SetCurrentPosition(1 * kSecond));
  player.Key(Qt::Key_Right);
  EXPECT_EQ(graph->State(), GraphState::Running);
  // 1 s + 5 s = 6 s. There is no upper bound because the graph is already playing on.
  EXPECT_GE(graph->CurrentPosition(), 6 * kSecond);
  EXPECT_TRUE(player->Paused) << "the pause flag is the pause button's";

  // Past the end: the file's end, where the end of the stream follows.
  graph->Pause();
  // From here the step would lead to 11 s in a clip of 8 s.
  graph->SetCurrentPosition(6 * kSecond);
  player.Key(Qt::Key_Right);
  EXPECT_LE(graph->CurrentPosition(), graph->Duration());
  // The last entry ended: back at its start, paused.
  EXPECT_TRUE(player.WaitFor(
      [&] { return graph->State() == GraphState::Paused && graph->CurrentPosition() < kSecond; }));
  EXPECT_TRUE(ErrorsShown().empty());
}

// Digits gather in Panel2 and are taken as one number a little later, so the caption is checked at
// once and the tuning is waited for. The number is the list index, counted from 0, and the card is
// sent one more: 12 tunes index 12 with put_Channel(13,1,1).
TEST(Keys, TypedDigitsTuneTheirLineAndLeaveAPauseAlone) {
  auto player = start_tv(13);
  Player& p = *player;
  p.Key(Qt::Key_C);  // pauses the capture graph
  ASSERT_EQ(p->FilterGraph1->State(), GraphState::Paused);

  p.Key(Qt::Key_1);
  p.Key(Qt::Key_2, Qt::KeypadModifier);
  p.Key(Qt::Key_3);  // a third digit is refused
  EXPECT_EQ(p->Panel2->Caption(), "12");
  EXPECT_TRUE(p->Panel2->Visible());
  EXPECT_TRUE(p.WaitFor([&] { return p->TunedChannelIndex == 12; }, 5000));
  // A single call: neither the first digit nor the refused 3 has tuned anything by itself.
  EXPECT_EQ(card_calls(), QStringList{"put_Channel(13,1,1)"});
  EXPECT_FALSE(p->Panel2->Visible());
  EXPECT_EQ(p->FilterGraph1->State(), GraphState::Paused);

  // A lone 0 takes no second 0; a number past the list is dropped.
  const struct {
    QList<int> keys;
    QString shown;
    int tuned;
  } numbers[] = {{{Qt::Key_0, Qt::Key_0}, "0", 0},
                 {{Qt::Key_1, Qt::Key_0}, "10", 10},
                 {{Qt::Key_5, Qt::Key_0}, "50", 10}};
  // The caption empties once a number is dealt with, also when it is dropped. 50 is past the 13
  // lines, so index 10 from the row before stays tuned.
  for (const auto& n : numbers) {
    SCOPED_TRACE(n.shown.toStdString());
    for (int key : n.keys) p.Key(key);
    EXPECT_EQ(p->Panel2->Caption(), n.shown);
    EXPECT_TRUE(p.WaitFor([&] { return p->Panel2->Caption().isEmpty(); }, 5000));
    EXPECT_EQ(p->TunedChannelIndex, n.tuned);
  }
  EXPECT_EQ(p->FilterGraph1->State(), GraphState::Paused);
}

TEST(Keys, ChannelKeysAndTheWheelStepTheChannelList) {
  auto player = start_tv(3);
  Player& p = *player;
  p->ListBox2->SetItemIndex(-1);
  p.Key(Qt::Key_Left);  // nothing selected: the last line
  EXPECT_EQ(p->TunedChannelIndex, 2);
  p.Key(Qt::Key_Right);  // past the last: the first
  EXPECT_EQ(p->TunedChannelIndex, 0);
  // Drops the calls made by the two arrow keys, leaving the wheel's for the comparison at the end.
  card_calls();

  // Two notches within half a second make one step.
  wheel(p, -1);
  wheel(p, -1);
  EXPECT_EQ(p->TunedChannelIndex, 1);
  // While Timer2 runs, another notch is swallowed like the second one above. Without this wait the
  // notch back could be lost and index 1 would stay tuned.
  EXPECT_TRUE(p.WaitFor([&] { return !p->Timer2->Enabled(); }, 3000));
  wheel(p, 1);
  EXPECT_EQ(p->TunedChannelIndex, 0);
  EXPECT_EQ(card_calls(), (QStringList{"put_Channel(2,1,1)", "put_Channel(1,1,1)"}));
}

TEST(Keys, ChannelKeysInFmModeTuneStations) {
  ResetTvDevices();
  {
    registry::TRegistry reg;
    reg.OpenKey(settings::kFmStationsKey, true);
    // This value is the highest index, not the number of stations: 2 covers the entries 0 to 2,
    // hence three lines in ListBox2.
    reg.WriteInteger("statii", 2);
    reg.WriteString("0", "98.00 - One");
    reg.WriteString("1", "101.70 - Two");
    reg.WriteString("2", "104.10");
  }
  Player player;
  player->show();
  ASSERT_TRUE(ChooseCard(player));
  player.Press(player->SpeedButton10);
  ASSERT_TRUE(player->InFmMode());
  ASSERT_EQ(player->ListBox2->Count(), 3);
  player->ListBox2->SetItemIndex(0);
  card_calls();

  player.Key(Qt::Key_Right);
  EXPECT_EQ(player.Panel(0), "FM: 101.70 - Two");
  player.Key(Qt::Key_Left);
  EXPECT_EQ(player.Panel(0), "FM: 98.00 - One");
  player.Key(Qt::Key_Left);
  EXPECT_EQ(player.Panel(0), "FM: 104.10");
  wheel(player, -1);
  EXPECT_EQ(player.Panel(0), "FM: 98.00 - One");
  // 0 and 1 together read as 01, which is index 1: a leading 0 takes another digit as long as that
  // is not a second 0.
  player.Key(Qt::Key_0);
  player.Key(Qt::Key_1);
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(0) == "FM: 101.70 - Two"; }, 5000));
  // The card is given hertz: 101.70 in the station's text becomes 101700000.
  EXPECT_EQ(card_calls(), (QStringList{"put_Channel(101700000,1,1)", "put_Channel(98000000,1,1)",
                                       "put_Channel(104100000,1,1)", "put_Channel(98000000,1,1)",
                                       "put_Channel(101700000,1,1)"}));
  EXPECT_TRUE(player->InFmMode());
}

TEST(Keys, TheShortcutsDialogListsEveryKey) {
  Player player;
  player->show();
  player.Select(player->Shortcuts1);
  ASSERT_TRUE(Form2->isVisible());
  const QStringList lines = Form2->Memo1->Lines().ToList();
  // The blocks have 4, 18, 4 and 35 lines: the second takes the indices 4 to 21, the third ends at
  // 25 and the last runs from 26 to 60. A key added to the list moves the indices after it.
  ASSERT_EQ(lines.size(), 4 + 18 + 4 + 35);
  EXPECT_EQ(lines[4], "CTRL+F1 - Open File Dialog");
  EXPECT_EQ(lines[21], "ALT+ENTER - Full Screen");
  EXPECT_EQ(lines[25], "0.. 9 - Change to channel number");
  const struct {
    int line;
    const char* text;
  } expected[] = {{26, "Space - Pause / Unpause"},
                  {27, "Q - Show Subtitle"},
                  {54, "CTRL+B - Hide / Show Border in Small Window Mode"},
                  {55, "+ Num - Increase Volume"},
                  {59, "Left Arrow - Step Backward / Channel Down"},
                  {60, "Right Arrow - Step Forward / Channel Up"}};
  for (const auto& e : expected) EXPECT_EQ(lines[e.line], e.text);
  EXPECT_TRUE(player.WaitFor([] { return win::HasWmState(Form2, "_NET_WM_STATE_ABOVE"); }, 5000));
  QTest::mouseClick(Form2->Button1, Qt::LeftButton);
  EXPECT_FALSE(Form2->isVisible());
}

TEST(Keys, MuteHotKeyRemembersTheVolumeAcrossAnOpenedFile) {
  Player player;
  player->show();
  player.OpenFiles({TempClip("one.avi", 4, true, true)});
  ASSERT_TRUE(player.WaitPlaying());
  player->SoundLevel->SetPosition(4000);
  ASSERT_EQ(player->FilterGraph1->Volume(), 4000);
  // A shortcut code is the modifier's bits plus a virtual key. It goes straight to the manager, so
  // this case needs no grab on the display.
  const int mute = win::scCtrl + win::VK_OEM_5;  // Ctrl+backslash
  player->HotKeyManager1->Pressed(mute);
  EXPECT_EQ(player->FilterGraph1->Volume(), 0);
  EXPECT_EQ(player->SoundLevel->Position(), 4000) << "the sliders stay";

  player.OpenFiles({TempClip("two.avi", 4, true, true)});  // plays at full volume
  ASSERT_TRUE(player.WaitPlaying());
  // The flag outlives the change of file. The next press therefore unmutes, and it brings back the
  // 4000 kept at the first press, not the volume the second file opened with.
  EXPECT_TRUE(player->SoundMuted);
  player->HotKeyManager1->Pressed(mute);
  EXPECT_EQ(player->FilterGraph1->Volume(), 4000);
  EXPECT_FALSE(player->SoundMuted);
}

// A step is 200 and is refused whole when it would leave the range 0 to 10000, not cut short as on
// the sliders: 9800 goes to 10000, but 9801 stays, and 199 does not fall to 0.
TEST(Keys, BrightnessKeysStepWithinRangeAndCarryToTheNextFile) {
  Player player;
  player->show();
  player.OpenFiles({TempClip("one.avi", 4, true, false)});
  ASSERT_TRUE(player.WaitPlaying());
  auto* overlay = player->DSVideoWindowEx1;
  const auto brightness = [&] { return overlay->ColorControl().Brightness; };
  const struct {
    int from;
    int key;
    int to;
  } steps[] = {{750, Qt::Key_E, 950}, {9800, Qt::Key_E, 10000}, {9801, Qt::Key_E, 9801},
               {950, Qt::Key_R, 750}, {200, Qt::Key_R, 0},      {199, Qt::Key_R, 199}};
  for (const auto& s : steps) {
    SCOPED_TRACE(
        QString("%1 from %2").arg(QKeySequence(s.key).toString()).arg(s.from).toStdString());
    player->SetOverlayBrightness(s.from);
    player.Key(s.key);
    EXPECT_EQ(brightness(), s.to);
  }
  player->SetOverlayBrightness(4000);
  player.Key(Qt::Key_E);
  EXPECT_TRUE(player->BrightnessChanged);
  // 4000 + 200: the key keeps the value in the form besides showing it, and that is what the next
  // file opens with.
  EXPECT_EQ(player->BrightnessValue, 4200);

  // The next file opens at the stepped brightness; the reset hot key puts
  // the colour controls back and keeps what is carried.
  player.OpenFiles({TempClip("two.avi", 4, true, false)});
  ASSERT_TRUE(player.WaitPlaying());
  EXPECT_EQ(brightness(), 4200);
  // The function keys have consecutive virtual key codes, so VK_F1 + 8 is F9.
  player->HotKeyManager1->Pressed(win::scShift + win::scCtrl + win::VK_F1 + 8);
  EXPECT_EQ(overlay->ColorControl(), dshow::TColorControl{});
  EXPECT_TRUE(player->BrightnessChanged);
}
