// The window modes under the suite's window manager: the small window, its
// border, compact mode and their way back to the same outer rectangle, stay
// on top as the window manager's state, hiding the window only where there
// is a way back.
#include <gtest/gtest.h>

#include <QTest>
#include <QThread>

#include "app/settings_table.h"
#include "platform/dshow/filtergraph.h"
#include "platform/registry/store.h"
#include "platform/registry/tregistry.h"
#include "platform/vcl/wm_frame.h"
#include "platform/win/hotkeys.h"
#include "platform/win/tray_icon.h"
#include "platform/win/virtual_keys.h"
#include "platform/win/window_state.h"
#include "support/media.h"
#include "support/player.h"
#include "support/tv.h"

using namespace testsupport;
using dshow::GraphState;

static std::ostream& operator<<(std::ostream& os, const QRect& r) {
  return os << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
}

namespace {

// A window without a frame reads as zero margins, just like a borderless one. Call settled()
// first, which waits for the frame, or the two cannot be told apart.
QMargins frame(const Player& p) { return vcl::WmFrame(p.Main()).value_or(QMargins()); }

// The outer rectangle once the window manager has framed the window and the
// rectangle has held for a while.
QRect settled(Player& p) {
  QRect last;
  int same = 0;
  // Nine equal readings in a row are needed, the first only setting the value to compare with, so
  // about 225 ms of rest; a single change starts the count again. After 200 readings, about five
  // seconds, the last rectangle is returned even if it never came to rest.
  for (int i = 0; i < 200 && same < 8; ++i) {
    // A condition that is never true turns the wait into a plain pause.
    WaitUntil([] { return false; }, 25);
    const QRect now = p->Outer();
    same = now == last && vcl::WmFrame(p.Main()) && p->windowHandle()->isExposed() ? same + 1 : 0;
    last = now;
  }
  return last;
}

// Reads a setting from the program's key. A missing key or value gives -1, which none of the
// expected values equals.
int stored(const QString& name) {
  registry::ResetRegistryStore();
  registry::TRegistry reg;
  if (!reg.OpenKeyReadOnly(QString("\\") + settings::kSettingsKey) || !reg.ValueExists(name))
    return -1;
  return reg.ReadInteger(name);
}

}  // namespace

TEST(WindowModes, EveryRoundTripComesBackToTheSameOuterRectangle) {
  // Frames and window states come from the window manager, so on another platform there is nothing
  // to measure.
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") GTEST_SKIP() << "needs the suite's window manager";
  Player p;
  p->show();
  const QRect start = settled(p);
  const QMargins titled = frame(p);
  ASSERT_GT(titled.top(), titled.bottom()) << "a frame with a title bar";

  // The start rectangle is measured once, before the rounds, so a drift of even a pixel per round
  // trip shows up.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    p.Key(Qt::Key_J);
    ASSERT_TRUE(p->InSmallWindow());
    const QRect small = settled(p);
    // The title bar's height is what the top margin loses, and it must be read after settled().
    // With a top of 24 before and 4 now it is 20, and the small window is 384x268 at the screen's
    // corner.
    const int caption = titled.top() - frame(p).top();
    EXPECT_GT(caption, 0) << "the title bar is gone";
    EXPECT_EQ(small, QRect(0, 0, 384, 288 - caption)) << "small " << small;
    EXPECT_FALSE(p->StatusBar1->isVisible());
    EXPECT_TRUE(win::HasWmState(p.Main(), "_NET_WM_STATE_SKIP_TASKBAR"));

    p.Key(Qt::Key_B, Qt::ControlModifier);  // borderless
    // The outer rectangle stays the same while the frame goes, so the client area has to grow by
    // the margins that were removed.
    EXPECT_EQ(settled(p), small);
    EXPECT_EQ(frame(p), QMargins());
    EXPECT_EQ(p->HideBorder1->Caption(), "Show Border");
    p.Key(Qt::Key_B, Qt::ControlModifier);  // a border again, still no title
    EXPECT_EQ(settled(p), small);
    EXPECT_EQ(frame(p).top(), titled.top() - caption);
    EXPECT_EQ(p->HideBorder1->Caption(), "Hide Border");

    p.Key(Qt::Key_J);
    EXPECT_FALSE(p->InSmallWindow());
    EXPECT_EQ(settled(p), start) << "after the small window";
    EXPECT_EQ(frame(p), titled);
    EXPECT_FALSE(win::HasWmState(p.Main(), "_NET_WM_STATE_SKIP_TASKBAR"));
    // The remembered height still counts the title bar although the window on the screen is
    // shorter. Taking over the shown height would shrink the window by a title bar each round.
    EXPECT_EQ(p->SmallWindowHeight, 288);

    p.Key(Qt::Key_M);
    const QRect compact = settled(p);
    // Compact mode takes 65 pixels off each side and keeps the height: a window 700 wide at x 300
    // becomes 570 wide at x 365.
    EXPECT_EQ(compact, start.adjusted(65, 0, -65, 0)) << "compact " << compact;
    p.Key(Qt::Key_M);
    EXPECT_EQ(settled(p), start) << "after compact mode";
  }
}

