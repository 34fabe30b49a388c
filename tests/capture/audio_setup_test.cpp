// Audio Setup: the dialog opened from the Settings menu over the simulated
// mixer, the hardware volume slider of the capture layout, the mixer's own
// change events and the restore of the chosen line at start.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "app/settings_table.h"
#include "capture/audio_setup_form.h"
#include "platform/registry/store.h"
#include "platform/registry/tregistry.h"
#include "platform/win/mixer.h"
#include "support/player.h"
#include "support/registry.h"
#include "support/tv.h"

using namespace testsupport;

namespace {

// Reads one line of the simulated mixer. Connection -1 is the destination itself and 0 upwards are
// its sources, so entry n of ComboBox2 is connection n - 1. A failed lookup marks the test as
// failed but still returns the state.
win::TMixerLineState line(int mixer, int destination, int connection) {
  win::TMixerLineState state;
  EXPECT_TRUE(win::SimMixer().GetLineState(mixer, destination, connection, state));
  return state;
}

// Collects the texts in list order, so comparisons check the order of the entries as well as their
// names.
QStringList items(vcl::TComboBox* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
  return texts;
}

// Picks an entry of a drop-down list with the keyboard, as a user does.
void Pick(vcl::TComboBox* list, int index) {
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
}

// The saved Audio Setup values: destination, connection, mixer, volume, mute.
struct Stored {
  int destination, connection, mixer, volume;
  bool mute;
  bool operator==(const Stored&) const = default;
};

// Lets a failed comparison print the values, and lets the loops name the case they are in.
std::ostream& operator<<(std::ostream& os, const Stored& s) {
  return os << "{" << s.destination << "," << s.connection << "," << s.mixer << "," << s.volume
            << "," << s.mute << "}";
}

// The key is opened without permission to create it, so a run must have ended by the normal exit
// first; RunOnce does that. The assertion leaves only this function, not the calling test.
void store(const Stored& s) {
  registry::TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QString("\\") + settings::kSettingsKey, false));
  reg.WriteInteger("VALUE55", s.destination);
  reg.WriteInteger("VALUE56", s.connection);
  reg.WriteInteger("VALUE57", s.mixer);
  reg.WriteInteger("VALUE58", s.volume);
  reg.WriteBool("VALUE59", s.mute);
}

// Reads the five values in the field order of Stored, which the braced return depends on.
Stored saved() {
  registry::ResetRegistryStore();
  registry::TRegistry reg;
  EXPECT_TRUE(reg.OpenKeyReadOnly(QString("\\") + settings::kSettingsKey));
  return {reg.ReadInteger("VALUE55"), reg.ReadInteger("VALUE56"), reg.ReadInteger("VALUE57"),
          reg.ReadInteger("VALUE58"), reg.ReadBool("VALUE59")};
}

class AudioSetup : public testing::Test {
 protected:
  void SetUp() override { ResetTvDevices(); }

  // Opens the dialog from its menu item and runs `steps` in it.
  static void InDialog(Player& player, std::function<void()> steps) {
    WhenModal(Form14, [steps = std::move(steps)] {
      steps();
      Click(Form14->Button1);
    });
    player.Select(player->AudioOptions1);
    EXPECT_FALSE(Form14->isVisible());
  }

  // One run that ends by the normal exit, so that the settings exist.
  static void RunOnce(const std::function<void(Player&)>& during = {}) {
    Player player;
    if (during) during(player);
    player->Exit1Click(nullptr);
  }
};

