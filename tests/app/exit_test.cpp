// The one exit path: what it saves by mode and window, the tuner overrides
// it removes, dev.txt, the auto-resume save, and every way of reaching it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <csignal>

#include "app/about_box.h"
#include "app/exe_files.h"
#include "app/minireg.h"
#include "app/program.h"
#include "app/settings_session_end.h"
#include "app/settings_table.h"
#include "platform/dshow/filtergraph.h"
#include "platform/registry/store.h"
#include "platform/registry/tregistry.h"
#include "platform/vcl/application.h"
#include "support/media.h"
#include "support/player.h"
#include "support/registry.h"

using namespace testsupport;
using namespace registry;

namespace {

// Each test builds a Player, sets up one situation, leaves through Exit1Click, a menu choice, a
// close or a signal, and then inspects what the exit left behind: registry values, dev.txt, the
// log, the dialogs and the window. The end of the process goes to a hook, so control returns to
// the test after an exit and the same Player can be examined or even exited again. Tests about
// what is remembered then build a second Player, which reads what the first one wrote. The fixture
// clears the registry, dev.txt and the recorded dialogs beforehand, because these outlive a
// Player.
const QString kKey = QString("\\") + settings::kSettingsKey;
const QString kTuner = settings::kTunerOverrides;

QString dev_txt() { return ExeDir() + kDebugLogFile; }

// A value of the settings key; null when it is not there.
QVariant stored(const QString& name) {
  // The QVariant keeps a missing value apart from a stored 0, which the PIN4 check relies on. Only
  // integers are read here; the resume names and positions are strings and go through
  // FetchRegString.
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(kKey) || !reg.ValueExists(name)) return {};
  return reg.ReadInteger(name);
}

// Whether an exit saved the settings key (its version value is there).
bool saved() {
  TRegistry reg;
  return reg.OpenKeyReadOnly(kKey) && reg.ValueExists("VALUE0");
}

// Creates the key if needed. The ASSERT returns from this helper only, so a failure is recorded
// but the calling test goes on.
void store(const QString& name, int value) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  reg.WriteInteger(name, value);
}

class ExitTest : public ::testing::Test {
 protected:
  // Some tests put a folder where dev.txt should be, and QFile::remove does not delete a folder.
  // Both removals are therefore needed to start without either kind.
  void SetUp() override {
    FreshRegistry();
    QFile::remove(dev_txt());
    QDir(dev_txt()).removeRecursively();
    Dialogs().Clear();
  }
  // The refused-keys test never lifts its refusals itself; left in place they would stop later
  // tests from writing the registry.
  void TearDown() override { ClearWriteRefusals(); }

  // Replaces the player's own no-op hook: counts the ends of the process.
  void count_ends() {
    // Call this after the Player is built, since the Player installs its own hook and would
    // replace this one. The lambda holds the fixture's address, and a normal exit must pass code
    // 0.
    SetEndProcessHook([this](int code) {
      ++ends;
      EXPECT_EQ(code, 0);
    });
  }

  // A run that saves the defaults, so the next start finds a complete key.
  void first_run() {
    // The Player is destroyed on return, so a test can change single values with store() before it
    // starts the next one.
    Player player;
    player->Exit1Click(nullptr);
  }

  // Counts over the whole test, not per Player; a test that loops over several players sets it
  // back to 0.
  int ends = 0;
};

}  // namespace

TEST_F(ExitTest, StepsInOrderThenTheProcessEnds) {
  Player player;
  count_ends();
  // The log already holds the start-up lines, so only what follows this index belongs to the exit.
  const int before = player.Log().size();
  player->Exit1Click(nullptr);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(player->Caption(), "ZOL Player is closing ...");
  const QStringList tail = player.Log().mid(before);
  const QStringList expected{"ZOL Player is shutting down...",
                             "all settings saved succesfully",
                             "releasing used memory by ZOL Player",
                             "thank you for debugging help",
                             QString("please send dev.txt to ") + settings::kSupportAddress,
                             "session terminated, over and out!",
                             "-----------------------------------------------",
                             " "};
  EXPECT_EQ(tail, expected);
  // The expected log above is built from the same constant and would follow a change of it; this
  // line pins the text itself.
  EXPECT_EQ(QString(settings::kSupportAddress), "support@brindlewave.example");
  EXPECT_FALSE(player->FilterGraph1->Active());
  EXPECT_FALSE(QFile::exists(dev_txt())) << "only in debugging mode";
  EXPECT_TRUE(ErrorsShown().empty());
}

