// The pointer on the main window as a user meets it, through XTest on the
// screen: a click on the video, the bare control panel or the status bar
// stays a click, a drag there moves the window with the pointer, and the
// right button on either video window, a DVD's picture too, opens the
// pop-up menu on the screen, in file, TV and DVD mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>

#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "support/desktop.h"
#include "support/dvd.h"
#include "support/media.h"
#include "support/picture.h"
#include "support/player.h"
#include "support/tv.h"

// After Qt: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace testsupport;
namespace dt = testsupport::desktop;

static std::ostream& operator<<(std::ostream& os, const QRect& r) {
  return os << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
}

namespace {

// The main window playing a clip at a place with room around it.
void start(Player& player) {
  player->show();
  player->SetBounds(300, 250, 700, 560);
  player.OpenFiles({TempClip("clip.avi", 30, true, false)});
  ASSERT_TRUE(player.WaitPlaying());
  ASSERT_TRUE(dt::WaitSettled(dt::IdOf(player.Main())));
}

QRect outer(Player& player) { return dt::OuterRect(dt::IdOf(player.Main())); }

// A point of `widget` on the screen where the widget itself, not one of its
// controls, takes the press.
QPoint bare_spot(QWidget* widget) {
  const QRect r = dt::ScreenRectOf(widget);
  for (int y = r.top() + 2; y < r.bottom(); y += 3)
    for (int x = r.left() + 2; x < r.right(); x += 3)
      if (QApplication::widgetAt(QPoint(x, y)) == widget) return {x, y};
  return {};
}

// A quick tap: the button goes down and up before the program hears of it.
void tap(const QPoint& at) {
  dt::MoveTo(at);
  Display* d = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  dt::Pump(100);
}

QMenu* popup_menu(Player& player) { return player->PopupMenu1->Items()->SubMenu(); }

// The pop-up menu is open on the screen under the pointer's corner: the
// topmost window there is the menu's.
bool popup_shown(Player& player) {
  QMenu* menu = popup_menu(player);
  if (!WaitUntil([&] { return menu->isVisible() && dt::Viewable(dt::IdOf(menu)); }, 5000))
    return false;
  dt::Pump(100);
  const QRect on_screen = dt::ScreenRectOf(menu);
  return dt::TopmostAt(on_screen.center()) == dt::IdOf(menu);
}

void close_popup(Player& player) {
  dt::Key(Qt::Key_Escape);
  WaitUntil([&] { return !popup_menu(player)->isVisible(); }, 3000);
  dt::Pump(300);  // the menu's grab let go
}

TEST(WindowDrag, AClickStaysAClickAndADragMovesTheWindowWithThePointer) {
  if (!dt::Available()) GTEST_SKIP() << "needs an X display";
  Player player;
  start(player);
  player.Select(player->VMR1);
  ASSERT_TRUE(player.WaitPlaying());
  player.Select(player->Overlay1);
  ASSERT_TRUE(player.WaitPlaying());

  const struct {
    const char* name;
    std::function<QWidget*()> widget;
    bool vmr;
  } places[] = {
      {"overlay video", [&] { return player->DSVideoWindowEx1; }, false},
      {"VMR9 video", [&] { return player->videowindow; }, true},
      {"status bar", [&] { return player->StatusBar1; }, false},
      {"control panel", [&] { return player->Panel1; }, false},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    if (place.vmr != player->Vmr9Active()) {
      player.Select(place.vmr ? player->VMR1 : player->Overlay1);
      ASSERT_TRUE(player.WaitPlaying());
    }
    ASSERT_TRUE(dt::WaitSettled(dt::IdOf(player.Main())));
    const QRect before = outer(player);
    const QPoint at = place.widget() == player->Panel1 ? bare_spot(player->Panel1)
                                                       : dt::ScreenCenterOf(place.widget());
    ASSERT_FALSE(at.isNull()) << "no bare spot";

    // A click and a quick tap, the pointer moving on after each.
    dt::ClickAt(at);
    dt::MoveTo(at + QPoint(90, 60));
    dt::Pump(300);
    tap(at + QPoint(-40, 20));
    dt::MoveTo(at + QPoint(120, -50));
    dt::Pump(300);
    EXPECT_EQ(outer(player), before) << "after clicks";
    EXPECT_EQ(player->FilterGraph1->State(), dshow::GraphState::Running);

    // A drag takes the window along, keeping the pressed point under the pointer.
    dt::Drag(at, at + QPoint(150, 100));
    ASSERT_TRUE(dt::WaitSettled(dt::IdOf(player.Main())));
    EXPECT_EQ(outer(player), before.translated(150, 100));
    dt::MoveTo(at + QPoint(300, 200));
    dt::Pump(300);
    EXPECT_EQ(outer(player), before.translated(150, 100)) << "the window follows after the drag";
    dt::Drag(at + QPoint(150, 100), at);
    ASSERT_TRUE(dt::WaitSettled(dt::IdOf(player.Main())));
    EXPECT_EQ(outer(player), before);
  }
}

TEST(WindowDrag, TheRightButtonOpensThePopupMenuOnEitherVideoInEveryMode) {
  if (!dt::Available()) GTEST_SKIP() << "needs an X display";
  Player player;
  start(player);
  for (const bool vmr : {false, true}) {
    SCOPED_TRACE(vmr ? "VMR9" : "overlay");
    player.Select(vmr ? player->VMR1 : player->Overlay1);
    ASSERT_TRUE(player.WaitPlaying());
    ASSERT_TRUE(dt::WaitSettled(dt::IdOf(player.Main())));
    QWidget* video = vmr ? static_cast<QWidget*>(player->videowindow) : player->DSVideoWindowEx1;
    const QRect before = outer(player);
    dt::ClickAt(dt::ScreenCenterOf(video), 3);
    EXPECT_TRUE(popup_shown(player));
    close_popup(player);
    dt::MoveTo(dt::ScreenCenterOf(video) + QPoint(80, 40));
    dt::Pump(300);
    EXPECT_EQ(outer(player), before);
  }
  player.Select(player->Overlay1);

  // In TV mode, on the card's live picture.
  ResetTvDevices();
  ASSERT_TRUE(ChooseCard(player));
  dt::ClickAt(dt::ScreenCenterOf(player->SpeedButton16));
  ASSERT_TRUE(player.WaitFor([&] { return player->FilterGraph1->Mode() == dshow::gmCapture; }));
  ASSERT_TRUE(player.WaitFrames(3));
  ASSERT_TRUE(dt::WaitSettled(dt::IdOf(player.Main())));
  dt::ClickAt(dt::ScreenCenterOf(player->DSVideoWindowEx1), 3);
  EXPECT_TRUE(popup_shown(player));
  EXPECT_TRUE(player->Channels1->Visible());
  close_popup(player);

  // On a DVD the menu carries the DVD controls; Frame Step is one click away.
  const DvdFixture disc = MakeDvd(TempDir() + "disc");
  ASSERT_FALSE(disc.root.isEmpty()) << "the DVD fixture could not be made";
  Dialogs().Clear();
  Dialogs().AnswerFiles({disc.video_ts_ifo});
  player.Select(player->DVD1);
  ASSERT_EQ(player->FilterGraph1->Mode(), dshow::gmDVD);
  ASSERT_TRUE(player.WaitFor([&] {
    const QImage frame = player.Frame();
    return !frame.isNull() && NearColour(frame.pixel(frame.width() / 2, frame.height() / 8),
                                         kDvdMenuColour.rgb(), kDecodedTolerance);
  })) << "the menu does not show";
  ASSERT_TRUE(dt::WaitSettled(dt::IdOf(player.Main())));
  const QRect before = outer(player);
  dt::ClickAt(dt::ScreenCenterOf(player->DSVideoWindowEx1), 3);
  EXPECT_TRUE(popup_shown(player));
  EXPECT_TRUE(player->DVDControls1->Visible());
  close_popup(player);
  EXPECT_TRUE(dt::ChooseFromPopup(player->DSVideoWindowEx1, player->FrameStep1));
  dt::MoveTo(dt::ScreenCenterOf(player->DSVideoWindowEx1) + QPoint(80, 40));
  dt::Pump(300);
  EXPECT_EQ(outer(player), before);
  EXPECT_TRUE(ErrorsShown().empty());
}

}  // namespace