TEST_F(AudioSetup, TheDialogListsTheMixersLinesAndSetsVolumeAndMute) {
  Player player;
  ASSERT_TRUE(ErrorsShown().empty());
  win::SimMixer().ClearCalls();
  InDialog(player, [&] {
    EXPECT_EQ(Form14->windowTitle(), "Audio Setup");
    EXPECT_EQ(items(Form14->ComboBox3), (QStringList{"Mixer 0", "Mixer 1"}));
    EXPECT_EQ(items(Form14->ComboBox1), (QStringList{"Volume Control", "Recording Control"}));
    // The destination itself, then its three sources.
    EXPECT_EQ(items(Form14->ComboBox2),
              (QStringList{"Volume Control", "Line In", "CD Audio", "Wave"}));
    EXPECT_EQ(Form14->TrackBar->Position(), line(0, 0, -1).left_volume);

    // Entry 2 is connection 1: "CD Audio".
    Pick(Form14->ComboBox2, 2);
    EXPECT_EQ(Form14->TrackBar->Position(), 32768);
    Form14->TrackBar->setFocus();
    // End takes the slider to its maximum, 65535, and both channels must follow it.
    QTest::keyClick(Form14->TrackBar, Qt::Key_End);
    EXPECT_EQ(line(0, 0, 1).left_volume, 65535);
    EXPECT_EQ(line(0, 0, 1).right_volume, 65535);
    EXPECT_FALSE(line(0, 0, 1).mute);
    Click(Form14->CheckBox);
    EXPECT_TRUE(line(0, 0, 1).mute);
    Click(Form14->CheckBox);
    EXPECT_FALSE(line(0, 0, 1).mute);

    // Showing another line writes nothing to it.
    win::SimMixer().ClearCalls();
    // The calls were cleared just before, after the volume and mute changes, so whatever is listed
    // below comes from switching lines alone. Choosing the other destination also refills
    // ComboBox2.
    Pick(Form14->ComboBox2, 1);
    Pick(Form14->ComboBox1, 1);
    EXPECT_EQ(items(Form14->ComboBox2),
              (QStringList{"Recording Control", "Line In", "Microphone"}));
    EXPECT_TRUE(win::SimMixer().CallNames().isEmpty())
        << win::SimMixer().CallNames().join("; ").toStdString();
    // The recording destination has no mute of its own.
    EXPECT_TRUE(Form14->Label4->isVisible());
    EXPECT_FALSE(Form14->CheckBox->isVisible());
    EXPECT_TRUE(Form14->TrackBar->isVisible());
  });
  EXPECT_EQ(line(0, 0, 1).left_volume, 65535);
  EXPECT_TRUE(ErrorsShown().empty());
}

TEST_F(AudioSetup, TheSecondMixerAndItsLinesWithoutControls) {
  Player player;
  InDialog(player, [&] {
    Pick(Form14->ComboBox3, 1);
    EXPECT_EQ(items(Form14->ComboBox1), QStringList{"Speakers"});
    EXPECT_EQ(Form14->ComboBox1->ItemIndex(), 0);
    EXPECT_EQ(Form14->ComboBox2->ItemIndex(), 0);
    EXPECT_EQ(Form14->TrackBar->Position(), 40000);

    // Each label is shown exactly when its control is hidden: entry 2 has a mute but no volume,
    // entry 3 a volume but no mute. The loop must end on entry 3, since the steps after it work on
    // that line.
    const struct {
      int entry;
      bool volume, mute;
    } cases[] = {{1, true, true}, {2, false, true}, {3, true, false}};
    for (const auto& c : cases) {
      Pick(Form14->ComboBox2, c.entry);
      EXPECT_EQ(Form14->TrackBar->isVisible(), c.volume) << c.entry;
      EXPECT_EQ(Form14->Label1->isVisible(), c.volume) << c.entry;
      EXPECT_EQ(Form14->Label3->isVisible(), !c.volume) << c.entry;
      EXPECT_EQ(Form14->CheckBox->isVisible(), c.mute) << c.entry;
      EXPECT_EQ(Form14->Label4->isVisible(), !c.mute) << c.entry;
    }
    EXPECT_EQ(Form14->Label3->text(), "Cannot set volume");
    EXPECT_EQ(Form14->Label4->text(), "Cannot set mute/select");

    // "Phone" (mixer 1, connection 2) takes the volume.
    Form14->TrackBar->setFocus();
    QTest::keyClick(Form14->TrackBar, Qt::Key_Home);
    EXPECT_EQ(line(1, 0, 2).left_volume, 0);
    // Button2 takes the slider's present position as the default volume, here the 0 that Home has
    // just set.
    Click(Form14->Button2);
  });
  EXPECT_EQ(player->DefaultVolume, 0);
  EXPECT_EQ(line(0, 0, -1).left_volume, 49152) << "the first mixer is untouched";
}

TEST_F(AudioSetup, TheCaptureSliderDrivesTheChosenLine) {
  StoreChannels({"A | 48.25"});
  Player player({}, [](TForm1* f) { f->RoutingNotSaved = false; });
  InDialog(player, [&] { Pick(Form14->ComboBox2, 1); });  // "Line In"
  ASSERT_TRUE(ChooseCard(player));
  player.Press(player->SpeedButton16);
  ASSERT_TRUE(player.WaitPlaying());
  ASSERT_TRUE(player->SoundLevel2->isVisible());
  EXPECT_FALSE(player->SoundLevel->isVisible());
  EXPECT_EQ(player->SoundLevel2->Position(), line(0, 0, 0).left_volume);

  // Two different positions make the last one a real change even if the slider already stood at
  // 32768.
  player->SoundLevel2->SetPosition(32768 + 1000);
  player->SoundLevel2->SetPosition(32768);
  EXPECT_EQ(Form14->TrackBar->Position(), 32768);
  EXPECT_EQ(line(0, 0, 0).left_volume, 32768);
  EXPECT_EQ(line(0, 0, 0).right_volume, 32768);

  // The keyboard steps the slider by 100.
  player->SoundLevel2->setFocus();
  QTest::keyClick(player.Main(), Qt::Key_Up, Qt::NoModifier);
  const int stepped = player->SoundLevel2->Position();
  // A step in either direction passes, 32668 or 32868, and so does no step; what must hold in each
  // case is that the line has the slider's value.
  EXPECT_TRUE(stepped == 32768 || std::abs(stepped - 32768) == 100) << stepped;
  EXPECT_EQ(line(0, 0, 0).left_volume, stepped);
}

