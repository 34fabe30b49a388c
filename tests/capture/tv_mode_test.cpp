// Entering TV mode with the simulated card: the steps logged, the calls the
// card received, the boxes shown and whether the graph runs.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>

#include "capture/channel_setup_form.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "platform/win/mixer.h"
#include "support/media.h"
#include "support/player.h"
#include "support/tv.h"

using namespace testsupport;
using dshow::sim::Card;

namespace {

// Log lines shared by the cases below. They are compared as whole strings, so a changed letter in
// the player's log text fails every case that lists it.
constexpr const char* kInit = "initializing tv capture mode...";
constexpr const char* kCleanup = "filter cleanup complete";
constexpr const char* kPreviewOk = "using preview pin - ok";
constexpr const char* kStandardOk = "setting tv format - succesfully";
constexpr const char* kCrossbarOk = "engaging crossbar - succesfully";
constexpr const char* kTunerOk = "setting tvtuner mode to TV - success";
constexpr const char* kOverlay = "attempting overlay (no deint)...";
constexpr const char* kPreviewRendered = "success using preview pin";
constexpr const char* kInitDone = "tv init complete";
constexpr const char* kRendering = "rendering...";
constexpr const char* kEnd = "end of the capture procedure";
constexpr const char* kFormat = "SetFormat(YUY2 768x576 400000)";

// Each entry is a name and a frequency in MHz. The two entries account for the channel_lines value
// of 2 in the cases that fill the list.
const QStringList kStoredList{"Red | 48.25", "Green | 55.25"};

// One start of TV mode: how the player and card are prepared, and everything that must be seen
// afterwards. The log and calls are complete and in order, so an extra, missing or swapped step
// fails the case. The two function pointers accept plain functions and lambdas, but only lambdas
// that capture nothing.
struct StartCase {
  const char* name;
  void (*settings)(TForm1*);  // before the start-up actions
  void (*card)();             // the card's configuration
  bool choose_card;
  QStringList log;
  QStringList calls;
  QStringList boxes;
  bool runs;
  int channel_lines;  // lines of the channel list afterwards
};

void defaults(TForm1*) {}
void plain_card() {}
// Settings as they stand once routes have been saved. Clearing RoutingNotSaved makes the start
// apply them. The two pins become Route(0,1) and Route(1,4), element 10 holds the TV standard and
// becomes put_TVFormat(32), and LastChannel 1, the second station, becomes put_Channel(2,1,1).
void stored_routes(TForm1* f) {
  f->RoutingNotSaved = false;
  f->CrossbarPinCount = 2;
  f->CrossbarPins[0] = dshow::sim::kInputComposite;
  f->CrossbarPins[1] = dshow::sim::kInputLineAudio;
  f->CrossbarPins[10] = dshow::AnalogVideo_PAL_D;
  f->LastChannel = 1;
}

// FreshSettings is the baseline, and most other cases change a few settings or card features from
// it or from stored_routes. Comparing a case's log and calls with those of its baseline shows what
// the change affects.
const StartCase kCases[] = {
    {"NoDevice",
     defaults,
     plain_card,
     false,
     {kInit, kEnd},
     {},
     {"Please select the video capture device from the Settings menu."},
     false,
     0},
    {"FreshSettings",
     defaults,
     plain_card,
     true,
     {kInit, kCleanup, kTunerOk, kOverlay, kPreviewRendered, kInitDone, kRendering, kEnd},
     {kFormat, "put_Mode(1)"},
     {},
     true,
     2},
    {"WebcamCompatibility",
     [](TForm1* f) {
       // Stored routes and CompatibilityMode off each cause card calls in other cases. Setting
       // both here makes the empty call list meaningful: webcam compatibility must skip the
       // routes, the format and the tuner, and leave the channel list empty.
       stored_routes(f);
       f->CompatibilityMode = false;
       f->WebcamCompatibility = true;
     },
     plain_card,
     true,
     {kInit, kCleanup, kOverlay, kPreviewRendered, kInitDone, kRendering, kEnd},
     {},
     {},
     true,
     0},
    {"CompatibilityModeOff",
     [](TForm1* f) { f->CompatibilityMode = false; },
     plain_card,
     true,
     {kInit, kCleanup, kTunerOk, kOverlay, kPreviewRendered, kInitDone, kRendering, kEnd},
     {"Route(1,3)", kFormat, "put_Mode(1)"},
     {},
     true,
     2},
    {"StoredRoutesAndStandard",
     stored_routes,
     plain_card,
     true,
     {kInit, kCleanup, kPreviewOk, kStandardOk, kCrossbarOk, kTunerOk, kOverlay, kPreviewRendered,
      kInitDone, kRendering, kEnd},
     {"put_TVFormat(32)", "Route(0,1)", "Route(1,4)", kFormat, "put_Mode(1)", "put_Channel(2,1,1)"},
     {},
     true,
     2},
    {"StoredRoutesAfterCompatibilityRoute",
     [](TForm1* f) {
       // The compatibility route is made first and the stored ones follow. Route(1,3) and
       // Route(1,4) share their first number, so swapping the order would leave a different route
       // as the last one made.
       stored_routes(f);
       f->CompatibilityMode = false;
     },
     plain_card,
     true,
     {kInit, kCleanup, kPreviewOk, kStandardOk, kCrossbarOk, kTunerOk, kOverlay, kPreviewRendered,
      kInitDone, kRendering, kEnd},
     {"Route(1,3)", "put_TVFormat(32)", "Route(0,1)", "Route(1,4)", kFormat, "put_Mode(1)",
      "put_Channel(2,1,1)"},
     {},
     true,
     2},
    {"CapturePin",
     [](TForm1* f) {
       stored_routes(f);
       // With no pins to connect there is no Route call, yet the crossbar step still logs success
       // and the standard is still set.
       f->CrossbarPinCount = 0;
       f->UseCapturePin = true;
     },
     plain_card,
     true,
     {kInit, kCleanup, "using capture pin - ok", kStandardOk, kCrossbarOk, kTunerOk, kOverlay,
      "success using capture pin", kInitDone, kRendering, kEnd},
     {"put_TVFormat(32)", kFormat, "put_Mode(1)", "put_Channel(2,1,1)"},
     {},
     true,
     2},
    {"FormatRefused",
     defaults,
     [] { Card().refused.insert("SetFormat"); },
     true,
     {kInit, kCleanup, "failed setting video mode (preview), aborting...", kEnd},
     {kFormat},
     {dshow::ErrorText(dshow::E_FAIL), "Failed setting video mode. Capture mode aborted."},
     false,
     2},
    {"FormatRefusedOnCapturePin",
     [](TForm1* f) { f->UseCapturePin = true; },
     [] { Card().refused.insert("SetFormat"); },
     true,
     {kInit, kCleanup, "failed setting video mode (capture), aborting...", kEnd},
     {kFormat},
     {dshow::ErrorText(dshow::E_FAIL), "Failed setting video mode. Capture mode aborted."},
     false,
     2},
    {"NoDecoderNoTuner",
     stored_routes,
     [] {
       // Failures in the standard and tuner steps are only logged: no box appears and the graph
       // still runs. The crossbar is still present, so its routes are made, but put_TVFormat,
       // put_Mode and put_Channel are gone from the calls.
       Card().Lack(dshow::sim::Interface::AnalogVideoDecoder);
       Card().Lack(dshow::sim::Interface::TVTuner);
     },
     true,
     {kInit, kCleanup, "using preview pin - error!", "setting tv format - errors encountered",
      kCrossbarOk, "setting tvtuner mode to TV - errors", kOverlay, kPreviewRendered, kInitDone,
      kRendering, kEnd},
     {"Route(0,1)", "Route(1,4)", kFormat},
     {},
     true,
     2},
    {"NoCrossbar",
     [](TForm1* f) {
       // CompatibilityMode is off as well, so both sources of routes are active and neither may
       // leave a Route call when the crossbar is absent. The standard, format and tuner calls are
       // unaffected.
       stored_routes(f);
       f->CompatibilityMode = false;
     },
     [] { Card().Lack(dshow::sim::Interface::Crossbar); },
     true,
     {kInit, kCleanup, kPreviewOk, kStandardOk, "engaging corssbar - errors encountered", kTunerOk,
      kOverlay, kPreviewRendered, kInitDone, kRendering, kEnd},
     {"put_TVFormat(32)", kFormat, "put_Mode(1)", "put_Channel(2,1,1)"},
     {},
     true,
     2},
    {"StoredWidthNoDeviceTakes",
     [](TForm1* f) { f->CaptureWidth = 2147483647; },
     plain_card,
     true,
     {kInit, kCleanup, "failed setting video mode (preview), aborting...", kEnd},
     {},
     {"The specified media type is invalid.", "Failed setting video mode. Capture mode aborted."},
     false,
     2},
    {"DeinterlaceOnVmr9",
     [](TForm1* f) {
       // The card receives the same calls as with fresh settings. Only the log differs, with the
       // deinterlace line in place of the overlay one.
       f->Renderer("vmr");
       f->UseDeinterlace = true;
     },
     plain_card,
     true,
     {kInit, kCleanup, kTunerOk, "attempting deinterlace on vmr9...", kPreviewRendered, kInitDone,
      kRendering, kEnd},
     {kFormat, "put_Mode(1)"},
     {},
     true,
     2},
};

class TvStart : public testing::TestWithParam<StartCase> {
 protected:
  // Cases remove interfaces from the shared simulated card or make it refuse calls, so each one
  // has to begin with a reset.
  void SetUp() override { ResetTvDevices(); }
};

TEST_P(TvStart, LogsCallsBoxesAndRun) {
  const StartCase& c = GetParam();
  StoreChannels(kStoredList);
  c.card();
  // The channel list and the card are prepared before the player is built, and the case's settings
  // go in through the constructor so that they are in place before the start-up actions.
  Player player({}, c.settings);
  if (c.choose_card) {
    ASSERT_TRUE(ChooseCard(player));
  }
  // Start-up and choosing the card may log lines, show boxes and call the card. Noting the log
  // length and clearing the other two records leaves only the effects of the button press.
  const int logged = player.Log().size();
  Dialogs().Clear();
  TakeCardCalls();

  player.Press(player->SpeedButton16);

  EXPECT_EQ(player.Log().mid(logged), c.log);
  const std::vector<QString> calls = TakeCardCalls();
  EXPECT_EQ(QStringList(calls.begin(), calls.end()), c.calls);
  QStringList boxes;
  for (const vcl::DialogRequest& box : Dialogs().Asked()) {
    boxes << box.text;
    // A missing choice of device is a hint to the user and gets the information icon. Once a card
    // is chosen, the boxes report failures and get the error icon and caption.
    EXPECT_EQ(box.icon, c.choose_card ? vcl::MsgIcon::Error : vcl::MsgIcon::Information);
    if (c.choose_card) {
      EXPECT_EQ(box.caption, "Error");
    }
  }
  EXPECT_EQ(boxes, c.boxes);
  // A start that should run is given time to reach playback. One that should not is checked
  // immediately after the press.
  if (c.runs)
    EXPECT_TRUE(player.WaitPlaying());
  else
    EXPECT_NE(player->FilterGraph1->State(), dshow::GraphState::Running);
  // The graph is in capture mode whenever a card was chosen, even if the start was then aborted,
  // as in FormatRefused. Only NoDevice leaves it in normal mode.
  EXPECT_EQ(player->FilterGraph1->Mode(), c.choose_card ? dshow::gmCapture : dshow::gmNormal);
  // Aborted starts fill the channel list too, so a refused format still expects 2 lines. NoDevice
  // and WebcamCompatibility expect 0.
  EXPECT_EQ(player->ListBox2->Count(), c.channel_lines);
  EXPECT_FALSE(player->FileInterrupted);  // no file was playing
  EXPECT_FALSE(player->Stations1->Visible());
  EXPECT_TRUE(player->Channels1->Visible());
}

// gtest finds this overload through the argument's namespace and uses it in failure messages,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// The name becomes part of the test name, so it has to be unique in the table and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TvStart, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class TvMode : public testing::Test {
 protected:
  void SetUp() override { ResetTvDevices(); }
};

