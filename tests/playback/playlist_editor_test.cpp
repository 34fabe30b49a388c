// The Playlist Editor through the playlist's menu: editing, sorting,
// dragging, playlist files saved and loaded (also those of older copies),
// and OK or Cancel on the main playlist.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "platform/dshow/filtergraph.h"
#include "playback/playlist_editor_form.h"
#include "support/folders.h"
#include "support/media.h"
#include "support/player.h"

using namespace testsupport;

namespace {

QStringList editor_lines() { return Form16->ListBox1->Items().ToList(); }

// Opens the editor from the playlist's menu, runs `steps` in it and waits
// until it has closed.
void in_editor(Player& player, std::function<void()> steps) {
  bool ran = false;
  WhenModal(Form16, [&] {
    steps();
    ran = true;
    if (Form16->isVisible()) Click(Form16->Button5);
  });
  player.Select(player->PlaylistEditor1);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(Form16->isVisible());
}

QPoint line_centre(int line) {
  return Form16->ListBox1->visualItemRect(Form16->ListBox1->item(line)).center();
}

}  // namespace

TEST(PlaylistEditor, EditsAreKeptOnlyByOk) {
  QStringList files;
  for (const char* name : {"one.avi", "two.avi", "three.avi"})
    files << TempClip(name, 3.0, true, true, 160, 120);
  Player player;
  player.OpenFiles(files);
  ASSERT_TRUE(player.WaitPlaying());
  const QStringList playlist = player.Playlist();
  const QString playing = player->CurrentFile;

  // Cancel after edits: the main playlist is as it was.
  in_editor(player, [&] {
    EXPECT_EQ(editor_lines().size(), 3);
    for (const QString& line : editor_lines())
      EXPECT_TRUE(files.contains(line)) << line.toStdString();
    Click(Form16->Button10);
    Click(Form16->Button8);
    EXPECT_EQ(editor_lines(), QStringList{"Filename"});
    Click(Form16->Button5);
  });
  EXPECT_EQ(player.Playlist(), playlist);

  // Pick a line, replace it in place; pick another, remove it; add one.
  in_editor(player, [&] {
    const QStringList before = editor_lines();
    ClickLine(Form16->ListBox1, 1);
    EXPECT_EQ(Form16->LabeledEdit1->Text(), before[1]);
    EXPECT_TRUE(Form16->Button4->Enabled());
    Type(Form16->LabeledEdit1, TempDir() + "replaced.avi");
    Click(Form16->Button1);
    EXPECT_EQ(editor_lines(), (QStringList{before[0], TempDir() + "replaced.avi", before[2]}));
    EXPECT_FALSE(Form16->Button1->Enabled());
    EXPECT_FALSE(Form16->Button4->Enabled());
    ClickLine(Form16->ListBox1, 0);
    Click(Form16->Button4);
    EXPECT_EQ(editor_lines(), (QStringList{TempDir() + "replaced.avi", before[2]}));
    Type(Form16->LabeledEdit1, "plain.avi");
    Click(Form16->Button1);
    // An empty edit asks for a file.
    Dialogs().Clear();
    Form16->Button1Click(nullptr);
    ASSERT_EQ(Dialogs().Asked().size(), 1u);
    EXPECT_EQ(Dialogs().Asked()[0].text, "Please select a file...");
    Click(Form16->Button3);
  });
  ASSERT_EQ(player.Playlist().size(), 3);
  EXPECT_EQ(player.Playlist()[0], "replaced.avi");
  EXPECT_EQ(player.Playlist()[2], "plain.avi");
  // A line without a folder keeps no folder: it plays as typed, not as "/plain.avi".
  EXPECT_EQ(player->PlaylistEntry(2)->FullPath(), "plain.avi");
  EXPECT_EQ(player->PlaylistEntry(0)->path, TempDir());
  EXPECT_EQ(player->ListBox1->ItemIndex(), -1);
  // Nothing was stopped.
  EXPECT_EQ(player->CurrentFile, playing);
  EXPECT_EQ(player->FilterGraph1->State(), dshow::GraphState::Running);

  // OK on an empty list empties the playlist; the file plays on.
  in_editor(player, [&] {
    Click(Form16->Button10);
    Click(Form16->Button3);
  });
  EXPECT_TRUE(player.Playlist().isEmpty());
  EXPECT_EQ(player->FilterGraph1->State(), dshow::GraphState::Running);
}

