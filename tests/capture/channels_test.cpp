// The channel list in TV mode: registration, channel changes with the line
// input muted, Recall, the on-screen name, and station lines in FM mode.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <chrono>

#include "capture/capture_format.h"
#include "capture/channel_setup_form.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/registry/tregistry.h"
#include "platform/win/mixer.h"
#include "support/media.h"
#include "support/player.h"
#include "support/tv.h"

using namespace testsupport;
using dshow::sim::Card;
using std::chrono::milliseconds;

namespace {

// Each line is "name | frequency in MHz". Registering writes the frequency in Hz under the line's
// one-based number, so "A | 48.25" ends up as 48'250'000 under "1".
const QStringList kThree{"A | 48.25", "B | 55.25", "C | 175.25"};

// Taking the calls also empties the card's record, so a bare card_calls() is used to drop what the
// setup caused. Each comparison then covers only the calls made since the previous one.
QStringList card_calls() {
  const std::vector<QString> calls = TakeCardCalls();
  return QStringList(calls.begin(), calls.end());
}

QStringList menu_captions(vcl::TMenuItem* menu) {
  QStringList captions;
  for (int i = 0; i < menu->Count(); ++i) captions << menu->Items(i)->Caption();
  return captions;
}

// TV mode on the simulated card with the three stored channels; the start
// tunes the first one.
class Channels : public testing::Test {
 protected:
  void SetUp() override {
    ResetTvDevices();
    StoreChannels(kThree);
  }

  // With routes_saved false the start tunes no channel, which gives a test a player that has never
  // changed channels. The function returns void because the ASSERT macros need that.
  void StartTv(bool routes_saved = true) {
    player = std::make_unique<Player>(QStringList{}, [routes_saved](TForm1* f) {
      f->RoutingNotSaved = !routes_saved;
      f->CrossbarPins[10] = dshow::AnalogVideo_PAL_B;
    });
    ASSERT_TRUE(ChooseCard(*player));
    Player& p = *player;
    p.Press(p->SpeedButton16);
    ASSERT_TRUE(p.WaitPlaying());
    card_calls();
    win::SimMixer().ClearCalls();
    Dialogs().Clear();
  }

  TForm1* main() { return player->Main(); }

  std::unique_ptr<Player> player;
};

// Two registrations in one run: the second, shorter one replaces the list, the menu and the count,
// but what the first one stored for number 3 stays behind.
TEST_F(Channels, RegisteringFillsListMenuAndOverridesAndAShorterListLeavesTheRest) {
  StartTv();
  EXPECT_EQ(Override("1"), 48'250'000u);
  EXPECT_EQ(Override("2"), 55'250'000u);
  EXPECT_EQ(Override("3"), 175'250'000u);
  EXPECT_EQ(main()->ListBox2->Items().ToList(), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(menu_captions(main()->Channels1), (QStringList{"A", "B", "C"}));
  for (int i = 0; i < 3; ++i) {
    // The list line itself shows just the name; the channel record hangs on the line as its
    // object. List positions count from 0, while the record's number and the menu item's Tag count
    // from 1.
    auto* channel = dynamic_cast<TChannel*>(main()->ListBox2->Items().Objects(i));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->number, QString::number(i + 1));
    vcl::TMenuItem* item = main()->Channels1->Items(i);
    EXPECT_EQ(item->Tag, i + 1);
    EXPECT_TRUE(item->RadioItem());
    EXPECT_FALSE(item->Checked());
  }
  EXPECT_EQ(main()->ChannelCount, 3);
  EXPECT_EQ(main()->CurrentChannel->name, "A");

  // A shorter list, with "frecv. fix": 5.75 MHz less.
  Form9->ListBox1->Items().Assign({"X | 471.25", "Y | 100.25"});
  // The box has to be ticked before CanaleREG runs, as the lower frequencies are expected from
  // that very call.
  Form9->CheckBox1->SetChecked(true);
  Form9->CanaleREG();
  EXPECT_EQ(main()->ListBox2->Items().ToList(), (QStringList{"X", "Y"}));
  EXPECT_EQ(menu_captions(main()->Channels1), (QStringList{"X", "Y"}));
  EXPECT_EQ(main()->ChannelCount, 2);
  // 471.25 - 5.75 = 465.50 MHz and 100.25 - 5.75 = 94.50 MHz. Number 3 is not in the new list, so
  // it keeps 175.25 MHz with nothing taken off.
  EXPECT_EQ(Override("1"), 465'500'000u);
  EXPECT_EQ(Override("2"), 94'500'000u);
  EXPECT_EQ(Override("3"), 175'250'000u);
  registry::TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(settings::kChannelsKey, false));
  EXPECT_EQ(reg.ReadInteger("canale"), 1);
  EXPECT_EQ(reg.ReadString("3"), "C | 175.25");