// One row of the exit rules: the state before the exit and the four values expected after it. In
// the expected columns, -1 is a value really stored, not a mark for "missing".
struct ModeCase {
  const char* name;
  bool settings_loaded;  // the start found VALUE27 = 5, VALUE271 = 6, VALUE29 = 2
  dshow::TGraphMode mode;
  bool fm;       // status panel 0 starts with "FM:" and the tuning bar shows
  int selected;  // channel list line, -1 none
  int value27, value271, value29, value63;
};

// GoogleTest finds this by the parameter's type and prints the case name in failures instead of
// the struct's raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

// Adds the parameter to ExitTest, so the table cases get the same clean start and helpers as the
// plain tests.
class ExitModeTest : public ExitTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ExitModeTest, ChannelStationAndModeRules) {
  const ModeCase& c = GetParam();
  // The order matters: the first run writes a complete key, the three stores then replace values
  // in it, and only afterwards does the tested Player start and read them.
  if (c.settings_loaded) {
    first_run();
    store("VALUE27", 5);
    store("VALUE271", 6);
    store("VALUE29", 2);
  }
  Player player;
  ASSERT_EQ(player->SettingsNotLoaded, !c.settings_loaded);
  player->FilterGraph1->SetMode(c.mode);
  // FM and TV cases both use gmCapture; the panel text and the visible tuning bar are all that
  // sets them apart here.
  if (c.fm) {
    player->StatusBar1->Panels(0).SetText("FM: 101.10 MHz");
    player->TrackBar2->SetVisible(true);
  }
  for (const char* line : {"one", "two", "three"}) player->ListBox2->Items().Add(line);
  // The lines must be there before one is selected. The index counts from 0, so 2 selects "three"
  // and is the station expected in VALUE271 for FmStation2.
  player->ListBox2->SetItemIndex(c.selected);
  count_ends();
  player->Exit1Click(nullptr);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(stored("VALUE27"), c.value27);
  EXPECT_EQ(stored("VALUE271"), c.value271);
  EXPECT_EQ(stored("VALUE29"), c.value29);
  EXPECT_EQ(stored("VALUE63"), c.value63);
  EXPECT_FALSE(player->FilterGraph1->Active());
}

