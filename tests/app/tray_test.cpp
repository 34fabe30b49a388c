// The tray icon under a real tray host and the pointer moving the window,
// each on a display of its own with openbox (and trayer) started for it
// (bounded waits, so a missing one fails clearly): "Send To Tray", "Hide
// Window" and the small window show the icon, a double-click on it brings
// the window back where it was, its menu is the video's pop-up menu; the
// title-less small window is dragged by its video.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSystemTrayIcon>
#include <QWindow>

#include "platform/backends.h"
#include "platform/dshow/filtergraph.h"
#include "platform/vcl/wm_frame.h"
#include "platform/win/tray_icon.h"
#include "support/media.h"
#include "support/player.h"

using namespace testsupport;

static std::ostream& operator<<(std::ostream& os, const QRect& r) {
  return os << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
}

namespace {

constexpr const char* kInner = "ZOL_TRAY_INNER";

bool inner() { return qgetenv(kInner) == "1"; }

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(10000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// A program the test starts and ends.
struct Helper {
  QProcess process;
  Helper(const QString& program, const QStringList& args) {
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, args);
  }
  ~Helper() {
    process.terminate();
    if (!process.waitForFinished(3000)) process.kill();
    process.waitForFinished(3000);
  }
};

QRect settled(Player& p) {
  QRect last;
  int same = 0;
  for (int i = 0; i < 200 && same < 8; ++i) {
    WaitUntil([] { return false; }, 25);
    const QRect now = p->Outer();
    same = now == last && vcl::WmFrame(p.Main()) && p->windowHandle()->isExposed() ? same + 1 : 0;
    last = now;
  }
  return last;
}

// Where the host shows the icon once it has stopped moving it; empty when
// it shows none.
QRect shown_icon(win::TCoolTrayIcon* icon) {
  QRect last;
  int same = 0;
  for (int i = 0; i < 200 && same < 8; ++i) {
    WaitUntil([] { return false; }, 25);
    const QRect now = icon->Geometry();
    same = now == last && !now.isEmpty() ? same + 1 : 0;
    last = now;
  }
  return same >= 8 ? last : QRect();
}

void double_click(const QRect& at) {
  const QPoint c = at.center();
  run("xdotool", {"mousemove", QString::number(c.x()), QString::number(c.y()), "click", "--repeat",
                  "2", "--delay", "80", "1"});
}

// Runs one case of the own-display suite in a new process on a new display.
int run_inner(const QString& test) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kInner, "1");
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start("xvfb-run",
          {"-a", "-s", "-screen 0 1280x1024x24 -nolisten tcp",
           QCoreApplication::applicationFilePath(), "--gtest_filter=TrayOnOwnDisplay." + test});
  if (!p.waitForFinished(150000)) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool start_window_manager() {
  return WaitUntil(
      [] {
        return run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
      },
      10000);
}

}  // namespace

TEST(Tray, SendToTrayHideWindowAndTheSmallWindowUnderATrayHost) {
  if (inner()) GTEST_SKIP();
  EXPECT_EQ(run_inner("IconAndWayBack"), 0);
}

TEST(Tray, TheSmallWindowIsDraggedByItsVideo) {
  if (inner()) GTEST_SKIP();
  EXPECT_EQ(run_inner("Drag"), 0);
}

TEST(TrayOnOwnDisplay, IconAndWayBack) {
  if (!inner()) GTEST_SKIP() << "runs on a display of its own";
  Helper wm("openbox", {"--sm-disable"});
  ASSERT_TRUE(start_window_manager()) << "openbox did not start";
  Helper tray("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                         "120", "--height", "24"});
  ASSERT_TRUE(WaitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
      << "the trayer tray host did not start";
  platform::Select(platform::Slot::Tray, platform::Choice::Real);

  Player player;
  player->show();
  const QRect start = settled(player);
  win::TCoolTrayIcon* icon = player->CoolTrayIcon1;
  ASSERT_TRUE(win::TCoolTrayIcon::HostAvailable());

  const struct {
    const char* name;
    vcl::TMenuItem* item;
  } ways[] = {{"Send To Tray", player->SendToTray1}, {"Hide Window", player->HideWindow1}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    player.Select(way.item);
    EXPECT_FALSE(player->isVisible());
    EXPECT_TRUE(icon->IconVisible());
    EXPECT_EQ(icon->Hint(), "ZOL Player 0.60");
    const QRect at = shown_icon(icon);
    ASSERT_FALSE(at.isEmpty()) << "the host shows the icon";
    double_click(at);
    EXPECT_TRUE(player.WaitFor([&] { return player->isVisible(); }, 5000));
    EXPECT_EQ(settled(player), start);
    EXPECT_FALSE(icon->IconVisible());
    EXPECT_TRUE(player->SendToTray1->Visible());
    EXPECT_FALSE(player->ShowMainWindow1->Visible());
  }

  // The small window has the icon instead of a taskbar entry; its menu is
  // the pop-up menu, with the way back.
  player.Key(Qt::Key_J);
  const QPoint c = shown_icon(icon).center();
  run("xdotool", {"mousemove", QString::number(c.x()), QString::number(c.y()), "click", "3"});
  QMenu* menu = player->PopupMenu1->Items()->SubMenu();
  EXPECT_TRUE(player.WaitFor([&] { return menu->isVisible(); }, 5000));
  menu->hide();
  EXPECT_TRUE(player->restore1->Visible());
  player->restore1Click(nullptr);
  EXPECT_FALSE(icon->IconVisible());
  EXPECT_EQ(settled(player), start);
}

TEST(TrayOnOwnDisplay, Drag) {
  if (!inner()) GTEST_SKIP() << "runs on a display of its own";
  Helper wm("openbox", {"--sm-disable"});
  ASSERT_TRUE(start_window_manager()) << "openbox did not start";
  Player player;
  player->show();
  player.OpenFiles({TempClip("clip.avi", 8, true, false)});
  ASSERT_TRUE(player.WaitPlaying());
  player.Key(Qt::Key_J);
  const QRect small = settled(player);
  ASSERT_TRUE(player->InSmallWindow());
  const QPoint from = small.center();
  run("xdotool", {"mousemove", QString::number(from.x()), QString::number(from.y())});
  run("xdotool", {"mousedown", "1"});
  WaitUntil([] { return false; }, 200);
  for (int step = 1; step <= 10; ++step) {
    run("xdotool", {"mousemove", QString::number(from.x() + 15 * step),
                    QString::number(from.y() + 10 * step)});
    WaitUntil([] { return false; }, 30);
  }
  run("xdotool", {"mouseup", "1"});
  const QRect moved = settled(player);
  EXPECT_EQ(moved.size(), small.size());
  EXPECT_EQ(moved.topLeft(), small.topLeft() + QPoint(150, 100)) << moved << " from " << small;
  EXPECT_EQ(player->FilterGraph1->State(), dshow::GraphState::Running);
}
