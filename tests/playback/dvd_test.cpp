// DVD playback through the main window: a DVD folder made by the test,
// its menu under the mouse, chapters, titles, the slider and the bookmark.
#include "support/dvd.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTest>

#include "app/exe_files.h"
#include "platform/dshow/dvd_control.h"
#include "platform/dshow/dvd_state.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/trackbar.h"
#include "platform/dshow/videowindow.h"
#include "support/media.h"
#include "support/picture.h"
#include "support/player.h"

using namespace testsupport;

namespace {

// One disc for the whole test program: making it takes a few seconds.
const DvdFixture& Disc() {
  static const DvdFixture disc = MakeDvd(QDir::tempPath() + "/zol-dvd-fixture-" +
                                         QString::number(QCoreApplication::applicationPid()));
  return disc;
}

bool centre_is(const QImage& frame, const QColor& colour) {
  if (frame.isNull()) return false;
  return NearColour(frame.pixel(frame.width() / 2, frame.height() / 8), colour.rgb(),
                    kDecodedTolerance);
}

// Where a point of the picture lies in the overlay window (letter box, no zoom).
QPoint window_point(dshow::TDSVideoWindowEx2* window, QPoint picture) {
  const QImage frame = window->CurrentFrame();
  const QRect target = window->VideoRect();
  return QPoint(target.x() + picture.x() * target.width() / frame.width(),
                target.y() + picture.y() * target.height() / frame.height());
}

class Dvd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Disc().root.isEmpty()) << "the DVD fixture could not be made";
  }

  // Starts the disc through "DVD ..." and waits for its menu.
  void OpenDisc(Player& player, const QString& ifo = Disc().video_ts_ifo) {
    Dialogs().Clear();
    Dialogs().AnswerFiles({ifo});
    player.Select(player->DVD1);
    ASSERT_TRUE(player.WaitFor([&] { return centre_is(player.Frame(), kDvdMenuColour); }))
        << "the menu does not show";
  }

  // A real click on a menu button of the picture.
  void ClickButton(Player& player, const QRect& button) {
    const QPoint at = window_point(player->DSVideoWindowEx1, button.center());
    QTest::mouseMove(player->DSVideoWindowEx1, at);
    QTest::mouseClick(player->DSVideoWindowEx1, Qt::LeftButton, {}, at);
  }

  void StartTitle(Player& player, int title) {
    ClickButton(player, title == 1 ? kDvdButton1 : kDvdButton2);
    const QColor colour = title == 1 ? kDvdTitle1Colour : kDvdTitle2Colour;
    ASSERT_TRUE(player.WaitFor([&] { return centre_is(player.Frame(), colour); }))
        << "title " << title << " does not start";
    ASSERT_TRUE(player.WaitFor([&] { return player.Panel(0) == QString("Title %1").arg(title); }));
  }
};

}  // namespace

TEST_F(Dvd, MenuButtonsStartTheirTitlesAndTheStatusBarFollows) {
  Player player;
  OpenDisc(player);
  EXPECT_TRUE(player->RxSlider1->isVisible());
  EXPECT_FALSE(player->DSTrackBar1->isVisible());
  EXPECT_TRUE(player->DVDControls1->Visible());
  EXPECT_FALSE(player->imeline1->Visible());
  EXPECT_TRUE(ErrorsShown().empty());

  StartTitle(player, 2);
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(1) == "1"; }));
  // The time panel and the slider count the title's seconds.
  ASSERT_TRUE(player.WaitFor([&] { return player.Panel(2) == "0:00:02"; }));
  EXPECT_EQ(player->RxSlider1->Max(), kDvdTitleSeconds);
  EXPECT_GE(player->RxSlider1->Position(), 1);
  EXPECT_LE(player->RxSlider1->Position(), 3);
  // Chapters start every three seconds.
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(1) == "2"; }, 4000));

  // The root menu comes back, and the other button starts the other title.
  player.Select(player->RootMenu1);
  ASSERT_TRUE(player.WaitFor([&] { return centre_is(player.Frame(), kDvdMenuColour); }));
  StartTitle(player, 1);
}