TEST(PlaylistEditor, SortIgnoresCaseAndDraggingMovesALine) {
  Player player;
  in_editor(player, [&] {
    for (const char* name : {"/films/b.avi", "/films/A.avi", "/films/c.avi"}) {
      Type(Form16->LabeledEdit1, name);
      Click(Form16->Button1);
    }
    Click(Form16->Button7);
    EXPECT_EQ(editor_lines(), (QStringList{"/films/A.avi", "/films/b.avi", "/films/c.avi"}));

    // Drag the first line onto the third with a real press and release.
    QWidget* viewport = Form16->ListBox1->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, line_centre(0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, line_centre(2));
    EXPECT_EQ(editor_lines(), (QStringList{"/films/b.avi", "/films/c.avi", "/films/A.avi"}));
    EXPECT_EQ(Form16->ListBox1->ItemIndex(), 2);
    // Onto itself or below the last line: nothing moves.
    QTest::mousePress(viewport, Qt::LeftButton, {}, line_centre(1));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, line_centre(1));
    QTest::mousePress(viewport, Qt::LeftButton, {}, line_centre(0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(10, viewport->height() - 2));
    EXPECT_EQ(editor_lines(), (QStringList{"/films/b.avi", "/films/c.avi", "/films/A.avi"}));
    EXPECT_FALSE(Form16->Dragging);
  });
}

TEST(PlaylistEditor, SavedListsLoadBackAndKeepTheirName) {
  Player player;
  const QStringList lines = {TempDir() + "Café/a.avi", TempDir() + "b.avi", "", "Filename"};
  const QString party = TempDir() + "party.zpl";
  in_editor(player, [&] {
    for (const QString& line : lines) Form16->ListBox1->Items().Add(line);
    // "party" gets the suffix; "party.zpl" is used as chosen.
    Dialogs().Clear();
    Dialogs().AnswerFiles({TempDir() + "party"});
    Click(Form16->Button2);
    ASSERT_EQ(Dialogs().Asked().size(), 1u);
    EXPECT_EQ(Dialogs().Asked()[0].filter, "ZOL Player Playlist Files (*.zpl)|*.zpl");
    QByteArray expected;
    for (const QString& line : lines) expected += line.toUtf8() + "\r\n";
    EXPECT_EQ(ReadFile(party), expected);

    Form16->ListBox1->Items().Delete(3);
    Dialogs().AnswerFiles({party});
    Click(Form16->Button2);
    EXPECT_FALSE(QFile::exists(party + ".zpl"));
    EXPECT_EQ(ReadFile(party).count("\r\n"), 3);

    // "party" again, now that party.zpl exists: asked first; No keeps the file.
    Dialogs().Clear();
    Form16->ListBox1->Items().Add("extra");
    Dialogs().AnswerFiles({TempDir() + "party"});
    Dialogs().Answer(vcl::mrNo);
    Click(Form16->Button2);
    ASSERT_EQ(Dialogs().Asked().size(), 2u);
    EXPECT_TRUE(Dialogs().Asked()[1].text.contains("party.zpl"));
    EXPECT_EQ(ReadFile(party).count("\r\n"), 3);
    Dialogs().AnswerFiles({TempDir() + "party"});
    Dialogs().Answer(vcl::mrYes);
    Click(Form16->Button2);
    EXPECT_EQ(ReadFile(party).count("\r\n"), 4);

    // Loading appends the file's lines behind the three already there.
    Click(Form16->Button10);
    for (const char* line : {"/x/1.avi", "/x/2.avi", "/x/3.avi"})
      Form16->ListBox1->Items().Add(line);
    Dialogs().Clear();
    Dialogs().AnswerFiles({party});
    Click(Form16->Button6);
    ASSERT_EQ(Dialogs().Asked().size(), 1u);
    EXPECT_FALSE(Dialogs().Asked()[0].multi_select);
    EXPECT_EQ(editor_lines(), (QStringList{"/x/1.avi", "/x/2.avi", "/x/3.avi", lines[0], lines[1],
                                           "", TempDir() + "extra"}));
  });
}

