// The playlist: Add, Clear, double-click, next and previous, the end of a
// stream and of the list, Repeat, and the return to an interrupted file.
#include <gtest/gtest.h>

#include <QTest>

#include "platform/dshow/filtergraph.h"
#include "support/media.h"
#include "support/player.h"
#include "support/tv.h"

using namespace testsupport;
using dshow::GraphState;

namespace {

constexpr int64_t kSecond = 10'000'000;

QStringList make_clips(const QStringList& names, double seconds = 2.0) {
  QStringList files;
  for (const QString& name : names) files << TempClip(name, seconds, true, true, 160, 120);
  return files;
}

// A real double-click on a playlist line.
void double_click(Player& player, int line) {
  ClickLine(player->ListBox1, line);
  DoubleClickLine(player->ListBox1, line);
}

struct Buttons {
  bool previous, next;
  bool operator==(const Buttons&) const = default;
};
Buttons buttons(Player& player) {
  return {player->SpeedButton6->Enabled(), player->SpeedButton7->Enabled()};
}

}  // namespace

TEST(Playlist, AddAppendsInReverseWithoutPlaying) {
  const QStringList files = make_clips({"a.avi", "x.avi", "y.avi", "z.avi"});
  Player player;
  // On an empty list Add is the open command.
  Dialogs().AnswerFiles({files[0]});
  player->Add1Click(nullptr);
  EXPECT_EQ(player.Playlist(), QStringList{"a.avi"});
  ASSERT_TRUE(player.WaitPlaying());

  Dialogs().Clear();
  Dialogs().AnswerFiles({files[1], files[2], files[3]});
  player.Select(player->Add1);
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  EXPECT_TRUE(Dialogs().Asked()[0].multi_select);
  EXPECT_EQ(player.Playlist(), (QStringList{"a.avi", "z.avi", "y.avi", "x.avi"}));
  EXPECT_EQ(player->CurrentFile, files[0]);
  EXPECT_EQ(player->ListBox1->ItemIndex(), 0);
  EXPECT_EQ(player->CurrentIndex, 0);
  EXPECT_EQ(player->FilterGraph1->State(), GraphState::Running);
  EXPECT_TRUE(player->SpeedButton7->Enabled());

  // Cancelled: nothing is added.
  Dialogs().CancelNext();
  player.Select(player->Add1);
  EXPECT_EQ(player->ListBox1->Count(), 4);
}

TEST(Playlist, NextAndPreviousStepFromTheSelection) {
  const QStringList files = make_clips({"a.avi", "b.avi", "c.avi"});
  Player player;
  player.OpenFiles({files[2], files[0], files[1]});  // the list: a, b, c
  ASSERT_EQ(player.Playlist(), (QStringList{"a.avi", "b.avi", "c.avi"}));
  EXPECT_TRUE(player->SpeedButton7->Enabled());

  // a plays; a click on b moves only the selection, and Next goes on from b.
  player->ListBox1->SetItemIndex(1);
  EXPECT_EQ(player->CurrentFile, files[0]);
  player.Press(player->SpeedButton7);
  EXPECT_EQ(player->CurrentFile, files[2]);
  EXPECT_EQ(player->CurrentIndex, 2);
  EXPECT_EQ(player->ListBox1->ItemIndex(), 2);
  EXPECT_EQ(player->CurrentItem->name, "c.avi");
  EXPECT_EQ(buttons(player), (Buttons{true, false}));

  player->ListBox1->SetItemIndex(1);
  player.Press(player->SpeedButton6);
  EXPECT_EQ(player->CurrentFile, files[0]);
  EXPECT_EQ(player->ListBox1->ItemIndex(), 0);
  EXPECT_EQ(buttons(player), (Buttons{false, true}));

  // A click on the last line leaves no line below it: Next goes on from the
  // line that plays.
  player->ListBox1->SetItemIndex(2);
  player.Press(player->SpeedButton7);
  EXPECT_EQ(player->CurrentFile, files[1]);
  EXPECT_EQ(player->CurrentIndex, 1);
  EXPECT_EQ(buttons(player), (Buttons{true, true}));
  EXPECT_TRUE(player.WaitPlaying());
  player.Press(player->SpeedButton7);
  EXPECT_EQ(player->CurrentFile, files[2]);

  // A line without an entry (a chat name) is no target.
  player->ListBox1->Items().Add("guest");
  player->UpdateTrackButtons();
  ASSERT_TRUE(player->SpeedButton7->Enabled());
  player.Press(player->SpeedButton7);
  EXPECT_EQ(player->CurrentFile, files[2]);
  EXPECT_EQ(player->CurrentIndex, 2);
  double_click(player, 3);
  EXPECT_EQ(player->CurrentFile, files[2]);

  // The list emptied while Previous stays enabled.
  Dialogs().Answer(vcl::mrYes);
  player->Clear1Click(nullptr);
  ASSERT_TRUE(player->SpeedButton6->Enabled());
  Dialogs().Clear();
  player.Press(player->SpeedButton6);
  player.Press(player->SpeedButton7);
  EXPECT_TRUE(Dialogs().Asked().empty());
  EXPECT_EQ(player->CurrentFile, files[2]);
  EXPECT_EQ(buttons(player), (Buttons{true, false}));
}