TEST_F(Dvd, ChaptersRatesAndFrameStepMoveThroughTheTitle) {
  Player player;
  OpenDisc(player);
  StartTitle(player, 1);
  ASSERT_TRUE(player.WaitFor([&] { return player.Panel(1) == "1"; }));
  dshow::TDvdNavigator* dvd = dshow::TDvdNavigator::Of(player->FilterGraph1);
  ASSERT_NE(dvd, nullptr);
  auto location = [&] {
    dshow::DVD_PLAYBACK_LOCATION2 at;
    dvd->GetCurrentLocation(&at);
    return at;
  };

  // The Next and Previous buttons step through the chapters.
  player.Press(player->SpeedButton7);
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(1) == "2"; }, 2000));
  EXPECT_GE(dshow::TimeCodeToSeconds(location().TimeCode), kDvdChapterSeconds);
  player.Select(player->NextChapter1);
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(1) == "3"; }, 2000));
  // There is no chapter after the last: the title plays on.
  player.Select(player->NextChapter1);
  EXPECT_EQ(location().TitleNum, 1);
  EXPECT_EQ(location().ChapterNum, 3);
  player.Press(player->SpeedButton6);
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(1) == "2"; }, 2000));

  // Fast forward runs at 8, however often it is chosen; Play is back at 1.
  player.Select(player->PreviousChapter1);
  ASSERT_TRUE(player.WaitFor([&] { return location().ChapterNum == 1; }, 2000));
  player.Select(player->FastForward1);
  player.Press(player->SpeedButton12);
  EXPECT_EQ(dvd->Speed(), 8.0);
  EXPECT_EQ(player->FilterGraph1->Rate(), 8.0);
  EXPECT_TRUE(player.WaitFor([&] { return location().ChapterNum >= 2; }, 2000));
  player.Press(player->SpeedButton1);
  EXPECT_EQ(dvd->Speed(), 1.0);
  EXPECT_EQ(player->FilterGraph1->Rate(), 1.0);
  EXPECT_EQ(location().TitleNum, 1);

  // Rewind goes back, although the source only reads forwards.
  ASSERT_TRUE(player.WaitFor(
      [&] { return dshow::TimeCodeToSeconds(location().TimeCode) >= 2 * kDvdChapterSeconds; },
      6000));
  player.Press(player->SpeedButton11);
  EXPECT_EQ(dvd->Speed(), -8.0);
  EXPECT_TRUE(player.WaitFor([&] { return location().ChapterNum == 1; }, 3000));
  player.Press(player->SpeedButton14);  // normal rate: Play
  EXPECT_EQ(dvd->Speed(), 1.0);

  // Frame Step pauses, then each step shows the next frame.
  player.Select(player->FrameStep1);
  EXPECT_EQ(player->FilterGraph1->State(), dshow::GraphState::Paused);
  player.WaitFor([] { return false; }, 300);
  const int64_t paused_at = player->FilterGraph1->CurrentPosition();
  for (int i = 0; i < 5; ++i) {
    player.Select(player->FrameStep1);
    player.WaitFor([] { return false; }, 100);
  }
  const int64_t stepped = player->FilterGraph1->CurrentPosition() - paused_at;
  EXPECT_GE(stepped, 4 * 400'000);  // 40 ms a frame, in 100 ns
  EXPECT_LE(stepped, 6 * 400'000);
}

TEST_F(Dvd, TheSliderCountsSecondsAndSeeksWhereItIsLetGo) {
  Player player;
  Dialogs().Clear();
  Dialogs().AnswerFiles({Disc().video_ts_ifo});
  player.Select(player->DVD1);
  // Before the first time event too, the maximum is in seconds.
  EXPECT_GE(player->RxSlider1->Max(), 1);
  EXPECT_LE(player->RxSlider1->Max(), kDvdTitleSeconds);
  ASSERT_TRUE(player.WaitFor([&] { return centre_is(player.Frame(), kDvdMenuColour); }));
  StartTitle(player, 2);
  ASSERT_TRUE(player.WaitFor([&] { return player->RxSlider1->Max() == kDvdTitleSeconds; }));

  // A slider dragged to 7 s plays from 7 s, in the third chapter.
  player->RxSlider1->SetPosition(7);
  const QPoint handle(player->RxSlider1->width() * 7 / kDvdTitleSeconds,
                      player->RxSlider1->height() / 2);
  QTest::mouseRelease(player->RxSlider1, Qt::LeftButton, {}, handle);
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(1) == "3"; }, 2000));
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(2) == "0:00:07"; }, 2000));
  EXPECT_GE(player->RxSlider1->Position(), 7);
}

TEST(DvdTimeCode, SecondsAndTimeCodes) {
  const struct {
    int64_t seconds;
    int hours, minutes, secs;
  } cases[] = {{0, 0, 0, 0}, {59, 0, 0, 59}, {3723, 1, 2, 3}, {3909, 1, 5, 9}, {86399, 23, 59, 59}};
  for (const auto& c : cases) {
    const dshow::DVD_HMSF_TIMECODE t = dshow::SecondsToTimeCode(c.seconds);
    EXPECT_EQ(t.bHours, c.hours) << c.seconds;
    EXPECT_EQ(t.bMinutes, c.minutes) << c.seconds;
    EXPECT_EQ(t.bSeconds, c.secs) << c.seconds;
    EXPECT_EQ(t.bFrames, 1) << c.seconds;
    EXPECT_EQ(dshow::TimeCodeToSeconds(t), c.seconds);
  }
}
