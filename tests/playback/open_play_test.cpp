// Opening and playing files through the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>

#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "support/media.h"
#include "support/player.h"

using namespace testsupport;

namespace {

// The SMPTE bars: the first band is light grey, the second yellow.
bool looks_like_the_test_pattern(const QImage& frame) {
  // A null frame has no pixels to sample, so it counts as no match instead of being read out of
  // range.
  if (frame.isNull()) return false;
  // The bars are seven equal bands, so width / 14 is the middle of the first and width * 3 / 14
  // the middle of the second. For a 320x240 frame the samples are at x = 22 and x = 68, in bands
  // about 45 pixels wide, and y = 80 stays in the tall upper bars.
  const int y = frame.height() / 3;
  QColor first = frame.pixelColor(frame.width() / 14, y);
  QColor second = frame.pixelColor(frame.width() * 3 / 14, y);
  // Limits instead of exact colours, so small shifts from coding and scaling still pass. Grey
  // needs red and blue close together, yellow needs blue far below both others.
  bool grey = first.red() > 150 && std::abs(first.red() - first.blue()) < 40;
  bool yellow = second.red() > 150 && second.green() > 150 && second.blue() < 90;
  return grey && yellow;
}

}  // namespace

TEST(OpenFile, ThreeFilesPlayInDialogOrderWithTheFirstLast) {
  QStringList files;
  for (const char* name : {"a.avi", "b.avi", "c.avi"}) files << TempClip(name, 1.0, true, true);
  Player player;
  Dialogs().Clear();
  // The answer has to be queued before the menu command, because the dialog is asked for and
  // answered while Select runs.
  Dialogs().AnswerFiles(files);
  player.Select(player->Open1);

  // An assertion that ends the test, since the next line indexes the first request.
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  const vcl::DialogRequest& dialog = Dialogs().Asked()[0];
  EXPECT_EQ(dialog.kind, vcl::DialogKind::OpenFile);
  EXPECT_TRUE(dialog.multi_select);
  EXPECT_EQ(dialog.filter_index, 1);
  EXPECT_TRUE(dialog.filter.startsWith(
      "Media Files|*.AVI;*.MPG;*.MPEG;*.ASF;*.WMV;*.MP3;*.WAV;*.WMA;*.OGG;*.OGM;*.DIVX;*.MKV|"));

  EXPECT_EQ(player.Playlist(), (QStringList{"b.avi", "c.avi", "a.avi"}));
  EXPECT_EQ(player->ListBox1->ItemIndex(), 0);
  EXPECT_EQ(player->CurrentIndex, 0);
  EXPECT_EQ(player->CurrentFile, TempDir() + "b.avi");
  EXPECT_EQ(player->CurrentItem->name, "b.avi");
  EXPECT_TRUE(player->SpeedButton7->Enabled());
  EXPECT_TRUE(player.WaitPlaying());

  // A cancelled dialog changes nothing.
  Dialogs().CancelNext();
  player.Press(player->SpeedButton8);
  EXPECT_EQ(player.Playlist(), (QStringList{"b.avi", "c.avi", "a.avi"}));
  EXPECT_EQ(player->CurrentFile, TempDir() + "b.avi");
  EXPECT_EQ(player->FilterGraph1->State(), dshow::GraphState::Running);
}

TEST(OpenFile, ClipPlaysToItsEndWithPicture) {
  const QString clip = TempClip("bars.avi", 3.0, true, true);
  ASSERT_FALSE(clip.isEmpty());
  Player player;
  int completed = 0;
  // The player's own completion handler is kept and called from the wrapper, so counting does not
  // replace what the player does at the end of a file. The wrapper is in place before the file
  // opens.
  auto handler = player->FilterGraph1->OnGraphComplete;
  player->FilterGraph1->OnGraphComplete = [&] {
    ++completed;
    if (handler) handler();
  };
  player.OpenFiles({clip});

  ASSERT_TRUE(player.WaitFrames(5));
  EXPECT_TRUE(player->DSVideoWindowEx1->isVisible());
  EXPECT_FALSE(player->Image1->Visible());
  EXPECT_TRUE(looks_like_the_test_pattern(player.Frame()));
  // Duration counts units of 100 ns: a 3 s clip gives about 30,000,000, and dividing by 1e7 turns
  // that into seconds.
  EXPECT_NEAR(player->FilterGraph1->Duration() / 1e7, 3.0, 0.3);
  EXPECT_TRUE(player.WaitFor([&] { return completed > 0; }, 15000));
  EXPECT_EQ(completed, 1);
}

