// Global hot keys grabbed on a display of their own (no other program's
// grabs meet the player's there): presses sent with XTest reach the player
// wherever the focus is, also with NumLock or CapsLock on; a combination
// another program holds is refused and logged while the others work; the
// grabs go at exit; without an X display hot keys are off and say so.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include "platform/backends.h"
#include "support/media.h"
#include "support/player.h"

// After Qt: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace testsupport;

namespace {

constexpr const char* kInner = "ZOL_HOTKEYS_INNER";

// Runs one case of this program's own-display suite in a new process.
int run_inner(const QString& test, bool own_display) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kInner, "1");
  if (!own_display) env.insert("QT_QPA_PLATFORM", "offscreen");
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  const QString self = QCoreApplication::applicationFilePath();
  const QString filter = "--gtest_filter=HotKeysOnOwnDisplay." + test;
  if (own_display)
    p.start("xvfb-run", {"-a", "-s", "-screen 0 1024x768x24 -nolisten tcp", self, filter});
  else
    p.start(self, {filter});
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool inner() { return qgetenv(kInner) == "1"; }

void xdotool(const QStringList& args) {
  QProcess p;
  p.start("xdotool", args);
  ASSERT_TRUE(p.waitForFinished(10000)) << args.join(' ').toStdString();
}

int opened(const Player&) {
  int n = 0;
  for (const auto& r : Dialogs().Asked()) n += r.kind == vcl::DialogKind::OpenFile;
  return n;
}

int grab_error = 0;
int record_error(Display*, XErrorEvent* e) {
  grab_error = e->error_code;
  return 0;
}

// Another program's grab of a combination; false when the display refuses it.
bool grab_elsewhere(Display* d, KeySym key, unsigned modifiers) {
  grab_error = 0;
  XErrorHandler old = XSetErrorHandler(record_error);
  XGrabKey(d, XKeysymToKeycode(d, key), modifiers, DefaultRootWindow(d), False, GrabModeAsync,
           GrabModeAsync);
  XSync(d, False);
  XSetErrorHandler(old);
  return grab_error == 0;
}

}  // namespace

TEST(HotKeys, GrabbedOnTheDisplayAndPressedFromAnywhere) {
  if (inner()) GTEST_SKIP();
  EXPECT_EQ(run_inner("Grabs", true), 0);
}

TEST(HotKeys, OffWithoutAnXDisplayAndTheKeysStillWork) {
  if (inner()) GTEST_SKIP();
  EXPECT_EQ(run_inner("NoDisplay", false), 0);
}

TEST(HotKeysOnOwnDisplay, Grabs) {
  if (!inner()) GTEST_SKIP() << "runs on a display of its own";
  platform::Select(platform::Slot::KeyGrabs, platform::Choice::Real);
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(grab_elsewhere(other, XK_F5, ControlMask));
  {
    Player p;
    EXPECT_EQ(p->HotKeyId[2], 0) << "Ctrl+F5 is the other program's";
    EXPECT_TRUE(
        p.Log().contains("hot key Ctrl+F5 not registered: Ctrl+F5 is held by another program"));
    for (int control : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 21})
      EXPECT_NE(p->HotKeyId[control], 0) << "HotKey" << control;
    EXPECT_EQ(p->HotKeyId[15], 0) << "Esc only in full screen";

    // No window of the player has the focus: the keys reach it all the same.
    xdotool({"key", "ctrl+F1"});
    EXPECT_TRUE(p.WaitFor([&] { return opened(p) == 1; }, 5000));
    const struct {
      const char* lock;
      bool muted;
    } presses[] = {{nullptr, true}, {"Num_Lock", false}, {"Caps_Lock", true}};
    for (const auto& press : presses) {
      SCOPED_TRACE(press.lock ? press.lock : "no lock");
      if (press.lock) xdotool({"key", press.lock});
      xdotool({"key", "ctrl+backslash"});
      EXPECT_TRUE(p.WaitFor([&] { return p->SoundMuted == press.muted; }, 5000));
      if (press.lock) xdotool({"key", press.lock});
    }
    xdotool({"key", "ctrl+F5"});        // the other program's
    xdotool({"key", "shift+ctrl+F1"});  // no hot key
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(opened(p), 1);

    // Registered again, a combination is released first and still fires once.
    p->RegisterEscape(true);
    const int escape = p->HotKeyId[15];
    EXPECT_NE(escape, 0);
    EXPECT_FALSE(grab_elsewhere(other, XK_Escape, 0));
    p->RegisterEscape(false);
    EXPECT_TRUE(grab_elsewhere(other, XK_Escape, 0)) << "Esc is free outside full screen";
    p->Exit1Click(nullptr);
  }
  EXPECT_TRUE(grab_elsewhere(other, XK_F1, ControlMask)) << "the grabs go with the player";
  XCloseDisplay(other);
}

TEST(HotKeysOnOwnDisplay, NoDisplay) {
  if (!inner()) GTEST_SKIP() << "runs without an X display";
  platform::Select(platform::Slot::KeyGrabs, platform::Choice::Real);
  Player p;
  EXPECT_TRUE(p.Log().contains("global hot keys are off: no X11 display"));
  for (int id : p->HotKeyId) EXPECT_EQ(id, 0);
  p->show();
  p.Key(Qt::Key_M);
  EXPECT_TRUE(p->CompactMode1->Checked()) << "the window's own keys work";
}