TEST(WindowModes, TheSmallWindowKeepsItsRectangleOverRestarts) {
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") GTEST_SKIP() << "needs the suite's window manager";
  {
    Player p;
    p->show();
    settled(p);
    p.Key(Qt::Key_J);
    settled(p);
    // The program is left while still in the small window, so that the next start has to come up
    // in it.
    p->Exit1Click(nullptr);
  }
  EXPECT_EQ(stored("VALUE24"), 288);
  // The second run starts from what the first one wrote at its exit, which would reveal a height
  // that shrinks from run to run.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    registry::ResetRegistryStore();
    Player p;
    p->show();
    const QRect small = settled(p);
    EXPECT_TRUE(p->InSmallWindow());
    EXPECT_EQ(small.width(), 384);
    EXPECT_LE(small.height(), 288);
    p->Exit1Click(nullptr);
    EXPECT_EQ(stored("VALUE24"), 288);
    EXPECT_EQ(stored("VALUE23"), 384);
  }
}

TEST(WindowModes, TheBorderToggleKeepsTheWindowAndThePlayback) {
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") GTEST_SKIP() << "needs the suite's window manager";
  Player p;
  p->show();
  p.OpenFiles({TempClip("clip.avi", 8, true, false)});
  ASSERT_TRUE(p.WaitPlaying());
  settled(p);
  p.Key(Qt::Key_J);
  settled(p);
  // Taken after the small window is in place, so that the comparison covers the border toggle
  // alone. A native window made anew would have another id, and the video is shown inside this
  // one.
  const WId native = p->winId();
  const int frames = p.FramesPainted();
  p.Key(Qt::Key_B, Qt::ControlModifier);
  settled(p);
  EXPECT_EQ(p->winId(), native);
  EXPECT_EQ(p->FilterGraph1->State(), GraphState::Running);
  EXPECT_TRUE(p.WaitFrames(frames + 10)) << "the video plays on";
  EXPECT_TRUE(ErrorsShown().empty());
}

TEST(WindowModes, StayOnTopIsTheWindowManagersStateAndSurvivesHiding) {
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") GTEST_SKIP() << "needs the suite's window manager";
  win::SetTestTrayHost(true);
  Player p;
  p->show();
  const QRect start = settled(p);
  p.Select(p->StayOnTop1);
  EXPECT_TRUE(p.WaitFor([&] { return win::HasWmState(p.Main(), "_NET_WM_STATE_ABOVE"); }));
  EXPECT_EQ(settled(p), start) << "neither moved nor sized";

  p.Select(p->HideWindow1);
  EXPECT_FALSE(p->isVisible());
  // settled() takes an exposed window as a shown one, so the exposure from before the hiding has
  // to end first.
  WaitUntil([&] { return !p->windowHandle()->isExposed(); }, 2000);
  vcl::Fire(p->CoolTrayIcon1->OnDblClick, p->CoolTrayIcon1);
  EXPECT_TRUE(p->isVisible());
  EXPECT_EQ(settled(p), start);
  // Window managers drop the state of a withdrawn window, so it has to be asked for again when the
  // window returns.
  EXPECT_TRUE(p.WaitFor([&] { return win::HasWmState(p.Main(), "_NET_WM_STATE_ABOVE"); }));

  p.Select(p->StayOnTop1);
  EXPECT_TRUE(p.WaitFor([&] { return !win::HasWmState(p.Main(), "_NET_WM_STATE_ABOVE"); }));
}

