// The Timeline bar on the screen, through XTest: dragged by a free spot it
// stays open and moves with the pointer, a click there leaves it, and it
// opens again where it was left.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/dshow/videowindow.h"
#include "playback/timeline_form.h"
#include "support/desktop.h"
#include "support/media.h"
#include "support/player.h"

using namespace testsupport;
namespace dt = testsupport::desktop;

static std::ostream& operator<<(std::ostream& os, const QRect& r) {
  return os << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
}

namespace {

QRect bar_outer() { return dt::OuterRect(dt::IdOf(Form18)); }

bool bar_shown() { return Form18->isVisible() && dt::Viewable(dt::IdOf(Form18)); }

void open_bar(Player& player) {
  ASSERT_TRUE(dt::ChooseFromPopup(player->DSVideoWindowEx1, player->imeline1));
  ASSERT_TRUE(WaitUntil(bar_shown, 5000));
  ASSERT_TRUE(dt::WaitSettled(dt::IdOf(Form18)));
}

// A spot of the bar between its buttons, where the bar itself takes the press.
QPoint free_spot() {
  const QRect r = dt::ScreenRectOf(Form18->SpeedButton8);
  const QPoint at(r.right() + 40, r.center().y());
  return QApplication::widgetAt(at) == Form18 ? at : QPoint();
}

TEST(TimelineBar, DraggedByAFreeSpotItMovesAndOpensAgainWhereItWasLeft) {
  if (!dt::Available()) GTEST_SKIP() << "needs an X display";
  Player player;
  player->show();
  player->SetBounds(700, 500, 647, 560);
  player.OpenFiles({TempClip("clip.avi", 30, true, false)});
  ASSERT_TRUE(player.WaitPlaying());
  ASSERT_TRUE(dt::WaitSettled(dt::IdOf(player.Main())));

  open_bar(player);
  const QRect first = bar_outer();
  EXPECT_EQ(first.topLeft(), QPoint(200, 300)) << first;
  const QPoint spot = free_spot();
  ASSERT_FALSE(spot.isNull()) << "no free spot between the buttons";

  // A press that does not travel leaves the bar open where it is.
  dt::ClickAt(spot);
  dt::Pump(300);
  EXPECT_TRUE(bar_shown());
  EXPECT_EQ(bar_outer(), first);

  dt::Drag(spot, spot + QPoint(220, 140));
  ASSERT_TRUE(dt::WaitSettled(dt::IdOf(Form18)));
  EXPECT_TRUE(bar_shown()) << "the drag hid the bar";
  const QRect dragged = bar_outer();
  EXPECT_EQ(dragged, first.translated(220, 140)) << dragged;

  // A click into the main window hides it; it opens where it was left.
  dt::ClickAt(dt::ScreenCenterOf(player->StatusBar1));
  EXPECT_TRUE(WaitUntil([] { return !bar_shown(); }, 5000));
  EXPECT_EQ(QPoint(player->TimelineLeft, player->TimelineTop), dragged.topLeft());
  open_bar(player);
  EXPECT_EQ(bar_outer(), dragged);
}

}  // namespace