INSTANTIATE_TEST_SUITE_P(
    Exit, ExitModeTest,
    ::testing::Values(
        ModeCase{"FileFirstRun", false, dshow::gmNormal, false, -1, 0, 0, 1, -1},
        ModeCase{"File", true, dshow::gmNormal, false, 1, 5, 6, 1, -1},
        ModeCase{"FmStation2", true, dshow::gmCapture, true, 2, 5, 2, 3, 2},
        ModeCase{"FmStation2NotLoaded", false, dshow::gmCapture, true, 2, -1, 2, 3, 2},
        ModeCase{"FmNothingSelected", true, dshow::gmCapture, true, -1, 5, -1, 3, -1},
        ModeCase{"TvNothingSelected", true, dshow::gmCapture, false, -1, 5, 6, 2, -1},
        ModeCase{"TvChannel1NotLoaded", false, dshow::gmCapture, false, 1, 1, -1, 2, -1},
        ModeCase{"DvdKeepsTheStoredMode", true, dshow::gmDVD, false, -1, 5, 6, 2, -1},
        ModeCase{"DvdFirstRun", false, dshow::gmDVD, false, -1, 0, 0, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever the mode at exit, the next start finds every value it reads.
TEST_F(ExitTest, ARunEndedInDvdModeStartsCleanlyNextTime) {
  {
    Player player;
    player->FilterGraph1->SetMode(dshow::gmDVD);
    player->Exit1Click(nullptr);
  }
  // Drops whatever the first run showed, so the check below sees only the second start's errors.
  Dialogs().Clear();
  Player player;
  // The streamed message is evaluated only when the check fails, that is, when there is a first
  // error to index.
  EXPECT_TRUE(ErrorsShown().empty()) << ErrorsShown()[0].text.toStdString();
  EXPECT_FALSE(player->SettingsNotLoaded);
  EXPECT_EQ(player.Log().last(), "initialization complete, standing by");
}

TEST_F(ExitTest, SmallWindowIsStoredAndItsNextStartSkipsTheWindowRectangle) {
  {
    Player player;
    player->StatusBar1->SetVisible(false);  // what the small window does
    player->SetBounds(50, 60, 400, 300);
    // The expected numbers are read back from the window rather than taken from the request, so
    // the test holds even if the layout or desktop adjusts the size or position.
    const int left = player->Left(), top = player->Top();
    const int width = player->Width(), height = player->Height();
    player->Exit1Click(nullptr);
    EXPECT_EQ(player->SmallWindowWidth, width);
    // With its title still on, the window is as tall as its rectangle says.
    EXPECT_EQ(player->SmallWindowHeight, height);
    EXPECT_EQ(stored("VALUE67"), 1);
    EXPECT_EQ(stored("VALUE23"), width);
    EXPECT_EQ(stored("VALUE24"), height);
    EXPECT_EQ(stored("VALUE25"), top);
    EXPECT_EQ(stored("VALUE26"), left);
    EXPECT_EQ(stored("VALUE69"), top);
    EXPECT_EQ(stored("VALUE70"), left);
    EXPECT_EQ(stored("VALUE71"), width);
    EXPECT_EQ(stored("VALUE72"), height);
    // A stored width of 0 would make the later check for SavedWindowWidth 0 pass without proving
    // that VALUE71 was skipped.
    ASSERT_NE(width, 0);
  }
  ResetRegistryStore();
  Player again;
  EXPECT_TRUE(again->SmallWindowAtExit);
  EXPECT_EQ(again->SavedWindowWidth, 0) << "VALUE71 is not read after a small-window exit";
  EXPECT_EQ(again->SavedWindowHeight, 0);
  EXPECT_EQ(again->SmallWindowHeight, stored("VALUE24").toInt());
}

TEST_F(ExitTest, NormalWindowIsStoredAndRead) {
  {
    Player player;
    player->SetBounds(70, 80, 700, 500);  // wider than the layout's least width
    // The move may take effect only after events have been processed; exiting sooner could store
    // the old position.
    ASSERT_TRUE(player.WaitFor([&] { return player->Left() == 70 && player->Top() == 80; }));
    player->Exit1Click(nullptr);
    EXPECT_EQ(stored("VALUE67"), 0);
    EXPECT_EQ(stored("VALUE23"), 384) << "the small window keeps its rectangle";
    // Top, left, width, height of the window as it was.
    EXPECT_EQ(stored("VALUE69"), 80);
    EXPECT_EQ(stored("VALUE70"), 70);
    EXPECT_EQ(stored("VALUE71"), 700);
    EXPECT_EQ(stored("VALUE72"), 500);
  }
  ResetRegistryStore();
  Player again;
  EXPECT_FALSE(again->SmallWindowAtExit);
  EXPECT_EQ(again->SavedWindowTop, 80);
  EXPECT_EQ(again->SavedWindowLeft, 70);
  EXPECT_EQ(again->SavedWindowWidth, 700);
  EXPECT_EQ(again->SavedWindowHeight, 500);
}

TEST_F(ExitTest, CrossbarRoutesWrittenUpToTheirCount) {
  {
    Player player;
    // Three routes are in use, so indexes 0 to 2 go to PIN1 to PIN3. The 9 at index 3 lies past
    // the count and must not be written, while index 10 has a value of its own, VALUE35, whatever
    // the count.
    player->CrossbarPinCount = 3;
    player->CrossbarPins[0] = 4;
    player->CrossbarPins[1] = 0;
    player->CrossbarPins[2] = 2;
    player->CrossbarPins[3] = 9;
    player->CrossbarPins[10] = 5;
    player->Exit1Click(nullptr);
  }
  EXPECT_EQ(stored("VALUE34"), 3);
  EXPECT_EQ(stored("PIN1"), 4);
  EXPECT_EQ(stored("PIN2"), 0);
  EXPECT_EQ(stored("PIN3"), 2);
  EXPECT_FALSE(stored("PIN4").isValid());
  EXPECT_EQ(stored("VALUE35"), 5);
  ResetRegistryStore();
  Player again;
  EXPECT_EQ(again->CrossbarPinCount, 3);
  EXPECT_EQ(again->CrossbarPins[0], 4);
  EXPECT_EQ(again->CrossbarPins[2], 2);
  // 0 rather than 9 shows that the unused route did not survive the restart.
  EXPECT_EQ(again->CrossbarPins[3], 0);
  EXPECT_EQ(again->CrossbarPins[10], 5);
}

TEST_F(ExitTest, TunerOverridesUpToTheChannelCountAreRemoved) {
  struct Case {
    int channel_count;
    QStringList kept;
  };
  // Removal runs from "0" up to and including the channel count: with 3, the values 0 to 3 go and
  // 4, 5 and 199 stay. Even a count of 0 removes "0".
  for (const Case& c :
       {Case{3, {"4", "5", "199"}}, Case{0, {"1", "2", "3", "4", "5", "199"}}, Case{199, {}}}) {
    // Written anew on each pass, because the exit of the pass before removed some of them.
    for (const char* name : {"0", "1", "2", "3", "4", "5", "199"})
      PutRegDword(HKEY_LOCAL_MACHINE, kTuner + name, 4000);
    Player player;
    player->ChannelCount = c.channel_count;
    player->Exit1Click(nullptr);
    TRegistry reg;
    reg.RootKey = HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kTuner));
    QStringList left = reg.GetValueNames();
    // Both lists are sorted as text, so the comparison does not depend on the order in which the
    // registry returns names.
    left.sort();
    QStringList kept = c.kept;
    kept.sort();
    EXPECT_EQ(left, kept) << "count " << c.channel_count;
  }
}

TEST_F(ExitTest, RefusedKeysSkipTheirStepAndTheExitGoesOn) {
  // Has to be written before the refusals are set, and must still be there at the end to show that
  // the removal step was skipped.
  PutRegDword(HKEY_LOCAL_MACHINE, kTuner + "0", 4000);
  SetWriteRefused(HKEY_CURRENT_USER, "Software\\Brindlewave", true);
  SetWriteRefused(HKEY_LOCAL_MACHINE, "", true);
  Player player;
  count_ends();
  player->Exit1Click(nullptr);
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(ErrorsShown().empty());
  EXPECT_FALSE(player.Log().contains("all settings saved succesfully"));
  EXPECT_FALSE(saved());
  std::vector<uint8_t> data;
  DWORD size = 0;
  EXPECT_TRUE(FetchRegValue(HKEY_LOCAL_MACHINE, kTuner + "0", REG_DWORD, data, size));
}

// The settings folder made read-only, with a folder where the hive's
// replacement is written, so that even root cannot write it.
struct UnwritableSettingsFolder {
  QString dir = RegistryDir();
  QString temp = HiveFilePath(HKEY_CURRENT_USER) + ".tmp";
  // The folder is made first, because a read-only directory takes no new entries.
  UnwritableSettingsFolder() {
    QDir().mkpath(temp);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  }
  ~UnwritableSettingsFolder() { Restore(); }
  // Write permission comes back first, since the blocking folder cannot be deleted without it. The
  // test calls this and the destructor calls it again, so a second call must do no harm; it also
  // covers a test that returns early.
  void Restore() {
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir(temp).removeRecursively();
  }
};

TEST_F(ExitTest, ASettingsFolderThatCannotBeWrittenIsShownAndTheWindowStays) {
  // Leaves a settings file on disk, whose bytes must be unchanged after the failed save.
  first_run();
  const QByteArray before = ReadFile(HiveFilePath(HKEY_CURRENT_USER));
  ResetRegistryStore();
  UnwritableSettingsFolder folder;
  Player player;
  player->SetBounds(90, 90, 610, 510);
  count_ends();
  player->close();
  EXPECT_EQ(ends, 0) << "the process keeps running";
  const auto errors = ErrorsShown();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].text.contains(HiveFilePath(HKEY_CURRENT_USER)))
      << errors[0].text.toStdString();
  EXPECT_TRUE(player->Visible());
  EXPECT_FALSE(player.Log().contains("all settings saved succesfully"));
  EXPECT_EQ(ReadFile(HiveFilePath(HKEY_CURRENT_USER)), before) << "the old settings stay";

  // Once the folder can be written again, the next exit saves.
  folder.Restore();
  player->close();
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(player.Log().contains("all settings saved succesfully"));
  ResetRegistryStore();
  // Read after the store is reset, to check the value the second exit saved.
  EXPECT_EQ(stored("VALUE71"), player->Width());
}