  // Clicking a menu item tunes its channel.
  player->Select(main()->Channels1->Items(0));
  EXPECT_EQ(card_calls(), (QStringList{"put_Channel(1,1,1)"}));
  EXPECT_EQ(main()->ListBox2->ItemIndex(), 0);
}

TEST_F(Channels, ArrowKeysTuneAndTheExitKeepsTheTunedLine) {
  StartTv();  // on line 0
  vcl::TListBox* list = main()->ListBox2;
  // The key presses are handled by the list itself, so it takes the focus first.
  list->setFocus();
  const struct {
    Qt::Key key;
    QStringList calls;
    int line;
  } presses[] = {{Qt::Key_Down, {"put_Channel(2,1,1)"}, 1},
                 {Qt::Key_End, {"put_Channel(3,1,1)"}, 2},
                 {Qt::Key_Home, {"put_Channel(1,1,1)"}, 0},
                 {Qt::Key_Up, {}, 0},  // already on the first line
                 {Qt::Key_Down, {"put_Channel(2,1,1)"}, 1}};
  for (const auto& press : presses) {
    SCOPED_TRACE(press.key);
    QTest::keyClick(list, press.key);
    EXPECT_EQ(card_calls(), press.calls);
    EXPECT_EQ(list->ItemIndex(), press.line);
    EXPECT_EQ(main()->TunedChannelIndex, press.line);
  }
  EXPECT_EQ(player->Panel(0), "B");
  EXPECT_TRUE(ShowsCardPicture(*player));

  // Leaving the program writes the tuned line as a zero-based index: the last press tuned "B", so
  // 1 is stored.
  main()->Exit1Click(nullptr);
  registry::TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(QString("\\") + settings::kSettingsKey));
  EXPECT_EQ(reg.ReadInteger("VALUE27"), 1);
}

// A stored frequency the tuner cannot take is left out at TV start; the
// start goes on with the other channels.
TEST_F(Channels, AFrequencyTheTunerCannotTakeIsLeftOutAtTvStart) {
  // With the fix on, 1.00 becomes 1.00 - 5.75 = -4.75 MHz, and the first value is negative even
  // before that. The last one is too large instead: 429496.73 MHz is 429'496'730'000 Hz, far above
  // what 32 unsigned bits can count.
  const struct {
    const char* frequency;
    bool fix;
  } cases[] = {{"-21474836.48", true}, {"1.00", true}, {"429496.73", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frequency);
    // SetUp runs once for the whole test, while every case starts a player of its own, so the
    // state is reset by hand. An override "2" left from an earlier run would break the check that
    // none is written.
    Card().Reset();
    Dialogs().Clear();
    for (const char* number : {"1", "2", "3"})
      DropRegValue(registry::HKEY_LOCAL_MACHINE, QString(settings::kTunerOverrides) + number);
    StoreChannels({"A | 100.25", QString("Far | ") + c.frequency, "C | 175.25"});
    Player p({}, [&](TForm1* f) {
      f->RoutingNotSaved = false;
      f->FrequencyFix = c.fix;
      Form9->CheckBox1->SetChecked(c.fix);
    });
    ASSERT_TRUE(ChooseCard(p));
    Dialogs().Clear();
    p.Press(p->SpeedButton16);
    // The user is not asked anything about the dropped line; it is just noted in the log, and the
    // list closes up to A and C.
    EXPECT_TRUE(Dialogs().Asked().empty());
    EXPECT_EQ(p->ListBox2->Items().ToList(), (QStringList{"A", "C"}));
    // The good channel in front of the bad one is still registered: 100.25 MHz as it stands, or
    // 94.50 MHz with the fix.
    EXPECT_EQ(Override("1"), c.fix ? 94'500'000u : 100'250'000u);
    EXPECT_EQ(Override("2"), std::nullopt);
    EXPECT_TRUE(p.WaitPlaying());
    EXPECT_TRUE(p.Log().join('\n').contains(QString("channel line 2 skipped")));
  }
}

