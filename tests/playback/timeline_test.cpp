// The timeline bar through the main window: where it opens, how it hides
// and keeps its place across runs, its seek bar and buttons.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "platform/dshow/filtergraph.h"
#include "platform/dshow/trackbar.h"
#include "platform/win/monitors.h"
#include "playback/timeline_form.h"
#include "support/media.h"
#include "support/player.h"

using namespace testsupport;

namespace {

void open_bar(Player& player) {
  player->PopupMenu1->Popup(QPoint(10, 10));
  player.Select(player->imeline1);
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  ASSERT_TRUE(player.WaitFor([] { return Form18->isVisible() && Form18->isActiveWindow(); }));
}

// Moves the bar while it is shown and waits until it is there. Windows of
// other tests on the display may take the focus, which hides the bar: it is
// opened again then.
void move_bar(Player& player, QPoint to) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (!Form18->isVisible()) open_bar(player);
    // Once the window manager has framed it, as a user's drag comes later.
    WaitUntil([] { return false; }, 300);
    Form18->SetBounds(to.x(), to.y(), Form18->Width(), Form18->Height());
    ASSERT_TRUE(player.WaitFor([&] { return QPoint(Form18->Left(), Form18->Top()) == to; }));
    if (Form18->isVisible()) return;
  }
  FAIL() << "the bar does not stay open";
}

TEST(Timeline, OpensWhereItWasLeftAlsoAfterARestartAndHidesOnH) {
  {
    Player player;
    player->show();
    open_bar(player);
    EXPECT_EQ(Form18->Left(), 200);
    EXPECT_EQ(Form18->Top(), 300);
    EXPECT_TRUE(Form18->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(Form18->HasTitle());

    // Moved, then a click into the main window hides it and keeps the place.
    move_bar(player, {420, 510});
    player->activateWindow();
    QTest::mouseClick(player->ListBox1, Qt::LeftButton);
    ASSERT_TRUE(player.WaitFor([] { return !Form18->isVisible(); }));
    EXPECT_EQ(player->TimelineLeft, 420);
    EXPECT_EQ(player->TimelineTop, 510);
    open_bar(player);
    EXPECT_EQ(Form18->Left(), 420);
    EXPECT_EQ(Form18->Top(), 510);

    // "H" hides it the same way.
    move_bar(player, {300, 510});
    Click(Form18->SpeedButton9);
    EXPECT_FALSE(Form18->isVisible());
    EXPECT_EQ(player->TimelineLeft, 300);
    player->Exit1Click(nullptr);
  }
  Player again;
  again->show();
  open_bar(again);
  EXPECT_EQ(Form18->Left(), 300);
  EXPECT_EQ(Form18->Top(), 510);
}

TEST(Timeline, APlaceOffEveryMonitorIsPulledOntoTheNearest) {
  // Two monitors side by side, with room below them on the display where
  // no monitor is (as after a taller monitor was unplugged).
  const QRect left(0, 0, 800, 600), right(800, 0, 800, 600);
  win::SetMonitorsForTesting({left, right});
  Player player;
  player->show();
  const struct {
    QPoint stored;
    QRect monitor;
  } cases[] = {
      {{1200, 900}, right},
      {{100, 1000}, left},
      {{5000, 300}, right},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored.x() << "," << c.stored.y());
    player->TimelineLeft = c.stored.x();
    player->TimelineTop = c.stored.y();
    open_bar(player);
    EXPECT_TRUE(player.WaitFor([&] { return c.monitor.contains(Form18->Outer()); }))
        << Form18->Left() << "," << Form18->Top() << " " << Form18->Width();
    Click(Form18->SpeedButton9);
    EXPECT_TRUE(c.monitor.contains(QPoint(player->TimelineLeft, player->TimelineTop)));
  }
  // A place on a monitor stays as it is.
  player->TimelineLeft = 820;
  player->TimelineTop = 100;
  open_bar(player);
  EXPECT_EQ(Form18->Left(), 820);
  EXPECT_EQ(Form18->Top(), 100);
  win::ClearMonitorsForTesting();
}

TEST(Timeline, ItsSeekBarAndButtonsDriveTheFileOfTheMainWindow) {
  const QString first = TempClip("one.avi", 6.0, true, false);
  const QString second = TempClip("two.avi", 6.0, true, false);
  Player player;
  player->show();
  player.OpenFiles({first, second});
  ASSERT_TRUE(player.WaitPlaying());
  open_bar(player);

  Form18->DSTrackBar1->SetPosition(4000);
  EXPECT_TRUE(player.WaitFor([&] { return player->FilterGraph1->CurrentPosition() >= 38000000; }));
  Click(Form18->SpeedButton2);
  EXPECT_TRUE(player->Paused);
  Click(Form18->SpeedButton7);
  EXPECT_DOUBLE_EQ(player->FilterGraph1->Rate(), 2.0);
  Click(Form18->SpeedButton6);
  EXPECT_DOUBLE_EQ(player->FilterGraph1->Rate(), 1.0);

  // Next at the last line leaves Previous and Next as the list gives them.
  Click(Form18->SpeedButton8);
  ASSERT_EQ(player->CurrentIndex, 1);
  Click(Form18->SpeedButton8);
  EXPECT_EQ(player->CurrentIndex, 1);
  EXPECT_TRUE(player->SpeedButton6->Enabled());
  EXPECT_FALSE(player->SpeedButton7->Enabled());
}

}  // namespace