TEST_F(ExitTest, DebuggingModeAppendsTheLogToDevTxt) {
  QByteArray expected;
  // Two runs add to the same expected text, so the comparison fails if the second exit overwrites
  // dev.txt instead of appending. Each log is read after its exit, when the closing lines are in
  // it.
  for (int run = 0; run < 2; ++run) {
    Player player;
    player.Select(player->bug);
    player->Exit1Click(nullptr);
    for (const QString& line : player.Log()) expected += line.toUtf8() + "\r\n";
  }
  {
    Player without_debugging;
    EXPECT_FALSE(without_debugging->bug->Checked()) << "Debugging Mode is not saved";
    without_debugging->Exit1Click(nullptr);
  }
  QFile f(dev_txt());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_EQ(text, expected);
  EXPECT_EQ(text.count("please send dev.txt to support@brindlewave.example\r\n"), 2);
  // Every "\r\n" contains one "\n", so equal counts mean that no line ends in a bare "\n".
  EXPECT_EQ(text.count('\n'), text.count("\r\n"));
}

TEST_F(ExitTest, DevTxtThatCannotBeWrittenEndsTheExitAndTheWindowStays) {
  QDir().mkpath(dev_txt());  // a folder where the file should be
  Player player;
  player.Select(player->bug);
  count_ends();
  player->close();
  EXPECT_EQ(ends, 0) << "the process keeps running";
  const auto errors = ErrorsShown();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].text.contains(dev_txt())) << errors[0].text.toStdString();
  EXPECT_TRUE(player->Visible()) << "a failed exit does not close the window";
  EXPECT_TRUE(saved()) << "the settings were saved before";

  // Mended, the next exit goes all the way.
  QDir(dev_txt()).removeRecursively();
  player.Select(player->Exit1);
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(QFile::exists(dev_txt()));
}