TEST_F(Channels, SilentChangeMutesWaitsTunesAndUnmutes) {
  StartTv();
  // Both flags start with the value that fails the test, so a timer that never fires during the
  // wait cannot pass unnoticed.
  bool muted_during_wait = false;
  bool tuned_during_wait = true;
  // ChangeChannel returns only after its wait but lets events run meanwhile, so a timer set to 40
  // ms looks into the middle of the wait of at least 100 ms.
  QTimer::singleShot(40, [&] {
    muted_during_wait = win::SimMixer().LineInMuted();
    // The calls are read in place rather than taken, since the check after the change still needs
    // the complete record.
    tuned_during_wait = !Card().calls.empty();
  });
  main()->ChangeChannel(2);

  const std::vector<win::SimMixerCall> mixer = win::SimMixer().Calls();
  ASSERT_EQ(mixer.size(), 2u);
  EXPECT_EQ(mixer[0].what, "mute line-in on");
  EXPECT_EQ(mixer[1].what, "mute line-in off");
  EXPECT_GE(mixer[1].time - mixer[0].time, milliseconds(100));
  EXPECT_TRUE(muted_during_wait);
  EXPECT_FALSE(tuned_during_wait);
  EXPECT_EQ(card_calls(), (QStringList{"put_Channel(3,1,1)"}));
  EXPECT_FALSE(win::SimMixer().LineInMuted());
  EXPECT_EQ(player->Panel(0), "C");

  // Without the option no mixer is touched.
  main()->SilentChannelChange1->Click();
  // The click toggles the option, so finding it off here also shows that it was on for the first
  // half of the test.
  ASSERT_FALSE(main()->SilentChannelChange1->Checked());
  win::SimMixer().ClearCalls();
  main()->ChangeChannel(1);
  EXPECT_TRUE(win::SimMixer().Calls().empty());
  EXPECT_EQ(card_calls(), (QStringList{"put_Channel(2,1,1)"}));
}

TEST_F(Channels, MixerFailuresShowTheirMessageAndTheChangeGoesOn) {
  StartTv();
  const struct {
    win::MixerResult failure;
    const char* message;  // shown for the mute and again for the unmute
  } cases[] = {{win::MixerResult::NoControl, "GetLineInfo Error"},
               {win::MixerResult::SetFailed, "SetControlDetails Error"},
               {win::MixerResult::NoMixer, nullptr},
               {win::MixerResult::OpenFailed, nullptr},
               {win::MixerResult::NoLine, nullptr}};
  int channel = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.failure));
    win::SimMixer().SetFailure(c.failure);
    Dialogs().Clear();
    channel = (channel + 1) % 3;
    main()->ChangeChannel(channel);
    QStringList shown;
    for (const vcl::DialogRequest& box : Dialogs().Asked()) shown << box.text;
    // A failure with a message shows it twice, as muting and unmuting each fail; the cases with
    // nullptr expect no box at all. The card is tuned in either case.
    const QStringList expected = c.message ? QStringList{c.message, c.message} : QStringList{};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(card_calls(), (QStringList{QString("put_Channel(%1,1,1)").arg(channel + 1)}));
  }
}

// Recall swaps the current line with the one tuned before it: from 2 back to 0, and the second
// time from 0 to 2 again.
TEST_F(Channels, RecallTwiceReturnsAndIsReachedFromTheMenu) {
  StartTv();
  main()->ChangeChannel(2);
  card_calls();
  player->Select(main()->RecallChannel1);
  EXPECT_EQ(main()->ListBox2->ItemIndex(), 0);
  player->Select(main()->RecallChannel1);
  EXPECT_EQ(main()->ListBox2->ItemIndex(), 2);
  EXPECT_EQ(card_calls(), (QStringList{"put_Channel(1,1,1)", "put_Channel(3,1,1)"}));
}

