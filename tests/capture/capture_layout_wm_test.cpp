// TV and FM started while the tray icon shows (the small window, desktop
// playback, the tray) keep the window as it is on the screen: no channel
// panel inside the small window, no wider window. The hot keys, the
// buttons and "Remember Mode" at start all take that way.
#include <gtest/gtest.h>

#include "app/main_form.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "platform/win/hotkeys.h"
#include "platform/win/tray_icon.h"
#include "platform/win/virtual_keys.h"
#include "support/desktop.h"
#include "support/media.h"
#include "support/player.h"
#include "support/tv.h"

using namespace testsupport;
namespace dt = testsupport::desktop;
using dshow::GraphState;

static std::ostream& operator<<(std::ostream& os, const QRect& r) {
  return os << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
}

namespace {

constexpr int kTvKey = win::scCtrl + win::VK_F1 + 4;       // Ctrl+F5
constexpr int kFmKey = win::scCtrl + win::VK_F1 + 5;       // Ctrl+F6
constexpr int kDesktopKey = win::scCtrl + win::VK_F1 + 7;  // Ctrl+F8

QRect outer(Player& p) {
  EXPECT_TRUE(dt::WaitSettled(dt::IdOf(p.Main())));
  return dt::OuterRect(dt::IdOf(p.Main()));
}

void start_file(Player& p) {
  p->show();
  p->SetBounds(400, 300, 647, 560);
  p.OpenFiles({TempClip("clip.avi", 30, true, false)});
  ASSERT_TRUE(p.WaitPlaying());
  ASSERT_TRUE(ChooseCard(p));
  ASSERT_TRUE(dt::WaitSettled(dt::IdOf(p.Main())));
}

// The channel list is nowhere on the screen.
bool no_channel_panel(Player& p) {
  return !p->Panel5->isVisible() && p->ChannelPanelState == "notshowing";
}

TEST(CaptureLayout, TvAndFmFromTheSmallWindowKeepIt) {
  if (!dt::Available()) GTEST_SKIP() << "needs an X display";
  ResetTvDevices();
  Player p;
  start_file(p);
  const QRect full = outer(p);
  p.Key(Qt::Key_J);
  ASSERT_TRUE(p->InSmallWindow());
  const QRect small = outer(p);

  const struct {
    const char* name;
    int key;
    bool fm;
  } starts[] = {{"TV by its hot key", kTvKey, false}, {"FM by its hot key", kFmKey, true}};
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    p->HotKeyManager1->Pressed(start.key);
    EXPECT_TRUE(p.WaitFor([&] { return p->FilterGraph1->State() == GraphState::Running; }));
    EXPECT_EQ(p->InFmMode(), start.fm);
    EXPECT_TRUE(p->InSmallWindow());
    EXPECT_EQ(outer(p), small);
    EXPECT_TRUE(no_channel_panel(p));
  }

  // TV again, then back to the full window: now the capture layout, the
  // window wider by the channel panel.
  p->HotKeyManager1->Pressed(kTvKey);
  ASSERT_TRUE(p.WaitFor([&] { return p->FilterGraph1->State() == GraphState::Running; }));
  p.Key(Qt::Key_J);
  ASSERT_FALSE(p->InSmallWindow());
  EXPECT_TRUE(p.WaitFor([&] { return p->Panel5->isVisible(); }));
  EXPECT_EQ(outer(p).width(), full.width() + 145);
  EXPECT_EQ(p->FilterGraph1->Mode(), dshow::gmCapture);
  EXPECT_FALSE(p->InFmMode());
}

TEST(CaptureLayout, TvDuringDesktopPlaybackAndAtStartInTheSmallWindow) {
  if (!dt::Available()) GTEST_SKIP() << "needs an X display";
  ResetTvDevices();
  QRect small;
  {
    Player p;
    start_file(p);
    const int width = p->Width();
    p->HotKeyManager1->Pressed(kDesktopKey);
    ASSERT_TRUE(p->DSVideoWindowEx1->DesktopPlayback());
    ASSERT_TRUE(p->CoolTrayIcon1->IconVisible());
    p->HotKeyManager1->Pressed(kTvKey);
    EXPECT_TRUE(p.WaitFor([&] { return p->FilterGraph1->State() == GraphState::Running; }));
    EXPECT_EQ(p->Width(), width);
    EXPECT_TRUE(no_channel_panel(p));
    p->HotKeyManager1->Pressed(kDesktopKey);
    ASSERT_FALSE(p->DSVideoWindowEx1->DesktopPlayback());

    // Remembered at exit: TV mode in the small window.
    p.Select(p->RetineModul1);
    ASSERT_TRUE(p->RetineModul1->Checked());
    p->HotKeyManager1->Pressed(kTvKey);
    ASSERT_TRUE(p.WaitFor([&] { return p->FilterGraph1->State() == GraphState::Running; }));
    p.Key(Qt::Key_J);
    ASSERT_TRUE(p->InSmallWindow());
    small = outer(p);
    p->Exit1Click(nullptr);
  }
  Player again;
  ASSERT_TRUE(again->InSmallWindow());
  EXPECT_TRUE(again.WaitFor([&] { return again->FilterGraph1->State() == GraphState::Running; }));
  EXPECT_EQ(again->FilterGraph1->Mode(), dshow::gmCapture);
  const QRect now = outer(again);
  EXPECT_EQ(now.topLeft(), small.topLeft());
  EXPECT_EQ(now.width(), small.width());
  EXPECT_TRUE(no_channel_panel(again));
}

}  // namespace