// What a save killed half-way leaves beside the list goes at the next save
// into that folder; a save still running elsewhere (its file locked) and the
// user's own files stay, and the list keeps its permissions.
TEST(PlaylistEditor, SaveRemovesWhatKilledSavesLeft) {
  const QString folder = TempDir() + "saves/";
  const QString stale[] = {folder + "party.zpl.zolsave-Ab12Cd", folder + "old.ZPL.zolsave-000000"};
  const QString kept[] = {folder + "party.zpl.backup", folder + "party.zpl.zolsave-backup1",
                          folder + "notes.txt.zolsave-Ab12Cd"};
  for (const QString& f : stale) WriteFile(f, "half a li");
  for (const QString& f : kept) WriteFile(f, "mine");
  const QString running = folder + "other.zpl.zolsave-Zz99Yy";
  WriteFile(running, "being written");
  const int lock = ::open(QFile::encodeName(running).constData(), O_RDONLY);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  WriteFile(folder + "party.zpl", "old\r\n");
  ASSERT_TRUE(QFile::setPermissions(folder + "party.zpl", QFile::ReadOwner | QFile::WriteOwner));

  Player player;
  in_editor(player, [&] {
    Form16->ListBox1->Items().Add("/x/a.avi");
    Dialogs().AnswerFiles({folder + "party.zpl"});
    Click(Form16->Button2);
  });
  ::close(lock);
  EXPECT_EQ(ReadFile(folder + "party.zpl"), "/x/a.avi\r\n");
  EXPECT_EQ(QFile::permissions(folder + "party.zpl"),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
  for (const QString& f : stale) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
  for (const QString& f : kept) EXPECT_EQ(ReadFile(f), "mine") << f.toStdString();
  EXPECT_TRUE(QFile::exists(running));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), std::size(kept) + 2);
  EXPECT_TRUE(ErrorsShown().empty());
}

TEST(PlaylistEditor, ListsOfOlderCopiesLoadWithTheirFoldersAndAccents) {
  const QString folder = TempDir() + "lists/";
  // Windows-1252 bytes, backslashes, a drive, a relative line, an empty line.
  WriteFile(folder + "old.zpl",
            QByteArray("C:\\films\\a.avi\r\nfilms\\Caf\xE9.avi\r\n\r\nb.avi\r\n"));
  WriteFile(folder + "new.zpl", QByteArray("films/Caf\xC3\xA9.avi\r\n/abs/c.avi\r\n"));
  const QString clip = TempClip("lists/films/Café.avi", 2.0, true, true, 160, 120);
  ASSERT_FALSE(clip.isEmpty());
  Player player;
  in_editor(player, [&] {
    for (const QString& file : {folder + "old.zpl", folder + "new.zpl"}) {
      Dialogs().AnswerFiles({file});
      Click(Form16->Button6);
    }
    EXPECT_EQ(editor_lines(),
              (QStringList{"C:/films/a.avi", clip, "", folder + "b.avi", clip, "/abs/c.avi"}));
    Click(Form16->Button3);
  });
  ASSERT_EQ(player.Playlist().size(), 6);
  EXPECT_EQ(player.Playlist()[1], "Café.avi");
  EXPECT_EQ(player->PlaylistEntry(1)->FullPath(), clip);

  // The accented file plays; the missing one is kept and reported when played.
  Dialogs().Clear();
  ClickLine(player->ListBox1, 1);
  DoubleClickLine(player->ListBox1, 1);
  ASSERT_TRUE(player.WaitPlaying());
  EXPECT_EQ(player->CurrentFile, clip);
  EXPECT_TRUE(ErrorsShown().empty());
  ClickLine(player->ListBox1, 3);
  DoubleClickLine(player->ListBox1, 3);
  EXPECT_TRUE(player.WaitFor([] { return !ErrorsShown().empty(); }, 5000));
  EXPECT_EQ(player.Playlist().size(), 6);
}

TEST(PlaylistEditor, PlaylistFileNames) {
  const struct {
    const char* chosen;
    const char* written;
  } cases[] = {{"/tmp/party", "/tmp/party.zpl"},
               {"/tmp/party.zpl", "/tmp/party.zpl"},
               {"/tmp/party.ZPL", "/tmp/party.ZPL"},
               {"/tmp/party.zpl.txt", "/tmp/party.zpl.txt.zpl"},
               {"/tmp/.zpl", "/tmp/.zpl"}};
  for (const auto& c : cases) EXPECT_EQ(PlaylistFileName(c.chosen), c.written) << c.chosen;
}