TEST_F(ExitTest, CloseDuringTheExitWaitIsRefusedAndAFailedExitKeepsTheWindow) {
  QDir().mkpath(dev_txt());  // the exit fails at its end
  Player player;
  player.Select(player->bug);
  player->FilterGraph1->SetMode(dshow::gmCapture);  // the exit waits 100 ms after the mute
  // The wait depends on this option; without it the timer below would have no running exit to
  // interrupt.
  ASSERT_TRUE(player->SilentChannelChange1->Checked());
  count_ends();
  // Starts as true, so the check also fails if the timer never fires.
  bool closed = true;
  QTimer::singleShot(20, [&] { closed = player->close(); });
  player.Select(player->Exit1);
  EXPECT_FALSE(closed) << "the running exit finishes the close";
  EXPECT_EQ(ends, 0);
  // The refused close adds no error of its own; the one shown comes from dev.txt.
  EXPECT_EQ(ErrorsShown().size(), 1u);
  EXPECT_TRUE(player->Visible()) << "no process without its window";

  // Mended, the close box leaves through the exit path.
  QDir(dev_txt()).removeRecursively();
  player->close();
  EXPECT_EQ(ends, 1);
}

TEST_F(ExitTest, ASecondExitDuringTheExitWaitIsIgnored) {
  Player player;
  player->FilterGraph1->SetMode(dshow::gmCapture);  // the exit waits 100 ms after the mute
  ASSERT_TRUE(player->SilentChannelChange1->Checked());
  count_ends();
  const int before = player.Log().size();
  // Shows that the timer ran during the wait. Otherwise a count of one exit would prove nothing
  // about a second request.
  bool second = false;
  QTimer::singleShot(20, [&] {
    second = true;
    player.Select(player->Exit1);
  });
  player.Select(player->Exit1);
  ASSERT_TRUE(second) << "the wait did not let the second request in";
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(player.Log().mid(before).count("ZOL Player is shutting down..."), 1);
  EXPECT_TRUE(saved());
}