TEST_F(TvMode, PictureShowsAndFollowsTheChannelAlsoAfterPause) {
  StoreChannels(kStoredList);
  Player player({}, [](TForm1* f) {
    f->RoutingNotSaved = false;
    f->CrossbarPins[10] = dshow::AnalogVideo_PAL_B;
  });
  ASSERT_TRUE(ChooseCard(player));
  player.Press(player->SpeedButton16);
  ASSERT_TRUE(player.WaitPlaying());
  EXPECT_EQ(Card().ExpectedPictureColour(), 0xFFFF0000u);  // first station
  EXPECT_TRUE(ShowsCardPicture(player));

  ClickLine(player->ListBox2, 1);
  EXPECT_EQ(player->ListBox2->ItemIndex(), 1);
  EXPECT_EQ(Card().ExpectedPictureColour(), 0xFF00FF00u);
  EXPECT_TRUE(ShowsCardPicture(player));
  EXPECT_EQ(player.Panel(0), "Green");

  // Pause and Pause again: the live picture comes back and follows the channel.
  for (int line : {0, 1, 0}) {
    // The list stands on Green when the loop begins, so each of 0, 1, 0 is a real change of
    // station. A picture frozen since the pause would have the wrong colour.
    SCOPED_TRACE(line);
    // The same button pauses and resumes. The channel is clicked only after the graph runs again.
    player.Press(player->SpeedButton2);
    EXPECT_EQ(player->FilterGraph1->State(), dshow::GraphState::Paused);
    player.Press(player->SpeedButton2);
    EXPECT_EQ(player->FilterGraph1->State(), dshow::GraphState::Running);
    ClickLine(player->ListBox2, line);
    EXPECT_TRUE(ShowsCardPicture(player));
  }
}