TEST(OpenFile, AudioOnlyFileShowsTheLogoAndTheNextVideoHidesIt) {
  const QString tone = MakeAudioOnly(TempDir() + "tone.wav", 2.0);
  const QString clip = TempClip("video.avi", 2.0, true, true);
  Player player;
  Dialogs().AnswerFiles({clip, tone});  // the list: tone, video
  player.Select(player->Open1);
  ASSERT_TRUE(player.WaitPlaying());
  EXPECT_EQ(player->CurrentFile, tone);
  EXPECT_TRUE(player->Image1->Visible());
  // Visible alone would also pass for an empty image control, so the logo itself is checked too.
  EXPECT_FALSE(player->Image1->Picture().isNull());
  EXPECT_FALSE(player->DSVideoWindowEx1->isVisible());

  // The next line plays without the open command, which would hide it too.
  player.Press(player->SpeedButton7);
  EXPECT_EQ(player->CurrentFile, clip);
  ASSERT_TRUE(player.WaitFrames(3));
  EXPECT_FALSE(player->Image1->Visible());
  EXPECT_TRUE(player->DSVideoWindowEx1->isVisible());
}

TEST(OpenFile, UnplayableFileGivesTheErrorTextAndThePlayerGoesOn) {
  const QString junk = MakeGarbage(TempDir() + "junk.avi");
  const QString clip = TempClip("good.avi", 1.0, true, true);
  Player player;
  Dialogs().Clear();
  Dialogs().AnswerFiles({junk});
  player.Select(player->Open1);

  ASSERT_EQ(Dialogs().Asked().size(), 2u);  // the file dialog, then the error box
  const vcl::DialogRequest& box = Dialogs().Asked()[1];
  EXPECT_EQ(box.kind, vcl::DialogKind::Error);
  EXPECT_EQ(box.caption, "ZOL Player");
  // Failure codes of the platform have their top bit set, so the hexadecimal number in the text
  // starts with 8, as in ($80004005).
  EXPECT_TRUE(box.text.contains(" ($8")) << box.text.toStdString();
  EXPECT_TRUE(box.text.endsWith(").")) << box.text.toStdString();
  // The failed file stays the current one, while the first status panel, which names a playing
  // file, stays empty.
  EXPECT_EQ(player->CurrentFile, junk);
  EXPECT_TRUE(player.Panel(0).isEmpty());
  // The window accepts input and the graph is active again, which the second open below relies on.
  EXPECT_TRUE(player->Enabled());
  EXPECT_TRUE(player->FilterGraph1->Active());

  Dialogs().AnswerFiles({clip});
  player.Select(player->Open1);
  EXPECT_TRUE(player.WaitPlaying());
  EXPECT_EQ(player.Panel(0), "good.avi");
}

TEST(OpenFile, ScheduledFileIsAppendedAndThatLinePlays) {
  QStringList files;
  for (const char* name : {"a.avi", "b.avi", "c.avi"}) files << TempClip(name, 1.0, true, false);
  const QString scheduled = TempClip("news.avi", 1.0, true, false);
  Player player;
  Dialogs().AnswerFiles(files);
  player.Select(player->Open1);
  ASSERT_TRUE(player.WaitPlaying());

  // With ScheduledFile set, the open command takes that file instead of showing the dialog, so no
  // answer is queued here.
  player->ScheduledFile = scheduled;
  player->Open1Click(nullptr);
  EXPECT_EQ(player.Playlist(), (QStringList{"b.avi", "c.avi", "a.avi", "news.avi"}));
  EXPECT_EQ(player->ListBox1->ItemIndex(), 3);
  EXPECT_EQ(player->CurrentIndex, 3);
  EXPECT_EQ(player->CurrentItem->name, "news.avi");
  EXPECT_EQ(player->CurrentFile, scheduled);
  // The name is used up by the open; left in place, it would be opened again by the next one.
  EXPECT_TRUE(player->ScheduledFile.isEmpty());
  EXPECT_TRUE(player.WaitPlaying());
  // The list goes on from the scheduled file's own line: it is the last one,
  // so its end ends the list (paused at its start) and plays no other file.
  int completed = 0;
  auto handler = player->FilterGraph1->OnGraphComplete;
  player->FilterGraph1->OnGraphComplete = [&] {
    ++completed;
    handler();
  };
  ASSERT_TRUE(player.WaitFor([&] { return completed == 1; }, 10000));
  EXPECT_EQ(player->CurrentFile, scheduled);
  EXPECT_EQ(player->FilterGraph1->State(), dshow::GraphState::Paused);
  // The wrapper refers to locals that are destroyed before the player, so the original handler
  // goes back before more files are opened.
  player->FilterGraph1->OnGraphComplete = handler;

  // A scheduled file that fails does not keep later Opens in that branch.
  player->ScheduledFile = TempDir() + "missing.avi";
  vcl::SafeCall([&] { player->Open1Click(nullptr); });
  EXPECT_TRUE(player->ScheduledFile.isEmpty());
  // Drops whatever the failed open showed, so that the count below covers only the next command.
  Dialogs().Clear();
  Dialogs().CancelNext();
  player->Open1Click(nullptr);
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  EXPECT_EQ(Dialogs().Asked()[0].kind, vcl::DialogKind::OpenFile);
}

