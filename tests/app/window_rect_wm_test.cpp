// The main window's rectangle across runs: what the exit stores is what the
// next start shows, under a real window manager, and a stored rectangle that
// is off every screen or too small is brought back before use.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>

#include "app/settings_table.h"
#include "platform/registry/store.h"
#include "platform/registry/tregistry.h"
#include "support/desktop.h"
#include "support/media.h"
#include "support/player.h"

using namespace testsupport;
using registry::TRegistry;
namespace desktop = testsupport::desktop;

namespace {

const QString kKey = QString("\\") + settings::kSettingsKey;

int stored(const QString& name) {
  registry::ResetRegistryStore();
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(kKey) || !reg.ValueExists(name)) return -1;
  return reg.ReadInteger(name);
}

void store(const QString& name, int value) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  reg.WriteInteger(name, value);
  registry::FlushRegistry();
}

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(10000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The program's main window once the window manager has framed it and it
// has kept still; 0 when no window showed.
desktop::WindowId settled_window(qint64 pid) {
  QString id;
  WaitUntil(
      [&] {
        id = run("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(pid),
                             "--name", "^ZOL Player$"})
                 .section('\n', 0, 0);
        return !id.isEmpty();
      },
      // A bound, not a timing: start-up on a loaded machine can take long.
      60000);
  if (id.isEmpty()) return 0;
  const desktop::WindowId window = id.toULong();
  desktop::WaitSettled(window, 10000);
  return window;
}

struct Rect {
  int left, top, width, height;
  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << r.width << "x" << r.height << " at " << r.left << "," << r.top;
}

Rect rect_of(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// One run of the real program, ended by SIGTERM as a session end does; the
// main window's outer rectangle as the screen showed it.
Rect start_and_terminate(const QString& program) {
  QProcess player;
  player.setProcessChannelMode(QProcess::ForwardedChannels);
  player.start(program, {});
  EXPECT_TRUE(player.waitForStarted(10000));
  const desktop::WindowId window = settled_window(player.processId());
  EXPECT_TRUE(window)
      << "the main window never showed; the program's windows: "
      << run("sh", {"-c", "for w in $(xdotool search --pid " + QString::number(player.processId()) +
                              "); do xprop -id $w WM_NAME _NET_WM_PID; xwininfo -id $w | grep "
                              "State; done"})
             .replace('\n', ' ')
             .toStdString();
  const Rect shown = rect_of(desktop::OuterRect(window));
  ::kill(static_cast<pid_t>(player.processId()), SIGTERM);
  EXPECT_TRUE(player.waitForFinished(20000));
  EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
  return shown;
}

Rect stored_rect() {
  return {stored("VALUE70"), stored("VALUE69"), stored("VALUE71"), stored("VALUE72")};
}

}  // namespace

TEST(WindowRect, RememberedWindowKeepsItsRectangleOverRestartsInEveryMode) {
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") GTEST_SKIP() << "needs the X display of the suite";
  const QString program = ExeDir() + "zolplayer";
  QFile::remove(program);
  ASSERT_TRUE(QFile::copy(ZOL_PLAYER_BINARY, program));

  start_and_terminate(program);  // saves a complete settings key
  const Rect first = stored_rect();
  EXPECT_EQ(first.width, 647) << "the designed file-mode size, frame included";
  EXPECT_EQ(first.height, 560);
  store("VALUE68", 1);  // "Remember Window Position"

  const struct {
    const char* name;
    int compact;  // "Compact Mode"
  } modes[] = {{"file layout", 0}, {"compact mode", 1}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.name);
    store("VALUE31", m.compact);
    start_and_terminate(program);
    const Rect left = stored_rect();
    for (int i = 0; i < 3; ++i) {
      const Rect shown = start_and_terminate(program);
      EXPECT_EQ(shown, left) << "run " << i + 1 << " shows another rectangle";
      EXPECT_EQ(stored_rect(), left) << "run " << i + 1 << " stores another rectangle";
    }
  }
}

TEST(WindowRect, StoredRectangleOffTheScreenOrTooSmallIsBroughtBack) {
  const struct {
    const char* name;
    int left, top, width, height;
  } cases[] = {
      {"far right and below", 2147483647, 2147483647, 647, 560},
      {"far left and above", -2147483647, -2147483647, 647, 560},
      {"no size", 100, 100, 0, 0},
      {"no width", 100, 100, -1, 560},
      {"no height", 100, 100, 647, -1},
      {"too small", 100, 100, 64, 48},
      {"negative size", 100, 100, -5, -2147483647},
      {"larger than the screen", 0, 0, 2147483647, 2147483647},
  };
  for (const auto& c : cases) {
    registry::ResetRegistryStore();
    {
      Player first;
      first->Exit1Click(nullptr);  // a complete settings key
    }
    store("VALUE68", 1);
    store("VALUE69", c.top);
    store("VALUE70", c.left);
    store("VALUE71", c.width);
    store("VALUE72", c.height);
    registry::ResetRegistryStore();
    Player player;
    const QRect area = player->AvailableArea(player->geometry().center());
    const QRect outer(player->Left(), player->Top(), player->Width(), player->Height());
    EXPECT_TRUE(area.contains(outer)) << c.name << ": " << outer.x() << "," << outer.y();
    if (c.width < 320 || c.height < 240)
      EXPECT_EQ(outer.size(), QSize(647, 560)) << c.name << ": the layout's instead";
    else
      EXPECT_GE(outer.width(), 320) << c.name;
    player->Exit1Click(nullptr);
    EXPECT_TRUE(area.contains(
        QRect(stored("VALUE70"), stored("VALUE69"), stored("VALUE71"), stored("VALUE72"))))
        << c.name << ": the exit stores the usable rectangle";
  }
}
