// Fine tuning and the channel scan, driven through the Channel Setup dialog
// on the simulated card.
#include <gtest/gtest.h>

#include <QTest>

#include "capture/channel_setup_form.h"
#include "platform/dshow/filtergraph.h"
#include "support/player.h"
#include "support/tv.h"

using namespace testsupport;
using dshow::sim::Card;

namespace {

// TV mode on the simulated card, Channel Setup opened from the Settings menu.
class Tuning : public testing::Test {
 protected:
  // The order matters: the devices are reset before the player exists, and a card is chosen before
  // SpeedButton16 starts TV mode. Waiting for playback means the dialog opens on a running capture
  // graph. A fatal failure here makes gtest skip the test body.
  void SetUp() override {
    ResetTvDevices();
    player = std::make_unique<Player>();
    ASSERT_TRUE(ChooseCard(*player));
    player->Press((*player)->SpeedButton16);
    ASSERT_TRUE(player->WaitPlaying());
    OpenDialog();
  }

  void OpenDialog() {
    player->Select((*player)->ChannelSetup1);
    ASSERT_TRUE(Form9->isVisible());
    // Starting TV mode has already made calls on the card. Dropping them, and any boxes shown,
    // lets the tests count only what the dialog causes.
    TakeCardCalls();
    Dialogs().Clear();
  }

  // Types both bounds, clicks the scan button and reads the list straight after, so the whole scan
  // has to finish inside the click handler. The result is the entire list, including lines left by
  // earlier scans.
  QStringList Scan(const QString& first, const QString& last) {
    Form9->Edit1->SetText(first);
    Form9->Edit2->SetText(last);
    QTest::mouseClick(Form9->Button6, Qt::LeftButton);
    return Form9->ListBox1->Items().ToList();
  }

  static QString Status() { return Form9->StatusBar1->Panels(0).Text(); }

