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