// "Set As Default" keeps the slider's volume; TV mode starts the TV sound at
// it, in this run and the next.
TEST_F(AudioSetup, TvModeStartsAtTheDefaultVolume) {
  StoreChannels({"A | 48.25"});
  // An assertion in here leaves only the lambda, so the callers wrap it in ASSERT_NO_FATAL_FAILURE
  // to stop the test as well.
  auto start_tv = [](Player& player) {
    ASSERT_TRUE(ChooseCard(player));
    player.Press(player->SpeedButton16);
    ASSERT_TRUE(player.WaitPlaying());
  };
  auto routes_stored = [](TForm1* f) { f->RoutingNotSaved = false; };
  {
    Player player({}, routes_stored);
    InDialog(player, [&] {
      Pick(Form14->ComboBox2, 1);  // "Line In"
      Form14->TrackBar->SetPosition(30000);
      Click(Form14->Button2);
      // Moving the slider after Button2 sets the line's volume (5000) apart from the default
      // (30000), so the later return to 30000 can come only from the default.
      Form14->TrackBar->SetPosition(5000);
    });
    EXPECT_EQ(player->DefaultVolume, 30000);
    EXPECT_EQ(line(0, 0, 0).left_volume, 5000);
    ASSERT_NO_FATAL_FAILURE(start_tv(player));
    EXPECT_EQ(line(0, 0, 0).left_volume, 30000);
    EXPECT_EQ(line(0, 0, 0).right_volume, 30000);
    EXPECT_EQ(player->SoundLevel2->Position(), 30000);
    // Leaves the line at 1000 on exit, again unlike the default: the next run must show 1000 first
    // and 30000 only once TV mode starts.
    player->SoundLevel2->SetPosition(1000);
    player->Exit1Click(nullptr);
  }
  registry::ResetRegistryStore();
  Player again({}, routes_stored);
  EXPECT_EQ(line(0, 0, 0).left_volume, 1000) << "the line's own volume is restored at start";
  ASSERT_NO_FATAL_FAILURE(start_tv(again));
  EXPECT_EQ(line(0, 0, 0).left_volume, 30000);
  EXPECT_EQ(again->SoundLevel2->Position(), 30000);
}

TEST_F(AudioSetup, AChangeMadeElsewhereShowsInTheDialog) {
  Player player;
  InDialog(player, [&] {
    win::SimMixer().ClearCalls();
    win::SimMixer().ChangeFromOutside(0, 0, -1, 1000, 1000, true);
    // The change reaches the dialog through an event, so the test waits for it instead of reading
    // the slider at once.
    ASSERT_TRUE(player.WaitFor([] { return Form14->TrackBar->Position() == 1000; }));
    EXPECT_TRUE(Form14->CheckBox->Checked());
    // Another mixer's change leaves the shown line alone.
    win::SimMixer().ChangeFromOutside(1, 0, -1, 5, 5, false);
    // Nothing signals that an event was ignored, so the event loop gets a short time in which a
    // wrong update would show.
    QTest::qWait(50);
    EXPECT_EQ(Form14->TrackBar->Position(), 1000);
    // Following an outside change must not write the value back to the mixer.
    EXPECT_TRUE(win::SimMixer().CallNames().isEmpty())
        << win::SimMixer().CallNames().join("; ").toStdString();
  });
  EXPECT_EQ(line(0, 0, -1), (win::TMixerLineState{1000, 1000, true, true, true}));
}