TEST_F(TvMode, InterruptedFileKeepsItsPosition) {
  const QString clip = TempClip("clip.avi", 4.0, true, true);
  ASSERT_FALSE(clip.isEmpty());
  Player player;
  ASSERT_TRUE(ChooseCard(player));
  player.OpenFiles({clip});
  ASSERT_TRUE(player.WaitPlaying());
  // Positions are in units of 100 ns, so this waits until playback has passed 0.5 s. A saved
  // position of zero could then not pass the checks below.
  ASSERT_TRUE(player.WaitFor([&] { return player->FilterGraph1->CurrentPosition() > 5'000'000; }));
  const int64_t before = player->FilterGraph1->CurrentPosition();

  player.Press(player->SpeedButton16);
  EXPECT_TRUE(player->FileInterrupted);
  // The file plays on between reading its position and pressing the button, so the saved value may
  // be later than before, but by less than 10'000'000 units, which is one second.
  EXPECT_GE(player->SavedFilePosition, before);
  EXPECT_LT(player->SavedFilePosition, before + 10'000'000);
  EXPECT_EQ(player->FilterGraph1->Mode(), dshow::gmCapture);
  EXPECT_TRUE(player.WaitPlaying());

  // Restarting TV mode interrupts nothing more.
  const int64_t saved = player->SavedFilePosition;
  // The graph is already in capture mode, so no file is playing. Saving a position again would
  // overwrite the one needed to return to the clip.
  player.Select(player->Capture1);
  EXPECT_EQ(player->SavedFilePosition, saved);
  EXPECT_TRUE(player.WaitPlaying());
}

