// Start-up as the user sees it: the windows, the main window's first state,
// autorun.inf and the start file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <functional>

#include "app/program.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "support/media.h"
#include "support/player.h"

using namespace testsupport;

namespace {

// A stand-in for the components installer: leaves a mark when it runs.
void install_fake_zolcomp() {
  // The file goes into the executable's folder under the components installer's name, so start-up
  // code looking there finds this script instead.
  const QString path = ExeDir() + "zolcomp.exe";
  // The mark's path is built from $0, the script's own path, so zolcomp.ran lands beside the
  // script whatever the working directory is.
  WriteFile(path, "#!/bin/sh\ntouch \"$(dirname \"$0\")/zolcomp.ran\"\n");
  // Writing a file does not make it executable. The owner's execute bit is added to the
  // permissions it already has, or the system would refuse to start it.
  QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

}  // namespace

TEST(Startup, CreatesTheWindowsInOrderWithTheirCaptions) {
  Player player;
  // The whole list is compared at once, so a missing, extra or swapped form fails the test. The
  // loop below uses the same names to pick out the forms.
  const QStringList order{
      "Form1",  "ColorControlForm", "Form2",  "AboutBox", "Form14", "Form4", "Form6",
      "Form8",  "Form13",           "Form9",  "Form10",   "Form5",  "Form7", "Form11",
      "Form12", "Form15",           "Form16", "Form17",   "Form18", "Form20"};
  EXPECT_EQ(CreatedForms(), order);
  EXPECT_EQ(player->Caption(), "ZOL Player");
  EXPECT_TRUE(player->Visible());
  // Every dialog exists hidden.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Qt's top-level widgets can include more than these forms, such as menus, so only names from
    // the list are looked at. The main window is left out because it alone has to be visible.
    if (w != player.Main() && order.contains(w->objectName())) {
      EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    }
  }
  // Form1's caption was checked above. ColorControlForm, Form18 and Form20 have no entry here and
  // are covered by the order and the hidden state only.
  const std::pair<const char*, const char*> captions[] = {
      {"Form2", "ZOL Player Shortcuts"},
      {"AboutBox", "About"},
      {"Form14", "Audio Setup"},
      {"Form4", "ZOL Player Open From URL"},
      {"Form6", "Capture View Options"},
      {"Form8", "Broadcasting Options"},
      {"Form13", "Recording Options"},
      {"Form9", "ZOL Player Channel Setup"},
      {"Form10", "ZOL Player Auto Resume Playback"},
      {"Form5", "ZOL Player File Properties"},
      {"Form7", "ZOL Player Autorun.inf Maker"},
      {"Form11", "ZOL Player - New Version Released!"},
      {"Form12", "FM Station"},
      {"Form15", "Advanced Settings"},
      {"Form16", "ZOL Player Playlist Editor"},
      {"Form17", "ZOL Player Scheduler"}};
  for (const auto& [name, caption] : captions) {
    QWidget* form = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == name) form = w;
    // An assertion rather than an expectation: the next line dereferences the pointer, which stays
    // null when no top-level widget has the name.
    ASSERT_NE(form, nullptr) << name;
    EXPECT_EQ(form->windowTitle(), caption);
  }
}

TEST(Startup, MainWindowStartsInTheFileLayout) {
  Player player;
  EXPECT_EQ(player->ChannelPanelState, "notshowing");
  EXPECT_FALSE(player->Panel5->Visible());
  EXPECT_EQ(player->Width(), 647);
  EXPECT_EQ(player->Height(), 560);
  EXPECT_EQ(player.Panel(3), "Overlay");
  EXPECT_EQ(player->ProgramVersion, "0.60");
  EXPECT_EQ(player->TrayHint, "ZOL Player 0.60");
  EXPECT_FALSE(player->Timer1->Enabled());
  EXPECT_FALSE(player->Timer2->Enabled());
  EXPECT_TRUE(player->Timer3->Enabled());
  EXPECT_TRUE(player->Image1->Visible());  // the logo, nothing plays
  EXPECT_TRUE(player->LetterBox1->Checked());

  // The simulated card fills the device menu and enables the capture commands.
  ASSERT_GE(player->Devices->Count(), 1);
  bool found = false;
  for (int i = 0; i < player->Devices->Count(); ++i)
    if (player->Devices->Items(i)->Caption().contains("Simulated TV Card")) {
      found = true;
      // An item's Tag has to equal its position in the menu, so a device inserted or reordered
      // without renumbering the tags fails here.
      EXPECT_EQ(player->Devices->Items(i)->Tag, i);
    }
  EXPECT_TRUE(found);
  EXPECT_TRUE(player->Capture1->Enabled());
  EXPECT_TRUE(player->FromFM1->Enabled());
  ASSERT_GE(player->Devices2->Count(), 1);

  // One monitor: only "Current Monitor".
  ASSERT_EQ(player->Monitor1->Count(), 1);
  EXPECT_EQ(player->Monitor1->Items(0)->Caption(), "Current Monitor");

  const QStringList log = player.Log();
  // With at least three lines, the two heading lines and the last line read below are three
  // different entries, and no index runs past the end.
  ASSERT_GE(log.size(), 3);
  EXPECT_EQ(log[0], "Brindlewave Development 2004");
  EXPECT_EQ(log[1], "-----------------------------------------------");
  EXPECT_EQ(log.last(), "initialization complete, standing by");
}