TEST(OpenFile, RightClickOnThePictureOpensTheMainMenu) {
  const QString clip = TempClip("clip.avi", 4.0, true, true, 160, 120);
  Player player;
  Dialogs().AnswerFiles({clip});
  player.Select(player->Open1);
  ASSERT_TRUE(player.WaitPlaying());
  QMenu* menu = player->PopupMenu1->Items()->SubMenu();
  QWidget* pictures[] = {player->DSVideoWindowEx1, player->videowindow, player->Image1};
  for (QWidget* picture : pictures) {
    SCOPED_TRACE(picture->objectName().toStdString());
    // Hidden at the start of each round; otherwise the menu left open by the previous widget would
    // satisfy the check.
    menu->hide();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                            picture->mapToGlobal(QPoint(5, 5)));
    // sendEvent delivers the click before it returns, so the menu can be checked at once.
    QApplication::sendEvent(picture, &click);
    EXPECT_TRUE(menu->isVisible());
  }
  // Its items reach the file that plays.
  EXPECT_TRUE(menu->actions().contains(player->Pause1->Action()));
  menu->hide();
  player.Select(player->Pause1);
  EXPECT_EQ(player->FilterGraph1->State(), dshow::GraphState::Paused);
}

TEST(OpenFile, DamagedAviPlaysOnInItsCodedTime) {
  const QString damaged = MakeDamagedAvi(TempDir() + "damaged.avi");
  ASSERT_FALSE(damaged.isEmpty());
  Player player;
  Dialogs().Clear();
  player.OpenFiles({damaged});
  ASSERT_EQ(player->CurrentFile, damaged);

  // Its stream header lists 8 s of 25 fps pictures as one picture every
  // four seconds; the video's own configuration gives the real rate.
  const int64_t duration = player->FilterGraph1->Duration();
  // The bounds are 7 and 9 s in 100 ns units. Taken at the header's rate, 200 pictures of four
  // seconds each would last 800 s.
  EXPECT_GE(duration, 7 * 10'000'000LL);
  EXPECT_LE(duration, 9 * 10'000'000LL);
  ASSERT_TRUE(player.WaitFor([&] { return player.Panel(2).startsWith("0:00:0"); }))
      << player.Panel(2).toStdString();

  // It plays on through its damaged frames to the end, at that rate.
  const bool ended = player.WaitFor(
      [&] {
        // Either an error box or leaving the running state ends the wait, so a failure is reported
        // without using up the 20 s.
        return !ErrorsShown().empty() ||
               player->FilterGraph1->State() != dshow::GraphState::Running;
      },
      20000);
  EXPECT_TRUE(ended);
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(ErrorsShown().empty()) << ErrorsShown().front().text.toStdString();
}

TEST(OpenFile, PlaybackThatStopsAdvancingEndsWithTheRenderError) {
  // At 20 s the clip outlasts the 15 s wait below, so it cannot simply reach its end first.
  const QString clip = TempClip("stall.avi", 20.0, true, true);
  Player player;
  Dialogs().Clear();
  player.OpenFiles({clip});
  ASSERT_TRUE(player.WaitPlaying());
  ASSERT_TRUE(ErrorsShown().empty());

  dshow::TFilterGraph::FreezePosition(true);
  const bool shown = player.WaitFor([] { return !ErrorsShown().empty(); }, 15000);
  // The freeze is a static switch shared by all graphs. It is released before the assertion, which
  // would leave the test at once and keep later tests frozen.
  dshow::TFilterGraph::FreezePosition(false);
  ASSERT_TRUE(shown);
  const vcl::DialogRequest box = ErrorsShown().front();
  EXPECT_EQ(box.caption, "ZOL Player");
  EXPECT_EQ(box.text, dshow::EDirectShowError(dshow::VFW_E_TIMEOUT).Text());
  EXPECT_NE(player->FilterGraph1->State(), dshow::GraphState::Running);
}

TEST(OpenFile, AGraphResetThatRaisesLeavesTheWindowEnabled) {
  const QString first = TempClip("first.avi", 2.0, true, false);
  const QString second = TempClip("second.avi", 2.0, true, false);
  Player player;
  player.OpenFiles({first});
  ASSERT_TRUE(player.WaitPlaying());
  Dialogs().Clear();

  // Armed only after the first file plays, so the failure hits the graph reset for the second
  // file.
  dshow::TFilterGraph::FailNextActivation();
  player.OpenFiles({second});
  ASSERT_EQ(ErrorsShown().size(), 1u);
  EXPECT_EQ(ErrorsShown()[0].text, dshow::EDirectShowError(dshow::E_FAIL).Text());
  EXPECT_TRUE(player->Enabled());

  // The failure applies to one activation, so the same file now opens normally.
  player.OpenFiles({second});
  EXPECT_TRUE(player.WaitPlaying());
  EXPECT_EQ(player.Panel(0), "second.avi");
}