TEST_F(TvMode, DeviceMenusChooseTheDevices) {
  Player player;
  EXPECT_FALSE(player->CaptureView1->Visible());
  EXPECT_FALSE(player->ChannelSetup1->Visible());
  ASSERT_TRUE(ChooseCard(player));
  vcl::TMenuItem* card = nullptr;
  // Finds the chosen device by its check mark instead of a fixed place in the menu, so the test
  // does not depend on the order of the devices.
  for (int i = 0; i < player->Devices->Count(); ++i)
    if (player->Devices->Items(i)->Checked()) card = player->Devices->Items(i);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->Caption(), dshow::sim::kCardName);
  // The item's Tag carries the device index, so code that handles these menus has to keep Tag and
  // index in step.
  EXPECT_EQ(player->VideoDeviceIndex, card->Tag);
  EXPECT_TRUE(player->VideoDeviceSelected && player->VideoDeviceSaved);
  EXPECT_EQ(player->VideoFilter->Moniker().id, dshow::sim::kCardId);
  EXPECT_TRUE(player->CaptureView1->Visible());
  EXPECT_TRUE(player->ChannelSetup1->Visible());

  vcl::TMenuItem* microphone = nullptr;
  for (int i = 0; i < player->Devices2->Count(); ++i)
    if (player->Devices2->Items(i)->Caption() == dshow::sim::kMicrophoneName)
      microphone = player->Devices2->Items(i);
  ASSERT_NE(microphone, nullptr);
  player.Select(microphone);
  EXPECT_TRUE(microphone->Checked());
  EXPECT_EQ(player->AudioDeviceIndex, microphone->Tag);
  EXPECT_EQ(player->AudioDeviceMoniker.id, dshow::sim::kMicrophoneId);
  EXPECT_TRUE(player->AudioDeviceSelected && player->AudioDeviceSaved);
  // Video and audio devices are separate choices, so checking an item in Devices2 must not clear
  // the one in Devices.
  EXPECT_TRUE(card->Checked());  // the other menu keeps its choice
}

}  // namespace