TEST(Playlist, EndOfStreamAdvancesAndTheListEndsPausedOrRepeats) {
  const QStringList files = make_clips({"a.avi", "b.avi"}, 1.0);
  Player player;
  int completed = 0;
  auto handler = player->FilterGraph1->OnGraphComplete;
  player->FilterGraph1->OnGraphComplete = [&] {
    ++completed;
    handler();
  };
  player.OpenFiles({files[1], files[0]});  // the list: a, b
  ASSERT_TRUE(player.WaitFor([&] { return completed == 1; }, 10000));
  EXPECT_EQ(player->CurrentFile, files[1]);
  EXPECT_EQ(player->CurrentIndex, 1);
  EXPECT_EQ(player->ListBox1->ItemIndex(), 1);
  EXPECT_EQ(buttons(player), (Buttons{true, false}));

  // The last entry ends paused at its start.
  ASSERT_TRUE(player.WaitFor([&] { return completed == 2; }, 10000));
  EXPECT_EQ(player->CurrentFile, files[1]);
  EXPECT_EQ(player->FilterGraph1->State(), GraphState::Paused);
  EXPECT_LT(player->FilterGraph1->CurrentPosition(), kSecond / 10);
  EXPECT_EQ(buttons(player), (Buttons{true, false}));

  // Repeat plays the entry that ended again, over and over.
  player->CheckBox1->click();
  EXPECT_TRUE(player->Repeat1->Checked());
  player.Press(player->SpeedButton1);
  ASSERT_TRUE(player.WaitFor([&] { return completed == 4; }, 15000));
  EXPECT_EQ(player->CurrentFile, files[1]);
  EXPECT_EQ(player->FilterGraph1->State(), GraphState::Running);

  // The two Repeat controls mirror each other.
  player.Select(player->Repeat1);
  EXPECT_FALSE(player->Repeat1->Checked());
  EXPECT_FALSE(player->CheckBox1->Checked());
  ASSERT_TRUE(player.WaitFor([&] { return completed == 5; }, 10000));
  EXPECT_EQ(player->FilterGraph1->State(), GraphState::Paused);
}