  std::unique_ptr<Player> player;
};

TEST_F(Tuning, FullScanFindsExactlyTheCardsChannels) {
  ASSERT_TRUE(Form9->GroupBox1->isEnabled());
  ASSERT_TRUE(Form9->Button6->isEnabled());
  EXPECT_EQ(Scan("48", "999"),
            (QStringList{"ChannelFound 48.25 | 48.25", "ChannelFound 55.25 | 55.25",
                         "ChannelFound 175.25 | 175.25", "ChannelFound 471.25 | 471.25"}));
  EXPECT_EQ(Status(), "Scan complete...");
  // The newest find stays selected: four lines, so index 3.
  EXPECT_EQ(Form9->ListBox1->ItemIndex(), 3);
  EXPECT_EQ(Form9->ProgressBar1->Position(), 999);
  const std::vector<QString> calls = TakeCardCalls();
  // Both bounds are tried, so the count is 999 - 48 + 1 = 952, with one put_TuningSpace and one
  // AutoTune for each frequency.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "AutoTune(199)"), 952);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "put_TuningSpace(0)"), 952);
  // The tuner is left on the last frequency tried.
  EXPECT_EQ(Override("199"), 999'250'000u);
  EXPECT_TRUE(Dialogs().Asked().empty());

  // A second scan appends to the list.
  EXPECT_EQ(Scan("48", "50").size(), 5);
  // 48, 49 and 50 MHz take two calls each. Only 48.25 is a station, so the list grows from four
  // lines to five.
  EXPECT_EQ(TakeCardCalls().size(), 6u);  // three frequencies
}

TEST_F(Tuning, ConsecutiveFindsAndTheFrequencyFix) {
  // Stations at 60.25, 61.25 and 63.25 MHz, each within a tuner's tolerance.
  Card().tv_signal = {{60'150'000, 60'350'000}, {61'150'000, 61'350'000}, {63'150'000, 63'350'000}};
  // With accurate set, finds one MHz apart collapse into the later one: 60.25 gives way to 61.25,
  // while 63.25 stays because nothing was found at 62.25.
  const struct {
    bool accurate;
    bool fix;
    QStringList found;
  } cases[] = {
      {false, false, {"60.25", "61.25", "63.25"}},
      {true, false, {"61.25", "63.25"}},
      // 5.75 MHz lower reaches the stations from 66.00 to 69.00 MHz; the lines
      // show what was asked for.
      {false, true, {"66.00", "67.00", "69.00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.found.join(' ').toStdString());
    // Scans append, so lines from the previous case would spoil the comparison.
    Form9->ListBox1->Clear();
    Form9->CheckBox2->SetChecked(c.accurate);
    Form9->CheckBox1->SetChecked(c.fix);
    // Item 0 is the .00 suffix and item 1 is .25. The fix needs .00 here: 66.00 - 5.75 = 60.25
    // hits the first station, whereas 66.25 - 5.75 = 60.50 would miss its 60.15 to 60.35 window.
    Form9->ComboBox1->SetItemIndex(c.fix ? 0 : 1);
    QStringList expected;
    for (const QString& f : c.found) expected << "ChannelFound " + f + " | " + f;
    EXPECT_EQ(Scan("55", "70"), expected);
  }
}

TEST_F(Tuning, FineTuningWritesTheScratchChannelAndShowsTheFrequency) {
  // The texts show the frequency asked for and hz what is written for the tuner. They differ only
  // with the fix on: 101.25 - 5.75 = 95.50 MHz.
  const struct {
    int fraction;  // item of the suffix list
    bool fix;
    int mhz;
    const char* text;
    uint32_t hz;
  } cases[] = {{1, false, 100, "100.25", 100'250'000},
               {1, true, 101, "101.25", 95'500'000},
               {0, false, 48, "48.00", 48'000'000},
               {3, false, 999, "999.75", 999'750'000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Form9->ComboBox1->SetItemIndex(c.fraction);
    Form9->CheckBox1->SetChecked(c.fix);
    // Makes sure the bar reaches c.mhz through a real change of position: if it already stands at
    // 100, it goes to 99 first.
    Form9->TrackBar1->SetPosition(c.mhz == Form9->TrackBar1->Position() ? c.mhz - 1 : c.mhz);
    Form9->TrackBar1->SetPosition(c.mhz);
    EXPECT_EQ(Override("199"), c.hz);
    EXPECT_EQ(Status(), QString("Current: ") + c.text);
    EXPECT_EQ(Form9->LabeledEdit2->Text(), c.text);
    // The up-down does not go below 100, so at 48 MHz it shows 100 while the track bar shows 48.
    EXPECT_EQ(Form9->UpDown1->Position(), std::max(c.mhz, 100));
    EXPECT_EQ(TakeCardCalls().back(), "AutoTune(199)");
  }
  // The up-down steps the track bar by one MHz.
  Form9->CheckBox1->SetChecked(false);
  Form9->ComboBox1->SetItemIndex(1);
  Form9->TrackBar1->SetPosition(200);
  QTest::mouseClick(Form9->UpDown1->UpButton(), Qt::LeftButton);
  EXPECT_EQ(Form9->TrackBar1->Position(), 201);
  EXPECT_EQ(Override("199"), 201'250'000u);
  QTest::mouseClick(Form9->UpDown1->DownButton(), Qt::LeftButton);
  QTest::mouseClick(Form9->UpDown1->DownButton(), Qt::LeftButton);
  EXPECT_EQ(Form9->TrackBar1->Position(), 199);
  // Below the up-down's own range "down" still steps down, to the band's end.
  for (const auto& [from, to] : {std::pair{60, 59}, {100, 99}, {48, 48}}) {
    SCOPED_TRACE(from);
    Form9->TrackBar1->SetPosition(from);
    QTest::mouseClick(Form9->UpDown1->DownButton(), Qt::LeftButton);
    EXPECT_EQ(Form9->TrackBar1->Position(), to);
    // The override must follow the bar, not the up-down: stepping down from 60 gives 59'250'000
    // Hz.
    EXPECT_EQ(Override("199"), uint32_t(to) * 1'000'000 + 250'000);
    EXPECT_EQ(Form9->LabeledEdit2->Text(), QString::number(to) + ".25");
  }
}

TEST_F(Tuning, ScanRangesOutsideTheBandAreRefused) {
  const QString refused =
      "Make sure the values you entered are between 48 and 999 and that the first one is smaller "
      "than the second one.";
  // Both ends of the band are allowed, but the first value must be strictly smaller, so 100 to 100
  // is refused and 48 to 49 is the shortest scan at the lower end.
  const struct {
    const char *first, *last;
    QString message;  // empty: scanned
  } cases[] = {{"47", "100", refused},
               {"100", "100", refused},
               {"200", "100", refused},
               {"48", "1000", refused},
               {"4x", "100", "'4x' is not a valid integer value."},
               {"48", "49", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE((c.first + QString(" ") + c.last).toStdString());
    Scan(c.first, c.last);
    const std::vector<QString> calls = TakeCardCalls();
    // Take hands over the boxes and empties the record, so each case sees only its own.
    const auto asked = Dialogs().Take();
    if (c.message.isEmpty()) {
      EXPECT_TRUE(asked.empty());
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "AutoTune(199)"), 2);
    } else {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].text, c.message);
      // A refusal has to come before the tuner is touched, so not even one call may be recorded.
      EXPECT_TRUE(calls.empty());
    }
  }
}

TEST_F(Tuning, TheScanGroupIsEnabledOnlyInCaptureMode) {
  Form9->Close();
  // File mode: the group is off.
  player->Main()->FilterGraph1->SetMode(dshow::gmNormal);
  // The dialog was closed before the mode changed, so this checks the state it takes on when
  // opened again.
  player->Select((*player)->ChannelSetup1);
  EXPECT_FALSE(Form9->GroupBox1->isEnabled());
  EXPECT_FALSE(Form9->TrackBar1->isEnabled());
}

// Does not use the fixture, because the tuner interface must be removed after the reset and before
// the player is built. Scanning still runs to its end with no finds, and fine tuning still writes
// the override.
TEST(TuningWithoutTuner, RoutinesLeaveAMissingTunerAlone) {
  ResetTvDevices();
  Card().Lack(dshow::sim::Interface::TVTuner);
  Player player;
  ASSERT_TRUE(ChooseCard(player));
  player.Press(player->SpeedButton16);
  ASSERT_TRUE(player.WaitPlaying());
  player.Select(player->ChannelSetup1);
  Form9->Edit1->SetText("48");
  Form9->Edit2->SetText("60");
  QTest::mouseClick(Form9->Button6, Qt::LeftButton);
  EXPECT_EQ(Form9->ListBox1->Count(), 0);
  EXPECT_EQ(Form9->StatusBar1->Panels(0).Text(), "Scan complete...");
  Form9->TrackBar1->SetPosition(300);
  EXPECT_EQ(Override("199"), 300'250'000u);
  EXPECT_TRUE(ErrorsShown().empty());
}

}  // namespace