TEST_F(Channels, RecallBeforeAnyChangeTunesTheFirstLine) {
  StartTv(false);  // no channel is tuned at the start then
  main()->ListBox2->SetItemIndex(2);
  player->Select(main()->RecallChannel1);
  EXPECT_EQ(card_calls(), (QStringList{"put_Channel(1,1,1)"}));
  EXPECT_EQ(main()->ListBox2->ItemIndex(), 0);
}

TEST_F(Channels, OnScreenNameHidesAfterTheLastChangeOrAtAClick) {
  StartTv();
  main()->SilentChannelChange1->Click();  // no waits between the changes
  main()->ChangeChannel(1);
  main()->ChangeChannel(2);
  EXPECT_TRUE(main()->Memo2->Visible());
  // The second name replaces the first instead of being added below it.
  EXPECT_EQ(main()->Memo2->Lines().ToList(), QStringList{"C"});
  EXPECT_TRUE(main()->Memo2->font().bold());
  EXPECT_EQ(main()->Memo2->font().pointSize(), 25);
  {
    // Lime on black: the text's full-strength pixels are pure green.
    const QImage shown = main()->Memo2->grab().toImage();
    bool lime = false, other = false;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const QRgb p = shown.pixel(x, y);
        // Smoothed letter edges are darker shades of green, so one pure pixel is enough for lime,
        // while red or blue above 8 anywhere counts as a foreign colour.
        lime |= p == qRgb(0, 255, 0);
        other |= qRed(p) > 8 || qBlue(p) > 8;
      }
    EXPECT_TRUE(lime);
    EXPECT_FALSE(other);
  }
  EXPECT_TRUE(main()->Timer7->Enabled());
  EXPECT_TRUE(player->WaitFor([&] { return !main()->Memo2->Visible(); }, 8000));
  EXPECT_TRUE(main()->Memo2->Lines().ToList().isEmpty());
  EXPECT_FALSE(main()->Timer7->Enabled());

  main()->ChangeChannel(0);
  ASSERT_TRUE(main()->Memo2->Visible());
  // The click goes to the viewport because a Qt scroll area receives its mouse events there.
  QTest::mouseClick(main()->Memo2->viewport(), Qt::LeftButton);
  EXPECT_FALSE(main()->Memo2->Visible());
  EXPECT_TRUE(main()->Memo2->Lines().ToList().isEmpty());
}