TEST_F(ExitTest, ClosingTheLastVisibleWindowDoesNotEndTheProgram) {
  Player player;
  bool exited = false;
  // Used instead of count_ends() because this test runs the real event loop, which has to be
  // stopped when the exit arrives.
  SetEndProcessHook([&](int) {
    exited = true;
    QCoreApplication::quit();
  });
  // Runs once the loop has started. With the main window hidden, closing the About box closes the
  // last visible window, which by default makes Qt quit. That would end the loop before the exit
  // at 500 ms and leave exited false.
  QTimer::singleShot(0, [&] {
    player->hide();  // as in the tray
    AboutBox->show();
    AboutBox->close();
  });
  QTimer::singleShot(500, [&] { player.Select(player->Exit1); });
  // A time limit, so the test fails instead of hanging if the exit never comes.
  QTimer::singleShot(10000, [] { QCoreApplication::quit(); });
  vcl::Application()->Run();
  EXPECT_TRUE(exited) << "the program ended without its exit path";
}

TEST_F(ExitTest, EveryExitCommandReachesTheExitPathOnce) {
  const std::pair<const char*, std::function<void(Player&)>> commands[] = {
      {"Exit menu", [](Player& p) { p.Select(p->Exit1); }},
      {"pop-up Exit", [](Player& p) { p.Select(p->Exit2); }},
      {"close box", [](Player& p) { p->close(); }},
  };
  for (const auto& [name, command] : commands) {
    Player player;
    count_ends();
    ends = 0;
    const int before = player.Log().size();
    command(player);
    EXPECT_EQ(ends, 1) << name;
    EXPECT_EQ(player.Log().mid(before).count("ZOL Player is shutting down..."), 1) << name;
    EXPECT_TRUE(saved()) << name;
  }
}

TEST_F(ExitTest, SessionEndSignalsReachTheExitPath) {
  Player player;
  count_ends();
  // The signals are raised in this process and the exit is awaited with WaitUntil. The same Player
  // takes both, so ends goes from 1 to 2.
  InstallSessionEndHandler([] { Form1->Exit1Click(Form1); });
  std::raise(SIGTERM);
  EXPECT_TRUE(WaitUntil([&] { return ends == 1; }, 5000));
  std::raise(SIGHUP);
  EXPECT_TRUE(WaitUntil([&] { return ends == 2; }, 5000));
  EXPECT_TRUE(saved());
  // The handler uses Form1, so it is replaced by an empty one before the Player goes away.
  InstallSessionEndHandler({});
}

