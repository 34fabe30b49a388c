/*
 * Exercises the mixer interface twice over, against a simulated mixer and against ALSA, and then
 * the rules that choose a sound card for the line input. The simulated mixer is one object shared
 * by the whole test program: tests act on it through win::Mixer() and inspect or steer it through
 * win::SimMixer(), so the fixture has to select and reset it before each test. The ALSA mixers are
 * created per test and work without a sound card. The choice tests use hand-written control tables
 * and touch no hardware.
 */
#include "platform/win/mixer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "platform/win/mixer_alsa.h"

namespace {

class SimMixerTest : public testing::Test {
 protected:
  void SetUp() override {
    win::UseSimulatedMixer();
    win::SimMixer().Reset();
    QCoreApplication::processEvents();  // change events left by an earlier test
  }
};

TEST_F(SimMixerTest, IsTheMixerOnceSelected) {
  EXPECT_TRUE(win::UsingSimulatedMixer());
  EXPECT_EQ(&win::Mixer(), &win::SimMixer());
}

TEST_F(SimMixerTest, RecordsLineInMuteCallsInOrderWithTimes) {
  win::IMixer& mixer = win::Mixer();
  ASSERT_TRUE(mixer.SetLineInMute(true).Ok());
  EXPECT_TRUE(win::SimMixer().LineInMuted());
  ASSERT_TRUE(mixer.SetLineState(0, 0, 1, 100, 100, false));
  ASSERT_TRUE(mixer.SetLineInMute(false).Ok());
  EXPECT_FALSE(win::SimMixer().LineInMuted());

  // Recorded names carry the arguments as mixer/destination/connection, then left and right
  // volume. The LineInMuted() queries made in between leave no entry.
  EXPECT_EQ(win::SimMixer().CallNames(),
            (QStringList{"mute line-in on", "set line 0/0/1 volume 100,100 mute off",
                         "mute line-in off"}));
  const auto calls = win::SimMixer().Calls();
  // Equal times are allowed, since two quick calls can fall on the same clock tick.
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_LE(calls[i - 1].time, calls[i].time);

  // The line-input mute is the first mixer's playback source "Line In".
  win::TMixerLineState line;
  ASSERT_TRUE(mixer.GetLineState(0, 0, 0, line));
  EXPECT_FALSE(line.mute);
  win::SimMixer().ClearCalls();
  EXPECT_TRUE(win::SimMixer().Calls().empty());
}

TEST_F(SimMixerTest, FailsAtTheChosenStep) {
  const win::MixerResult failures[] = {win::MixerResult::NoMixer, win::MixerResult::OpenFailed,
                                       win::MixerResult::NoLine, win::MixerResult::NoControl,
                                       win::MixerResult::SetFailed};
  // Each failure must come back unchanged with a text, and the mute must stay off although the
  // call asked for on.
  for (win::MixerResult failure : failures) {
    win::SimMixer().SetFailure(failure);
    const win::MixerStatus status = win::Mixer().SetLineInMute(true);
    EXPECT_EQ(status.result, failure);
    EXPECT_FALSE(status.error.isEmpty());
    EXPECT_FALSE(win::SimMixer().LineInMuted());
  }
  // NoMixer also reaches the enumeration: the count drops to 0 and even mixer 0 has no
  // destinations.
  win::SimMixer().SetFailure(win::MixerResult::NoMixer);
  EXPECT_EQ(win::Mixer().MixerCount(), 0);
  EXPECT_TRUE(win::Mixer().Destinations(0).isEmpty());
  // Setting Ok as the failure switches the simulation back to success.
  win::SimMixer().SetFailure(win::MixerResult::Ok);
  EXPECT_TRUE(win::Mixer().SetLineInMute(true).Ok());
}

TEST_F(SimMixerTest, OffersMixersDestinationsAndLines) {
  win::IMixer& mixer = win::Mixer();
  ASSERT_EQ(mixer.MixerCount(), 2);
  EXPECT_EQ(mixer.Destinations(0), (QStringList{"Volume Control", "Recording Control"}));
  EXPECT_EQ(mixer.Connections(0, 0), (QStringList{"Line In", "CD Audio", "Wave"}));
  EXPECT_EQ(mixer.Destinations(1), QStringList{"Speakers"});
  EXPECT_TRUE(mixer.Destinations(2).isEmpty());
  EXPECT_TRUE(mixer.Connections(0, 5).isEmpty());

  // Both channels alike, clamped to the range.
  ASSERT_TRUE(mixer.SetLineState(1, 0, -1, 32768, 32768, true));
  // Connection -1 is a valid index besides those from 0 that Connections() lists.
  win::TMixerLineState s;
  ASSERT_TRUE(mixer.GetLineState(1, 0, -1, s));
  EXPECT_EQ(s, (win::TMixerLineState{32768, 32768, true, true, true}));
  // Each channel is clamped by itself to 0..65535, so 70000 is stored as 65535 and -5 as 0.
  ASSERT_TRUE(mixer.SetLineState(0, 0, 2, 70000, -5, false));
  ASSERT_TRUE(mixer.GetLineState(0, 0, 2, s));
  EXPECT_EQ(s.left_volume, 65535);
  EXPECT_EQ(s.right_volume, 0);

  // Lines without a control keep what they have.
  ASSERT_TRUE(mixer.GetLineState(1, 0, 1, s));
  EXPECT_FALSE(s.has_volume);
  // The call succeeds although the line has no volume control: the 1000 is dropped and the volume
  // reads 0, while the mute is taken.
  ASSERT_TRUE(mixer.SetLineState(1, 0, 1, 1000, 1000, true));
  ASSERT_TRUE(mixer.GetLineState(1, 0, 1, s));
  EXPECT_EQ(s.left_volume, 0);
  EXPECT_TRUE(s.mute);
  ASSERT_TRUE(mixer.GetLineState(0, 1, -1, s));
  EXPECT_FALSE(s.has_mute);

  // Lines that do not exist read and write nothing.
  EXPECT_FALSE(mixer.GetLineState(0, 0, 3, s));
  // Each of the three calls misses by a different index: connection 3 of 0..2, mixer 2 of 0..1,
  // destination 2 of 0..1.
  EXPECT_FALSE(mixer.GetLineState(2, 0, 0, s));
  EXPECT_FALSE(mixer.SetLineState(0, 2, 0, 1, 1, false));
}

TEST_F(SimMixerTest, ReportsChangesThroughTheEventLoop) {
  QSignalSpy spy(&win::Mixer(), &win::IMixer::ControlChange);
  win::SimMixer().ChangeFromOutside(1, 0, 0, 1234, 1234, false);
  // The change is announced only once events are processed, which spy.wait() does below.
  EXPECT_EQ(spy.count(), 0);  // not from inside the call
  ASSERT_TRUE(spy.wait(5000));
  // The signal's first argument is the mixer's index. Taking the entry out leaves the spy empty
  // for the second half.
  EXPECT_EQ(spy.takeFirst().at(0).toInt(), 1);
  win::TMixerLineState s;
  ASSERT_TRUE(win::Mixer().GetLineState(1, 0, 0, s));
  EXPECT_EQ(s.left_volume, 1234);

  // The program's own changes are announced like outside ones, here for mixer 0, which holds the
  // line input.
  win::Mixer().SetLineInMute(true);
  ASSERT_TRUE(spy.wait(5000));
  EXPECT_EQ(spy.takeFirst().at(0).toInt(), 0);
}

TEST(AlsaMixer, FailsClearlyWithoutTheDevice) {
  const auto mixer = win::CreateAlsaMixer("hw:97");
  const win::MixerStatus status = mixer->SetLineInMute(true);
  // A named device that cannot be opened is OpenFailed, not NoMixer, and the text must name the
  // device.
  EXPECT_EQ(status.result, win::MixerResult::OpenFailed);
  EXPECT_TRUE(status.error.contains("hw:97")) << status.error.toStdString();
}

TEST(AlsaMixer, WithoutASoundCardHasNoMixer) {
  const auto mixer = win::CreateAlsaMixer();
  // Going on with a card present would mute the real line input of the machine.
  if (mixer->MixerCount() > 0)
    GTEST_SKIP() << "this machine has a sound card; its line input is left alone";
  const win::MixerStatus status = mixer->SetLineInMute(true);
  EXPECT_EQ(status.result, win::MixerResult::NoMixer);
  EXPECT_FALSE(status.error.isEmpty());
  EXPECT_TRUE(mixer->Destinations(0).isEmpty());
  win::TMixerLineState s;
  EXPECT_FALSE(mixer->GetLineState(0, 0, -1, s));
  EXPECT_FALSE(mixer->SetLineState(0, 0, -1, 1, 1, false));
}

}  // namespace