namespace {

const QString kSettingsKey = "\\Software\\Brindlewave\\ZOLPlayer";

// Reads through a registry object of its own, so it sees what was stored and not what a player
// holds in memory. If the key cannot be opened it returns -100, which matches neither of the
// values expected below, 1 and 9.
int stored_setting(const QString& name) {
  registry::TRegistry reg;
  return reg.OpenKeyReadOnly(kSettingsKey) ? reg.ReadInteger(name) : -100;
}

// TV start with a chosen device that is not there: one box names it, the
// graph is left alone, and the exit keeps the choice.
void expect_missing_device_named(Player& player, const QString& named) {
  const int logged = player.Log().size();
  // The mode is remembered instead of assumed, so the check is that the press changes nothing,
  // whichever mode the graph was in.
  const dshow::TGraphMode mode = player->FilterGraph1->Mode();
  Dialogs().Clear();
  player.Press(player->SpeedButton16);
  // Guards the access to element 0 below. A failure returns from this helper only, and the calling
  // test carries on.
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  const vcl::DialogRequest& box = Dialogs().Asked()[0];
  EXPECT_EQ(box.icon, vcl::MsgIcon::Error);
  EXPECT_TRUE(box.text.contains(named)) << box.text.toStdString();
  EXPECT_TRUE(box.text.contains("Settings menu"));
  // The start ends right after its first line, before the filter cleanup that every start with a
  // present card logs.
  EXPECT_EQ(player.Log().mid(logged), (QStringList{kInit, kEnd}));
  EXPECT_EQ(player->FilterGraph1->Mode(), mode);
  EXPECT_TRUE(TakeCardCalls().empty());
}

}  // namespace

TEST_F(TvMode, MissingSavedDeviceIsNamedAndItsChoiceKept) {
  {
    // Each player lives in its own block, so it is gone before the registry is edited or the next
    // player loads its settings. Exit1Click is called directly to store the choice.
    Player first;
    ASSERT_TRUE(ChooseCard(first));
    first->Exit1Click(nullptr);
  }
  ASSERT_EQ(stored_setting("VALUE11"), 1);
  {
    registry::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kSettingsKey, true));
    // The stored index counts from zero and the message from one, so 9 is reported as "number 10".
    reg.WriteInteger("VALUE12", 9);  // a card that is gone now
  }
  {
    Player player;
    expect_missing_device_named(player, "number 10");
    player->Exit1Click(nullptr);
  }
  // The failed start and the exit after it must not wipe the choice, so that the device is found
  // again once it is back.
  EXPECT_EQ(stored_setting("VALUE11"), 1);
  EXPECT_EQ(stored_setting("VALUE12"), 9);

  // A device listed once and gone by the time TV mode starts.
  Player player({}, [](TForm1* f) {
    // Here the device has a name, so the box quotes "Old Card" instead of giving a number. The
    // moniker and the selected flag are both set before the start-up actions, as if the device had
    // been picked from the menu.
    f->VideoFilter->SetMoniker({"sim", "unplugged", "Old Card"});
    f->VideoDeviceSelected = true;
  });
  expect_missing_device_named(player, "\"Old Card\"");
  // Choosing a present device works at once.
  ASSERT_TRUE(ChooseCard(player));
  // The helper leaves its box in the record. Without this the check for no boxes would fail on the
  // old one.
  Dialogs().Clear();
  player.Press(player->SpeedButton16);
  EXPECT_TRUE(Dialogs().Asked().empty());
  EXPECT_TRUE(player.WaitPlaying());
}
