// Full screen and desktop playback on the screen, entered and left every
// way a user can (double-click on the picture, the buttons, the pop-up
// menu, the hot keys while another program has the focus, quick toggles):
// afterwards the live picture is in the main window again and no other
// window of the program is left on the screen.
#include <gtest/gtest.h>

#include <QProcess>

#include "platform/dshow/videowindow.h"
#include "platform/win/hotkeys.h"
#include "platform/win/virtual_keys.h"
#include "support/desktop.h"
#include "support/media.h"
#include "support/player.h"

using namespace testsupport;
namespace dt = testsupport::desktop;

namespace {

// Another program on the screen, to take the focus.
struct OtherProgram {
  QProcess process;
  dt::WindowId window = 0;
  OtherProgram() {
    process.start("xmessage", {"-geometry", "+1300+20", "another program"});
    WaitUntil(
        [&] {
          const dt::WindowId at = dt::TopmostAt(QPoint(1320, 40));
          window = dt::Title(at) == "xmessage" ? at : 0;
          return window && dt::WaitSettled(window, 500);
        },
        10000);
  }
  ~OtherProgram() {
    process.kill();
    process.waitForFinished(3000);
  }
  void TakeFocus() const {
    dt::ClickAt(dt::ClientRect(window).center());
    WaitUntil([&] { return dt::ActiveWindow() == window; }, 3000);
  }
};

class FullScreen : public testing::Test {
 protected:
  void SetUp() override {
    if (!dt::Available()) GTEST_SKIP() << "needs an X display";
    // A moving picture: a frozen one shows.
    clip_ = TempFfmpegFile("moving.avi", {"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=120",
                                          "-c:v", "mpeg4", "-q:v", "5"});
    ASSERT_FALSE(clip_.isEmpty());
    ASSERT_NE(other_.window, 0u) << "xmessage did not show";
  }

  void start(Player& player) {
    player->show();
    player->SetBounds(500, 400, 647, 560);
    player.OpenFiles({clip_});
    ASSERT_TRUE(player.WaitPlaying());
    ASSERT_TRUE(dt::WaitSettled(dt::IdOf(player.Main())));
  }

  void hot_key(Player& player, int combination) {
    player->HotKeyManager1->Pressed(combination);
    dt::Pump(100);
  }

  // The video window that carries the picture.
  static dshow::TVideoRenderer* video(Player& player) {
    return player->Vmr9Active() ? static_cast<dshow::TVideoRenderer*>(player->videowindow)
                                : player->DSVideoWindowEx1;
  }

  // The picture covers the screen in a window of its own, the main window is gone.
  static bool away(Player& player) {
    QWidget* stage = video(player)->Stage();
    return stage && dt::Viewable(dt::IdOf(stage)) && !dt::Viewable(dt::IdOf(player.Main())) &&
           dt::ScreenRectOf(video(player)).size() == dt::ScreenRect().size();
  }

  // The main window is back with the live picture in it, and it is the
  // program's only window on the screen.
  static void expect_home(Player& player) {
    const dt::WindowId main = dt::IdOf(player.Main());
    ASSERT_TRUE(dt::WaitSettled(main));
    EXPECT_EQ(video(player)->parentWidget(), player->VideoArea);
    // Nothing of it is left elsewhere: the desktop is bare around the window.
    const QRect screen = dt::ScreenRect();
    for (const QPoint at : {QPoint(60, 60), QPoint(60, screen.bottom() - 60),
                            QPoint(screen.right() - 60, screen.bottom() - 60)})
      EXPECT_TRUE(WaitUntil([&] { return dt::TopmostAt(at) == 0; }, 3000))
          << "a window at " << at.x() << "," << at.y() << ": "
          << dt::Title(dt::TopmostAt(at)).toStdString();
    const QRect picture = dt::ScreenRectOf(video(player));
    EXPECT_EQ(dt::TopmostAt(picture.center()), main);
    const QImage before = dt::Grab(picture);
    EXPECT_TRUE(WaitUntil([&] { return dt::Grab(picture) != before; }, 3000))
        << "the picture in the main window stands still";
  }

  QString clip_;
  OtherProgram other_;
};

TEST_F(FullScreen, EveryWayInAndOutBringsThePictureBack) {
  Player player;
  start(player);
  const int alt_enter = win::scAlt + win::VK_RETURN;
  auto centre = [&] { return dt::ScreenCenterOf(video(player)); };
  const struct {
    const char* name;
    std::function<void()> in, out;
  } ways[] = {
      {"double-click, then Esc with another program in front", [&] { dt::DoubleClickAt(centre()); },
       [&] {
         other_.TakeFocus();
         hot_key(player, win::VK_ESCAPE);
       }},
      {"Alt+Enter from another program, then a double-click",
       [&] {
         other_.TakeFocus();
         hot_key(player, alt_enter);
       },
       [&] { dt::DoubleClickAt(centre()); }},
      {"the button, then Alt+Enter", [&] { dt::ClickAt(dt::ScreenCenterOf(player->SpeedButton4)); },
       [&] { hot_key(player, alt_enter); }},
      {"the pop-up menu both ways",
       [&] { EXPECT_TRUE(dt::ChooseFromPopup(video(player), player->Fullscreen1)); },
       [&] { EXPECT_TRUE(dt::ChooseFromPopup(video(player), player->Fullscreen1)); }},
  };
  for (const bool vmr : {false, true}) {
    if (vmr) {
      player.Select(player->VMR1);
      ASSERT_TRUE(player.WaitPlaying());
    }
    for (const auto& way : ways) {
      SCOPED_TRACE(std::string(way.name) + (vmr ? " (VMR9)" : " (overlay)"));
      way.in();
      EXPECT_TRUE(WaitUntil([&] { return away(player); }, 5000)) << "no full screen";
      dt::Pump(300);
      way.out();
      expect_home(player);
    }
  }
}

TEST_F(FullScreen, DesktopPlaybackAndQuickTogglesBringThePictureBack) {
  Player player;
  start(player);
  const int ctrl_f8 = win::scCtrl + win::VK_F1 + 7;

  // Desktop playback: the button in, the hot key out; the hot key in, the
  // picture's pop-up menu out.
  dt::ClickAt(dt::ScreenCenterOf(player->SpeedButton13));
  EXPECT_TRUE(WaitUntil([&] { return player->DSVideoWindowEx1->DesktopPlayback(); }, 3000));
  dt::Pump(300);
  other_.TakeFocus();
  hot_key(player, ctrl_f8);
  expect_home(player);
  other_.TakeFocus();
  hot_key(player, ctrl_f8);
  ASSERT_TRUE(player->DSVideoWindowEx1->DesktopPlayback());
  ASSERT_TRUE(
      WaitUntil([&] { return dt::Viewable(dt::IdOf(player->DSVideoWindowEx1->Stage())); }, 3000));
  dt::Pump(300);
  EXPECT_TRUE(dt::ChooseFromPopup(player->DSVideoWindowEx1, player->ExitDekstop1));
  expect_home(player);

  // Full screen in and out again at once, as a key held down does.
  for (int i = 0; i < 8; ++i) {
    player->HotKeyManager1->Pressed(win::scAlt + win::VK_RETURN);
    dt::Pump(40);
    player->HotKeyManager1->Pressed(win::VK_ESCAPE);
    dt::Pump(40);
  }
  expect_home(player);
  // The next file plays in the main window.
  player.OpenFiles({clip_});
  ASSERT_TRUE(player.WaitPlaying());
  expect_home(player);
}

}  // namespace