TEST(WindowModes, StayOnTopStoredAtExitHoldsFromTheFirstShowing) {
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") GTEST_SKIP() << "needs the suite's window manager";
  {
    Player first;
    first->show();
    first.Select(first->StayOnTop1);
    first->Exit1Click(nullptr);
  }
  // The inner block has ended the first Player by now, so the setting is read after its exit. The
  // second Player must take it up without the menu item being selected again.
  ASSERT_EQ(stored("VALUE66"), 1);
  Player p;
  p->show();
  EXPECT_TRUE(p->StayOnTop1->Checked());
  EXPECT_TRUE(p.WaitFor([&] { return win::HasWmState(p.Main(), "_NET_WM_STATE_ABOVE"); }));
}

TEST(WindowModes, HidingTheWindowNeedsAWayBack) {
  using namespace win;
  // Ctrl+F7, Ctrl+F8 and Alt+Enter. The cases without hot keys have all three held elsewhere,
  // since one free key would already be a way back.
  const int ways_back[] = {scCtrl + VK_F1 + 6, scCtrl + VK_F1 + 7, scAlt + VK_RETURN};
  const struct {
    const char* name;
    bool hot_keys, tray_host, hidden;
  } cases[] = {
      {"neither", false, false, false},
      {"hot keys", true, false, true},
      {"a tray host", false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearHeldElsewhereForTest();
    if (!c.hot_keys)
      for (int key : ways_back) HoldElsewhereForTest(key);
    // Keys and tray host are set before the Player is made, so it meets them from its start.
    SetTestTrayHost(c.tray_host);
    Dialogs().Clear();
    Player p;
    p->show();
    const QRect start = settled(p);
    // Both items run on the same Player, so the first has to bring the window fully back before
    // the second is tried.
    for (vcl::TMenuItem* item : {p->HideWindow1, p->SendToTray1}) {
      p.Select(item);
      EXPECT_EQ(!p->isVisible(), c.hidden) << item->Caption().toStdString();
      if (c.hidden) {
        WaitUntil([&] { return !p->windowHandle()->isExposed(); }, 2000);
        // "Send To Tray" keeps the icon's state also where no host shows it.
        EXPECT_EQ(p->CoolTrayIcon1->IconVisible(), c.tray_host || item == p->SendToTray1);
        // Without a host, "Hide Window" leaves the icon off, so the way back is the one the hot
        // keys stand for, not a double-click.
        if (item == p->HideWindow1 && !c.tray_host) {
          p->Show();  // as the end of full screen does
          p->recallform();
        } else {
          vcl::Fire(p->CoolTrayIcon1->OnDblClick, p->CoolTrayIcon1);
        }
        EXPECT_TRUE(p->isVisible());
        EXPECT_EQ(settled(p), start) << item->Caption().toStdString();
        EXPECT_FALSE(p->CoolTrayIcon1->IconVisible());
      } else {
        ASSERT_EQ(Dialogs().Asked().size(), 1u);
        EXPECT_EQ(Dialogs().Asked()[0].text,
                  "The window is not hidden: no tray icon and no hot key could bring it back.");
        // Cleared so that the second item, too, finds exactly one message.
        Dialogs().Clear();
      }
    }
  }
  // These settings outlive the Player, so they are put back for the tests that follow.
  ClearHeldElsewhereForTest();
  SetTestTrayHost(false);
}

TEST(WindowModes, LeavingTheSmallWindowReturnsToFmMode) {
  ResetTvDevices();
  {
    // The station is written before the Player is made, and the list's count of one at the end
    // rests on it.
    registry::TRegistry reg;
    reg.OpenKey(settings::kFmStationsKey, true);
    reg.WriteInteger("statii", 0);
    reg.WriteString("0", "101.70 - Two");
  }
  Player p;
  p->show();
  ASSERT_TRUE(ChooseCard(p));
  p.Press(p->SpeedButton10);
  ASSERT_TRUE(p->InFmMode());
  p.Key(Qt::Key_J);
  ASSERT_TRUE(p->InSmallWindow());
  p.Key(Qt::Key_J);
  EXPECT_FALSE(p->InSmallWindow());
  EXPECT_TRUE(p->InFmMode());
  EXPECT_TRUE(p.Panel(0).startsWith("FM:")) << p.Panel(0).toStdString();
  EXPECT_EQ(p->ListBox2->Count(), 1);
  EXPECT_EQ(p->FilterGraph1->State(), GraphState::Running);
}