TEST(Startup, DelayZeroProcessesPendingMessagesOnce) {
  Player player;
  bool ran = false;
  // A zero timer fires only when events are processed. The flag can therefore turn true only if
  // Delay(0) handles pending events before it returns.
  QTimer::singleShot(0, [&] { ran = true; });
  player->Delay(0);
  EXPECT_TRUE(ran);
}

TEST(Startup, WinExecAndWait32Results) {
  Player player;
  // Ends within the wait.
  EXPECT_EQ(player->WinExecAndWait32("/bin/true", 0, 5000), 0u);
  // Still runs when the wait is over.
  EXPECT_EQ(player->WinExecAndWait32("/bin/sleep 3", 0, 200), 258u);
  // Cannot start: the system's "file not found".
  EXPECT_EQ(player->WinExecAndWait32(ExeDir() + "no-such-program.exe", 0, 1000), 2u);
}

// One start-up situation and its expected effects. The inf text is written as it stands, so its
// backslashes and CRLF line ends reach the reader unchanged.
struct AutorunCase {
  const char* name;
  const char* inf;            // nullptr: no autorun.inf at all
  bool with_argument;         // the start file comes from the command line
  const char* expected_file;  // relative to the executable's folder; "" for none
  bool zolcomp_runs;
  bool full_screen;
};

class AutorunTest : public ::testing::TestWithParam<AutorunCase> {};

// Everything is laid out on disk before the Player is built, because the start-up actions run
// while it is being constructed. The checks then look at the traces: the installer's mark, the
// counted clicks, the playlist and the current file.
TEST_P(AutorunTest, StartUpActions) {
  const AutorunCase& c = GetParam();
  Dialogs().Clear();
  QFile::remove(ExeDir() + "zolcomp.ran");
  // The cases share one folder. Without this removal, the case with no autorun.inf would read the
  // file left by the case before it.
  QFile::remove(ExeDir() + "autorun.inf");
  install_fake_zolcomp();
  QDir().mkpath(ExeDir() + "movies");
  // The clips have to be real media, since the cases that expect a start file wait for playback.
  // An empty result means the clip could not be made, and the case stops there.
  ASSERT_FALSE(MakeClip(ExeDir() + "movies/clip.avi", 1.0, true, true).isEmpty());
  ASSERT_FALSE(MakeClip(ExeDir() + "clip.avi", 1.0, true, true).isEmpty());
  ASSERT_FALSE(TempClip("arg.avi", 1.0, true, true).isEmpty());
  if (c.inf) WriteFile(ExeDir() + "autorun.inf", c.inf);

  int full_screen_clicks = 0;
  QStringList args;
  if (c.with_argument) args << TempDir() + "arg.avi";
  // The callback gets the form in time to swap the button's handler, so a click made by start-up
  // is counted here and the handler that was there does not run.
  Player player(args, [&](TForm1* form) {
    form->SpeedButton4->OnClick = [&](vcl::TObject*) { ++full_screen_clicks; };
  });

  EXPECT_EQ(QFile::exists(ExeDir() + "zolcomp.ran"), c.zolcomp_runs);
  EXPECT_EQ(full_screen_clicks, c.full_screen ? 1 : 0);
  if (QString(c.expected_file).isEmpty()) {
    EXPECT_TRUE(player.Playlist().isEmpty());
    EXPECT_TRUE(player->CurrentFile.isEmpty());
  } else {
    // The base folder depends on where the name came from. In SubFolder, "movies\clip.avi" must
    // become the executable's folder plus "movies/clip.avi", while the playlist shows just
    // "clip.avi".
    const QString expected =
        c.with_argument ? TempDir() + c.expected_file : ExeDir() + c.expected_file;
    EXPECT_EQ(player->CurrentFile, expected);
    EXPECT_EQ(player.Playlist(), QStringList{QFileInfo(expected).fileName()});
    EXPECT_TRUE(player.WaitPlaying());
  }
  // The pending flag has to be down in each case, with or without a start file, and none of them
  // may raise a dialog.
  EXPECT_FALSE(player->StartFilePending);
  EXPECT_TRUE(Dialogs().Asked().empty());
}