namespace {

TEST(AlsaLineInChoice, TheCardWhoseLineInputHasAPlaybackSwitch) {
  using win::MixerElementInfo;
  // The first flag says whether the element is active, the second whether it has a playback
  // switch.
  const MixerElementInfo master{"Master", true, true};
  const MixerElementInfo line_switch{"Line", true, true};
  const MixerElementInfo line_capture_only{"Line", true, false};
  const MixerElementInfo line_in_switch{"Line In", true, true};
  const MixerElementInfo inactive_line{"Line", false, true};
  const MixerElementInfo capture{"Capture", true, false};
  struct Case {
    const char* name;
    std::vector<std::vector<MixerElementInfo>> cards;
    int chosen;
    // Expected from UseLineInLoop() when a capture device exists; true where no card offers an
    // active line input with a playback switch.
    bool loop = false;  // with a capture device to loop from
  };
  // An active line input with a playback switch wins, then any active line input, then card 0, and
  // -1 if there are no cards. With the HDMI card first, card 0 has no line element, so card 1 is
  // chosen.
  const Case cases[] = {
      {"no cards", {}, -1, true},
      {"HDMI first", {{{"IEC958", true, true}}, {master, line_switch}}, 1},
      {"TV card's capture-only line first",
       {{capture, line_capture_only}, {master, line_switch}},
       1},
      {"an inactive line does not count", {{master, inactive_line}, {master, line_in_switch}}, 1},
      {"lines without switches: the first with a line", {{capture}, {line_capture_only}}, 1, true},
      {"no line anywhere: the first card", {{master}, {capture}}, 0, true},
      {"first of two good cards", {{line_in_switch}, {line_switch}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<win::SoundCardControls> cards;
    for (size_t i = 0; i < c.cards.size(); ++i)
      cards.push_back({"hw:" + std::to_string(i), c.cards[i]});
    EXPECT_EQ(win::ChooseLineInCard(cards), c.chosen);
    EXPECT_EQ(win::UseLineInLoop(cards, true), c.loop);
    // Without a capture device there is nothing to loop from, whatever the cards offer.
    EXPECT_FALSE(win::UseLineInLoop(cards, false));
  }
}

TEST(AlsaLineInChoice, LineElementByItsUsualNames) {
  using win::MixerElementInfo;
  // The result is an index into the list: "LINE" at 2 beats "Line In" at 1, so the order of names
  // outranks the order of elements.
  EXPECT_EQ(
      win::FindLineInput({{"Master", true, true}, {"Line In", true, true}, {"LINE", true, true}}),
      2);  // "Line" before "Line In", case ignored
  EXPECT_EQ(win::FindLineInput({{"Analog In", true, false}, {"Mic", true, true}}), 0);
  // The inactive "Line" is passed over, and "Line Boost" does not count as a line input just
  // because it begins with the word.
  EXPECT_EQ(win::FindLineInput({{"Line", false, true}, {"Line Boost", true, true}}), -1);
  EXPECT_EQ(win::FindLineInput({}), -1);
}

}  // namespace