TEST_F(AudioSetup, TheStoredLineIsRestoredAtStart) {
  RunOnce();
  const struct {
    Stored stored;
    int mixer, destination, connection;  // the line that gets the stored volume
  } cases[] = {
      {{0, 1, 0, 20000, true}, 0, 0, 0},  // "Line In" of the first mixer
      {{1, 2, 0, 1234, false}, 0, 1, 1},  // "Microphone" of the recording mix
      {{0, 3, 1, 8000, false}, 1, 0, 2},  // "Phone" of the second mixer
  };
  for (const auto& c : cases) {
    // A fresh mixer for each case, so a volume set by the case before cannot pass for a restored
    // one.
    win::SimMixer().Reset();
    store(c.stored);
    {
      Player player;
      EXPECT_EQ(Form14->ComboBox3->ItemIndex(), c.stored.mixer);
      EXPECT_EQ(Form14->ComboBox1->ItemIndex(), c.stored.destination);
      EXPECT_EQ(Form14->ComboBox2->ItemIndex(), c.stored.connection);
      EXPECT_EQ(Form14->TrackBar->Position(), c.stored.volume);
      EXPECT_EQ(line(c.mixer, c.destination, c.connection).left_volume, c.stored.volume);
      EXPECT_EQ(line(c.mixer, c.destination, c.connection).right_volume, c.stored.volume);
      // A line without a mute control, such as "Phone", has nothing to compare.
      if (line(c.mixer, c.destination, c.connection).has_mute) {
        EXPECT_EQ(line(c.mixer, c.destination, c.connection).mute, c.stored.mute);
      }
      player->Exit1Click(nullptr);
    }
    EXPECT_EQ(saved(), c.stored);
  }

  // A stored connection of 0 restores nothing.
  win::SimMixer().Reset();
  // The other values name the second mixer and a volume of 100, yet the start shows the first line
  // at its own 49152 and makes no mixer call.
  store({1, 0, 1, 100, true});
  {
    Player player;
    EXPECT_EQ(Form14->ComboBox2->ItemIndex(), 0);
    EXPECT_EQ(Form14->TrackBar->Position(), 49152);
    EXPECT_TRUE(win::SimMixer().CallNames().isEmpty())
        << win::SimMixer().CallNames().join("; ").toStdString();
  }
}

TEST_F(AudioSetup, AStoredLineThisSystemLacksFallsBackToTheFirstAndIsKept) {
  RunOnce();
  const Stored missing[] = {
      {1, 2, 1, 30000, true},   // the second mixer has one destination
      {0, 9, 0, 30000, true},   // no such connection
      {0, 1, 5, 30000, true},   // no such mixer
      {-1, 1, 0, 30000, true},  // damaged values
  };
  for (const Stored& s : missing) {
    win::SimMixer().Reset();
    store(s);
    {
      Player player;
      EXPECT_EQ(Form14->ComboBox3->ItemIndex(), 0) << s;
      EXPECT_EQ(Form14->ComboBox1->ItemIndex(), 0) << s;
      EXPECT_EQ(Form14->ComboBox2->ItemIndex(), 0) << s;
      EXPECT_EQ(Form14->TrackBar->Position(), 49152) << s;
      EXPECT_TRUE(win::SimMixer().CallNames().isEmpty())
          << s << win::SimMixer().CallNames().join("; ").toStdString();
      // The exit must write back the stored values, not the fallback line that was on show.
      player->Exit1Click(nullptr);
    }
    EXPECT_EQ(saved(), s) << "kept for the card it was made for";
  }

  // Once the user chooses a line, that choice is saved.
  win::SimMixer().Reset();
  store(missing[0]);
  {
    Player player;
    InDialog(player, [&] { Pick(Form14->ComboBox2, 3); });  // "Wave"
    player->Exit1Click(nullptr);
  }
  // The choice replaces the whole set: the volume is the 49152 of "Wave" and not the stored 30000,
  // and the mixer and destination are those on show.
  EXPECT_EQ(saved(), (Stored{0, 3, 0, 49152, false}));
}

TEST_F(AudioSetup, WithoutAMixerTheDialogIsCutOff) {
  // Has to come before the Player, whose start looks for the mixer and shows the message.
  win::SimMixer().SetFailure(win::MixerResult::NoMixer);
  Player player;
  const auto asked = Dialogs().Asked();
  // Fatal, because the lines below index the first message.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "No mixer present in the system !");
  EXPECT_EQ(asked[0].icon, vcl::MsgIcon::Error);
  EXPECT_EQ(asked[0].buttons, std::vector<vcl::MsgButton>{vcl::MsgButton::OK});
  // Drops the calls of the start, so the check at the end covers only the dialog: neither the
  // slider nor the check box may reach the mixer.
  win::SimMixer().ClearCalls();
  InDialog(player, [&] {
    EXPECT_EQ(Form14->ComboBox3->count(), 0);
    EXPECT_EQ(Form14->ComboBox1->count(), 0);
    Form14->TrackBar->setFocus();
    QTest::keyClick(Form14->TrackBar, Qt::Key_End);
    Click(Form14->CheckBox);
  });
  EXPECT_TRUE(win::SimMixer().CallNames().isEmpty())
      << win::SimMixer().CallNames().join("; ").toStdString();
}

}  // namespace