TEST_F(Channels, ListIsLimeOnBlackAndTheOnScreenNameShowsWhole) {
  StartTv();
  vcl::TListBox* list = main()->ListBox2;
  EXPECT_EQ(list->palette().color(QPalette::Base), QColor(Qt::black));
  EXPECT_EQ(list->palette().color(QPalette::Text), QColor(0, 255, 0));
  const QImage shot = list->grab().toImage();
  // The selected line is drawn in highlight colours, so the text colour is measured on another
  // one.
  const QRect line = list->visualItemRect(list->item(1));  // not selected
  int lime = 0;
  for (int x = line.left(); x <= line.right(); ++x)
    for (int y = line.top(); y <= line.bottom(); ++y) {
      const QColor c = shot.pixelColor(x, y);
      if (c.green() > 200 && c.red() < 60 && c.blue() < 60) ++lime;
    }
  EXPECT_GT(lime, 5);
  EXPECT_EQ(shot.pixelColor(4, shot.height() - 4), QColor(Qt::black));  // below the lines

  main()->SilentChannelChange1->Click();
  Form9->ListBox1->Items().Assign(
      {"A channel with a long name, longer than the picture is wide | 48.25", "B | 55.25"});
  Form9->CanaleREG();
  vcl::TMemo* name = main()->Memo2;
  int short_width = 0;
  // The short name comes first so that its width is known when the long one is shown, and so that
  // the box has to grow for it.
  for (int line_index : {1, 0}) {
    SCOPED_TRACE(line_index);
    main()->ChangeChannel(line_index);
    ASSERT_TRUE(name->Visible());
    // Pending layout work has to run before the scroll bars and the geometry are measured.
    QCoreApplication::processEvents();
    // A scroll bar maximum of 0 means that there is nothing left to scroll to. The cursor check
    // below adds that both the first and the last position of the text lie within the visible
    // area.
    EXPECT_EQ(name->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(name->horizontalScrollBar()->maximum(), 0);
    QTextCursor cursor = name->textCursor();
    for (auto end : {QTextCursor::Start, QTextCursor::End}) {
      cursor.movePosition(end);
      EXPECT_TRUE(name->viewport()->rect().contains(name->cursorRect(cursor)));
    }
    EXPECT_TRUE(name->parentWidget()->rect().contains(name->geometry()));
    if (line_index == 1) short_width = name->width();
  }
  EXPECT_LT(short_width, name->width());
}

TEST_F(Channels, LinesWithoutAChannelAreNotTuned) {
  StartTv();
  main()->ListBox2->Items().Add("98.00");  // a station line carries no channel
  const QString shown = player->Panel(0);
  const int tuned = main()->TunedChannelIndex;
  for (int index : {-1, 3, 4, 100}) {
    SCOPED_TRACE(index);
    main()->ChangeChannel(index);
    EXPECT_TRUE(card_calls().isEmpty());
    EXPECT_TRUE(win::SimMixer().Calls().empty());
    EXPECT_EQ(player->Panel(0), shown);
    EXPECT_EQ(main()->TunedChannelIndex, tuned);
  }
}

TEST_F(Channels, ChannelMenuInFileModeStartsTvAndTunes) {
  const QString clip = TempClip("clip.avi", 3.0, true, false);
  ASSERT_FALSE(clip.isEmpty());
  StartTv();
  player->OpenFiles({clip});
  ASSERT_TRUE(player->WaitPlaying());
  ASSERT_EQ(main()->FilterGraph1->Mode(), dshow::gmNormal);
  ASSERT_EQ(main()->Channels1->Count(), 3);
  card_calls();

  // The start rebuilds the menu, the clicked item with it.
  player->Select(main()->Channels1->Items(2));
  EXPECT_EQ(main()->FilterGraph1->Mode(), dshow::gmCapture);
  EXPECT_FALSE(main()->FromChannelClick);
  EXPECT_EQ(main()->ChannelPanelState, "notshowing");  // the layout is kept
  EXPECT_TRUE(main()->FileInterrupted);
  const QStringList calls = card_calls();
  ASSERT_FALSE(calls.isEmpty());
  // Starting TV may tune on its own first, so just the last call is compared: it must be the
  // clicked channel.
  EXPECT_EQ(calls.back(), "put_Channel(3,1,1)");
  EXPECT_EQ(main()->ListBox2->ItemIndex(), 2);
  EXPECT_EQ(menu_captions(main()->Channels1), (QStringList{"A", "B", "C"}));
  EXPECT_TRUE(player->WaitPlaying());
}

TEST_F(Channels, StationLinesInFmModeTuneTheirFrequency) {
  StartTv();
  dshow::IAMTVTuner* tuner = nullptr;
  ASSERT_EQ(
      FindUpstream(main()->FilterGraph1->CaptureGraphBuilder(), main()->VideoFilter.get(), &tuner),
      dshow::S_OK);
  tuner->put_Mode(dshow::AMTUNER_MODE_FM_RADIO);
  // The track bar counts in hundredths of a MHz: 8750 to 10800 is 87.50 to 108.00 MHz.
  main()->TrackBar2->SetMin(8750);
  main()->TrackBar2->SetMax(10800);
  // The visible track bar is what makes the form treat the list as radio stations; hiding it
  // further down is enough to bring the TV behaviour of the double click back.
  main()->TrackBar2->SetVisible(true);
  main()->ListBox2->Clear();
  main()->ListBox2->Items().Add("101.70 - Radio One");
  main()->ListBox2->Items().Add("98.00");
  main()->ListBox2->Items().Add("abc");
  card_calls();

  ClickLine(main()->ListBox2, 0);
  EXPECT_EQ(player->Panel(0), "FM: 101.70 - Radio One");
  EXPECT_EQ(main()->TrackBar2->Position(), 10170);
  ClickLine(main()->ListBox2, 1);
  EXPECT_EQ(player->Panel(0), "FM: 98.00");
  EXPECT_EQ(main()->TrackBar2->Position(), 9800);
  // In FM mode the first argument is the frequency in Hz instead of a channel number: "101.70 -
  // Radio One" gives position 10170 and then 101700000. The text after the number is ignored for
  // tuning but shown in the panel.
  EXPECT_EQ(card_calls(), (QStringList{"put_Channel(101700000,1,1)", "put_Channel(98000000,1,1)"}));
  // Station changes leave the mixer alone, unlike channel changes in TV mode.
  EXPECT_TRUE(win::SimMixer().Calls().empty());
  EXPECT_TRUE(Card().SignalPresent());

  // A line that is no frequency: an error box, no tuning.
  Dialogs().Clear();
  ClickLine(main()->ListBox2, 2);
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  EXPECT_EQ(Dialogs().Asked()[0].icon, vcl::MsgIcon::Error);
  EXPECT_TRUE(card_calls().isEmpty());

  // A double click opens Channel Setup in TV mode only.
  DoubleClickLine(main()->ListBox2, 1);
  EXPECT_FALSE(Form9->Visible());
  main()->TrackBar2->SetVisible(false);
  DoubleClickLine(main()->ListBox2, 1);
  EXPECT_TRUE(Form9->Visible());
}

}  // namespace