TEST(Playlist, ClearAsksFirst) {
  const QStringList files = make_clips({"a.avi", "b.avi"});
  Player player;
  player->PopupMenu2Popup(nullptr);
  EXPECT_FALSE(player->Clear1->Enabled());
  player.OpenFiles(files);
  ASSERT_TRUE(player.WaitPlaying());
  player->PopupMenu2Popup(nullptr);
  EXPECT_TRUE(player->Clear1->Enabled());
  player.Press(player->SpeedButton7);
  const Buttons before = buttons(player);

  Dialogs().Clear();
  Dialogs().Answer(vcl::mrNo);
  player.Select(player->Clear1);
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  const vcl::DialogRequest& question = Dialogs().Asked()[0];
  EXPECT_EQ(question.text, "Are you sure you want to clear the playlist?");
  EXPECT_EQ(question.icon, vcl::MsgIcon::Information);
  EXPECT_EQ(question.caption, "Error") << "a box given no caption, as the system titles it";
  EXPECT_EQ(question.buttons,
            (std::vector<vcl::MsgButton>{vcl::MsgButton::Yes, vcl::MsgButton::No}));
  EXPECT_EQ(player->ListBox1->Count(), 2);
  EXPECT_EQ(player->FilterGraph1->State(), GraphState::Running);

  Dialogs().Answer(vcl::mrYes);
  player.Select(player->Clear1);
  EXPECT_EQ(player->ListBox1->Count(), 0);
  EXPECT_FALSE(player->FilterGraph1->Active());
  EXPECT_EQ(player->CurrentIndex, 1);
  EXPECT_EQ(buttons(player), before);
  // The entry that played survives its line.
  ASSERT_TRUE(player->CurrentItem);
  EXPECT_EQ(player->CurrentItem->name, "a.avi");
}

TEST(Playlist, DoubleClickPlaysAndReturnsToTheInterruptedFile) {
  const QStringList files = make_clips({"a.avi", "b.avi", "c.avi"}, 3.0);
  ResetTvDevices();
  Player player;
  ASSERT_TRUE(ChooseCard(player));
  player.OpenFiles({files[1], files[0]});  // the list: a, b
  ASSERT_TRUE(player.WaitPlaying());
  double_click(player, 1);
  EXPECT_EQ(player->CurrentFile, files[1]);
  EXPECT_EQ(player->CurrentIndex, 1);
  EXPECT_EQ(buttons(player), (Buttons{true, false}));

  // TV mode takes over the file, paused where it stood.
  auto interrupt = [&] {
    player->FilterGraph1->SetCurrentPosition(kSecond * 3 / 2);
    player->FilterGraph1->Pause();
    player.Select(player->Capture1);
    ASSERT_EQ(player->FilterGraph1->Mode(), dshow::gmCapture);
    ASSERT_TRUE(player->FileInterrupted);
  };
  interrupt();
  // Another line from capture mode plays from its start and keeps the mark.
  double_click(player, 0);
  EXPECT_EQ(player->FilterGraph1->Mode(), dshow::gmNormal);
  EXPECT_EQ(player->CurrentFile, files[0]);
  EXPECT_LT(player->FilterGraph1->CurrentPosition(), kSecond);
  EXPECT_TRUE(player->FileInterrupted);
  EXPECT_TRUE(player->SpeedButton7->Enabled());  // the file layout is back

  interrupt();
  // The list is rebuilt meanwhile (as the Playlist Editor does): line 0 is now
  // another file, but the interrupted entry is what comes back.
  player->ListBox1->Clear();
  for (const QString& f : {files[2], files[1]}) {
    auto entry = TPlayListItem::FromPath(f);
    player->ListBox1->Items().AddObject(entry->name, entry);
  }
  double_click(player, 0);
  EXPECT_EQ(player->FilterGraph1->Mode(), dshow::gmNormal);
  EXPECT_EQ(player->CurrentFile, files[0]);
  EXPECT_NEAR(double(player->FilterGraph1->CurrentPosition()) / kSecond, 1.5, 0.3);
  EXPECT_EQ(player->FilterGraph1->State(), GraphState::Running);
  EXPECT_FALSE(player->FileInterrupted);
  EXPECT_EQ(player->CurrentIndex, 0);
}