// The usezolcomp cases fix how the value is read: "2" counts as true, "yes" does not.
// EmptyFileStillActs shows that an empty file= does not stop the other sections, and
// ArgumentWinsOverAutorun that a command-line file stops all three of them.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutorunTest,
    ::testing::Values(
        AutorunCase{"EmptyFileStillActs",
                    "[PlayZOL]\r\nfile=\r\n[AutoInstallFilters]\r\nusezolcomp=1\r\n"
                    "[OtherOptions]\r\nstartfullscreen=1\r\n",
                    false, "", true, true},
        AutorunCase{"SubFolder", "[PlayZOL]\r\nfile=movies\\clip.avi\r\n", false, "movies/clip.avi",
                    false, false},
        AutorunCase{"NamesIgnoreCase", "[playzol]\r\nFILE=clip.avi\r\n", false, "clip.avi", false,
                    false},
        AutorunCase{"UsezolcompYesIsFalse", "[AutoInstallFilters]\r\nusezolcomp=yes\r\n", false, "",
                    false, false},
        AutorunCase{"UsezolcompTwoIsTrue", "[AutoInstallFilters]\r\nusezolcomp=2\r\n", false, "",
                    true, false},
        AutorunCase{"NoAutorunFile", nullptr, false, "", false, false},
        AutorunCase{"ArgumentWinsOverAutorun",
                    "[PlayZOL]\r\nfile=clip.avi\r\n[AutoInstallFilters]\r\nusezolcomp=1\r\n"
                    "[OtherOptions]\r\nstartfullscreen=1\r\n",
                    true, "arg.avi", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, StartFileOnTheCommandLinePlays) {
  // The space in the name shows that the argument is taken as one path and not split.
  const QString clip = TempClip("start clip.avi", 2.0, true, true);
  ASSERT_FALSE(clip.isEmpty());
  Player player({clip});
  ASSERT_TRUE(player.WaitPlaying());
  EXPECT_EQ(player->FilterGraph1->Mode(), dshow::gmNormal);
  EXPECT_EQ(player.Panel(0), "start clip.avi");
  EXPECT_EQ(player->SoundLevel->Position(), 10000);
  EXPECT_EQ(player->FilterGraph1->Volume(), 10000);
  EXPECT_EQ(player->CurrentIndex, 0);
  EXPECT_EQ(player->ListBox1->ItemIndex(), 0);
  // A running graph alone does not prove a picture, so the test waits for frames to arrive before
  // it checks that the logo has gone.
  EXPECT_TRUE(player.WaitFrames(3));
  EXPECT_FALSE(player->Image1->Visible());
}

TEST(Startup, MissingStartFileShowsTheErrorAndStaysInFileMode) {
  Dialogs().Clear();
  Player player({TempDir() + "gone.avi"});
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  const vcl::DialogRequest& box = Dialogs().Asked()[0];
  EXPECT_EQ(box.kind, vcl::DialogKind::Error);
  EXPECT_EQ(box.caption, "ZOL Player");
  // Only the shape of the message's end is checked, a code opened by "($" and closed by ").", so
  // the wording and the code itself may vary.
  EXPECT_TRUE(box.text.endsWith(").")) << box.text.toStdString();
  EXPECT_TRUE(box.text.contains("($")) << box.text.toStdString();
  EXPECT_EQ(player->FilterGraph1->Mode(), dshow::gmNormal);
  // The failed file leaves the graph in file mode but not running, and the main window has to be
  // enabled again once the error box is done.
  EXPECT_NE(player->FilterGraph1->State(), dshow::GraphState::Running);
  EXPECT_EQ(player->ChannelPanelState, "notshowing");
  EXPECT_TRUE(player->Enabled());
  EXPECT_TRUE(player.Panel(0).isEmpty());
}

struct HandOverCase {
  const char* name;
  const char* target;  // relative to the executable's folder; what the hand-over names
  const char* line;    // the first line; %1 is the target's full path, %2 the same
                       // path padded with "./" to over 4 KiB
  bool deleted;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name. Without it, a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const HandOverCase& c, std::ostream* os) { *os << c.name; }

class HandOverTest : public ::testing::TestWithParam<HandOverCase> {};

// updateinfo.zol removes only an old program file beside the executable.
TEST_P(HandOverTest, DeletesOnlyAnOldProgramFile) {
  const HandOverCase& c = GetParam();
  // Cleaning resolves "../zolplayer" to a plain path in the parent folder, so the OtherFolder case
  // is refused for its folder and not for a ".." in the text.
  const QString target = QDir::cleanPath(ExeDir() + c.target);
  WriteFile(target, "old program");
  // 2100 repeats of "./" add 4200 characters, which passes 4096, yet the path still leads to the
  // same file. Only its length can make the line fail.
  const QString padded = ExeDir() + QString("./").repeated(2100) + QFileInfo(target).fileName();
  WriteFile(ExeDir() + "updateinfo.zol",
            QString(c.line).replace("%2", padded).replace("%1", target).toUtf8() + "\r\n");
  Player player;
  // The hand-over file has to go in every case, also when its line was refused, so that it is
  // acted on once and not at each start.
  EXPECT_FALSE(QFile::exists(ExeDir() + "updateinfo.zol"));
  EXPECT_EQ(!QFile::exists(target), c.deleted);
  if (!c.deleted) {
    // A refusal is quiet towards the user: exactly one log line mentions the file, and no dialog
    // appears.
    EXPECT_TRUE(player.Log().filter("updateinfo.zol").size() == 1) << "logged";
  }
  EXPECT_TRUE(Dialogs().Asked().empty());
}

// LooksAlikeBeside shows that sharing the start of the name is not enough. RelativePath names a
// file that does lie beside the executable, but is refused because the line must give the full
// path.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandOverTest,
    ::testing::Values(HandOverCase{"OurExecutable", "zolplayer", "%1", true},
                      HandOverCase{"DownloadedVersion", "zolplayer061.exe", "%1", true},
                      HandOverCase{"OtherFileBeside", "notes.txt", "%1", false},
                      HandOverCase{"LooksAlikeBeside", "zolplayer.bak", "%1", false},
                      HandOverCase{"OtherFolder", "../zolplayer", "%1", false},
                      HandOverCase{"RelativePath", "zolplayer", "zolplayer", false},
                      // A long line is not read to its end, though it names our executable.
                      HandOverCase{"LineTooLong", "zolplayer", "%2", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Reading a FIFO would wait for a writer for ever.
void make_fifo(const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path), 0600), 0); }

