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
#include "support/media.h"
#include "support/player.h"

using namespace testsupport;
using registry::TRegistry;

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

// The outer rectangle the window manager gives the program's main window,
// once it has stopped changing; empty when no window showed.
QString settled_frame(qint64 pid) {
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
  if (id.isEmpty()) return {};
  QString last;
  int same = 0;
  for (int i = 0; i < 100 && same < 5; ++i) {
    QThread::msleep(100);
    const QString now = run("xdotool", {"getwindowgeometry", id});
    same = now == last ? same + 1 : 0;
    last = now;
  }
  return last;
}

// One run of the real program, ended by SIGTERM as a session end does.
void start_and_terminate(const QString& program) {
  QProcess player;
  player.setProcessChannelMode(QProcess::ForwardedChannels);
  player.start(program, {});
  ASSERT_TRUE(player.waitForStarted(10000));
  ASSERT_FALSE(settled_frame(player.processId()).isEmpty())
      << "the main window never showed; the program's windows: "
      << run("sh", {"-c", "for w in $(xdotool search --pid " + QString::number(player.processId()) +
                              "); do xprop -id $w WM_NAME _NET_WM_PID; xwininfo -id $w | grep "
                              "State; done"})
             .replace('\n', ' ')
             .toStdString();
  ::kill(static_cast<pid_t>(player.processId()), SIGTERM);
  ASSERT_TRUE(player.waitForFinished(20000));
  EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
}

struct Rect {
  int left, top, width, height;
  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << r.width << "x" << r.height << " at " << r.left << "," << r.top;
}

Rect stored_rect() {
  return {stored("VALUE70"), stored("VALUE69"), stored("VALUE71"), stored("VALUE72")};
}

}  // namespace

TEST(WindowRect, RememberedWindowKeepsItsRectangleOverRestarts) {
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") GTEST_SKIP() << "needs the X display of the suite";
  const QString program = ExeDir() + "zolplayer";
  QFile::remove(program);
  ASSERT_TRUE(QFile::copy(ZOL_PLAYER_BINARY, program));

  start_and_terminate(program);  // saves a complete settings key
  const Rect first = stored_rect();
  EXPECT_EQ(first.width, 647) << "the designed file-mode size, frame included";
  EXPECT_EQ(first.height, 560);
  store("VALUE68", 1);  // "Remember Window Position"

  std::vector<Rect> runs;
  for (int i = 0; i < 3; ++i) {
    start_and_terminate(program);
    runs.push_back(stored_rect());
  }
  for (const Rect& r : runs) EXPECT_EQ(r, first);
}

TEST(WindowRect, StoredRectangleOffTheScreenOrTooSmallIsBroughtBack) {
  const struct {
    const char* name;
    int left, top, width, height;
  } cases[] = {
      {"far right and below", 2147483647, 2147483647, 647, 560},
      {"far left and above", -2147483647, -2147483647, 647, 560},
      {"no size", 100, 100, 0, 0},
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
    EXPECT_GE(outer.width(), 320) << c.name;
    EXPECT_GE(outer.height(), 240) << c.name;
    player->Exit1Click(nullptr);
    EXPECT_TRUE(area.contains(
        QRect(stored("VALUE70"), stored("VALUE69"), stored("VALUE71"), stored("VALUE72"))))
        << c.name << ": the exit stores the usable rectangle";
  }
}