TEST_F(Channels, EveryWayOutOfAChangeUnmutesTheLine) {
  StartTv();
  const struct {
    const char* name;
    std::function<void()> during_wait;  // runs inside the 100 ms wait
  } cases[] = {
      // the last one empties the list
      {"the tuner refusing", [] { Card().refused.insert("put_Channel"); }},
      {"the graph stopped", [this] { main()->FilterGraph1->SetActive(false); }},
      {"the list emptied", [this] { main()->ListBox2->Clear(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    win::SimMixer().ClearCalls();
    bool muted_during_wait = false;
    // The timer fires 30 ms into the wait, first notes that the line is muted and then causes the
    // trouble, so the change meets it only after muting.
    QTimer::singleShot(30, [&] {
      muted_during_wait = win::SimMixer().LineInMuted();
      c.during_wait();
    });
    main()->ChangeChannel(1);
    EXPECT_TRUE(muted_during_wait);
    // Exactly one mute and one unmute are expected, whether or not the channel could be tuned.
    EXPECT_EQ(win::SimMixer().CallNames(), (QStringList{"mute line-in on", "mute line-in off"}));
    EXPECT_FALSE(win::SimMixer().LineInMuted());
  }
}

TEST_F(Channels, WithoutALineInputTheCaptureLoopTakesItsPlace) {
  StartTv();
  win::SimMixer().SetHasLineInput(false);
  main()->AudioDeviceMoniker = {"sim", dshow::sim::kMicrophoneId, dshow::sim::kMicrophoneName};
  bool looping_during_wait = true;
  // With no line input to mute, silence during the wait means that the capture loop is stopped; it
  // runs again, from the chosen audio device, once the change is over.
  QTimer::singleShot(30, [&] { looping_during_wait = win::Mixer().LineInLoopRunning(); });
  main()->ChangeChannel(2);
  EXPECT_FALSE(looping_during_wait);
  EXPECT_TRUE(win::Mixer().LineInLoopRunning());
  EXPECT_EQ(win::Mixer().LineInSource(), "sim");
  EXPECT_TRUE(Dialogs().Asked().empty());

  // Muting twice stops it once and asks nothing.
  main()->SetLineInMute(true);
  // Mutes are not counted: after two of them a single unmute starts the loop again.
  main()->SetLineInMute(true);
  EXPECT_FALSE(win::Mixer().LineInLoopRunning());
  main()->SetLineInMute(false);
  EXPECT_TRUE(win::Mixer().LineInLoopRunning());

  // A mixer with a line input switches that instead.
  win::SimMixer().SetHasLineInput(true);
  main()->SetLineInMute(true);
  EXPECT_TRUE(win::SimMixer().LineInMuted());
  EXPECT_TRUE(Dialogs().Asked().empty());
  // Resetting the simulated mixer must also end the loop, or it would still be running when the
  // next test starts.
  win::SimMixer().Reset();
  EXPECT_FALSE(win::Mixer().LineInLoopRunning());
}