TEST(Startup, AutorunThatIsNoSmallRegularFileIsNotRead) {
  ASSERT_FALSE(MakeClip(ExeDir() + "clip.avi", 1.0, true, true).isEmpty());
  const QString inf = ExeDir() + "autorun.inf";
  const QByteArray text = "[PlayZOL]\r\nfile=clip.avi\r\n";
  // In the large file the valid text comes first: 26 bytes, then 65536 semicolons. A reader that
  // took only the first part would still find clip.avi, so an empty playlist proves the file was
  // turned down as a whole.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"FIFO", [&] { make_fifo(inf); }},
      {"folder", [&] { QDir().mkpath(inf); }},
      {"over 64 KiB", [&] { WriteFile(inf, text + QByteArray(64 * 1024, ';')); }},
  };
  for (const auto& [name, make] : cases) {
    // Each round leaves another kind of entry under the same name. QFile::remove takes away a FIFO
    // or a file but not a folder, and removeRecursively deals with the folder.
    QFile::remove(inf);
    QDir(inf).removeRecursively();
    make();
    Dialogs().Clear();
    Player player;
    EXPECT_TRUE(player.Playlist().isEmpty()) << name;
    EXPECT_FALSE(player->StartFilePending) << name;
    EXPECT_TRUE(Dialogs().Asked().empty()) << name;
  }
  // The same text in a small file is read.
  QDir(inf).removeRecursively();
  QFile::remove(inf);
  WriteFile(inf, text);
  Player player;
  // This is the control: the clip exists and the text is valid, so the empty playlists above come
  // from the kind or size of the file.
  EXPECT_EQ(player.Playlist(), QStringList{"clip.avi"});
}

TEST(Startup, UpdateInfoThatIsAFifoIsUnreadable) {
  make_fifo(ExeDir() + "updateinfo.zol");
  Dialogs().Clear();
  Player player;
  // Unlike an unusable autorun.inf, which is passed over silently, this one is reported in one
  // error box that names the file. Start-up still goes on to show the main window.
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  EXPECT_EQ(Dialogs().Asked()[0].kind, vcl::DialogKind::Error);
  EXPECT_TRUE(Dialogs().Asked()[0].text.contains("updateinfo.zol"));
  EXPECT_TRUE(player->Visible());
}