TEST(ResumeSave, PositionWorthKeeping) {
  constexpr int64_t s = 10'000'000;  // one second
  // Times count 10,000,000 to the second. Both limits are exclusive: the position must be beyond
  // 100,000,000 (10 seconds) and the length beyond 20,000,000,000 (2000 seconds, or 33 minutes 20
  // seconds). The last two rows test each limit and one unit above it.
  const struct {
    int64_t position, stop;
    bool kept;
  } cases[] = {
      {600 * s, 1800 * s, false},   // 30-minute file: too short
      {8 * s, 2400 * s, false},     // 40-minute file after 8 seconds
      {2400 * s, 2400 * s, false},  // at its very end
      {720 * s, 2400 * s, true},    // minute 12 of 40
      {100'000'000, 2400 * s, false},   {100'000'001, 2400 * s, true},
      {720 * s, 20'000'000'000, false}, {720 * s, 20'000'000'001, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(settings::ResumePositionWorthKeeping(c.position, c.stop), c.kept)
        << c.position << " of " << c.stop;
}

// StoreResumePosition returns the number of the entry it wrote, or 0 when the position is not
// worth keeping. The folder is ignored but letter case is not: /e/film.avi updates entry 1, stored
// as /a/film.avi, while Film.avi matches neither entry and is added as number 3, raising VALUE16
// from 2 to 3.
TEST_F(ExitTest, ResumeEntriesMatchByFileName) {
  const QString names = settings::kResumeNames, positions = settings::kResumePositions;
  PutRegString(HKEY_CURRENT_USER, names + "1", "/a/film.avi");
  PutRegString(HKEY_CURRENT_USER, positions + "1", "1");
  PutRegString(HKEY_CURRENT_USER, names + "2", "/b/FILM.AVI");
  PutRegString(HKEY_CURRENT_USER, positions + "2", "2");
  store("VALUE16", 2);
  const int64_t twelve_minutes = 7'200'000'000, forty = 24'000'000'000;
  // A missing entry gives an empty string, which is how entry 4 is shown not to exist.
  auto entry = [](const QString& key, int i) {
    QString text;
    FetchRegString(HKEY_CURRENT_USER, key + QString::number(i), text);
    return text;
  };

  EXPECT_EQ(settings::StoreResumePosition("/e/film.avi", 2, twelve_minutes, forty), 1);
  EXPECT_EQ(entry(names, 1), "/a/film.avi") << "the stored path stays";
  EXPECT_EQ(entry(positions, 1), "7200000000");
  EXPECT_EQ(entry(positions, 2), "2");
  EXPECT_EQ(stored("VALUE16"), 2);

  EXPECT_EQ(settings::StoreResumePosition("/e/Film.avi", 2, twelve_minutes + 1, forty), 3)
      << "letter case counts";
  EXPECT_EQ(entry(names, 3), "/e/Film.avi");
  EXPECT_EQ(entry(positions, 3), "7200000001");
  EXPECT_EQ(stored("VALUE16"), 3);

  EXPECT_EQ(settings::StoreResumePosition("/e/short.avi", 3, 8 * 10'000'000, forty), 0);
  EXPECT_EQ(entry(names, 4), "");
  EXPECT_EQ(stored("VALUE16"), 3);
}

TEST_F(ExitTest, ShortClipPlayingAtExitIsNotStored) {
  const QString clip = TempClip("short.avi", 2.0, true, true);
  ASSERT_FALSE(clip.isEmpty());
  Player player;
  player->PlayFile(clip);
  // The exit must meet a clip that is really playing; otherwise nothing would be stored for a
  // different reason.
  ASSERT_TRUE(player.WaitPlaying());
  player->Exit1Click(nullptr);
  EXPECT_EQ(stored("VALUE16"), 0);
  QString text;
  EXPECT_FALSE(FetchRegString(HKEY_CURRENT_USER, QString(settings::kResumeNames) + "1", text));
  EXPECT_FALSE(player->FilterGraph1->Active());
}
