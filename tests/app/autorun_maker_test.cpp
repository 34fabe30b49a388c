// The Autorun.inf Maker from the Tools menu: the file it writes for the
// playing file, and the start that plays it from there.
#include <gtest/gtest.h>

#include <QFile>

#include "app/autorun_maker_form.h"
#include "app/exe_files.h"
#include "platform/vcl/inifile.h"
#include "support/media.h"
#include "support/player.h"
#include "support/registry.h"

using namespace testsupport;

namespace {

// Each test starts with a fresh registry, no autorun file in the program's folder and an empty
// dialog record. A file left there by an earlier test would give the next Player a playlist of its
// own.
class AutorunMakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshRegistry();
    QFile::remove(ExeDir() + kAutorunFile);
    Dialogs().Clear();
  }
  QString inf() const { return ExeDir() + kAutorunFile; }
};

TEST_F(AutorunMakerTest, WritesTheFileThatTheNextStartPlays) {
  // The clip lies in the program's folder because the file stores the bare name "movie.avi", which
  // the second start must find from there.
  const QString clip = MakeClip(ExeDir() + "movie.avi", 2.0, true, true);
  {
    // The block ends the first player before the second is made, so from_cd is a real start that
    // reads the finished file.
    Player player;
    player.OpenFiles({clip});
    ASSERT_TRUE(player.WaitPlaying());
    player.Select(player->arun);
    ASSERT_TRUE(Form7->isVisible());
    EXPECT_EQ(Form7->Memo1->Lines().Text().trimmed(),
              "Make a CD compilation with autorun.inf, zolplayer.exe and movie.avi. Make sure you "
              "put them in the root folder of the CD. If you have a subtitle file make sure its "
              "file name is movie.sub (or movie.srt).");
    Click(Form7->CheckBox4);
    // Clearing here leaves the save dialog as the single entry, which the index 0 below relies on.
    Dialogs().Clear();
    Dialogs().AnswerFiles({inf()});
    Click(Form7->Button1);
    EXPECT_FALSE(Form7->isVisible());
    // An assertion that stops the test, since Asked()[0] must not be read from an empty list.
    ASSERT_EQ(Dialogs().Asked().size(), 1u);
    EXPECT_EQ(Dialogs().Asked()[0].filter, "Inf Files (*.inf)|*.inf");
    EXPECT_EQ(Dialogs().Asked()[0].initial_dir, ExeDir());
    EXPECT_EQ(Dialogs().Asked()[0].file_name, "autorun.inf");
  }
  const vcl::TIniFile written(inf());
  EXPECT_EQ(written.ReadString("AutoRun", "open", ""), "zolplayer.exe");
  EXPECT_EQ(written.ReadString("PlayZOL", "file", ""), "movie.avi");
  const struct {
    const char* key;
    const char* value;
  } filters[] = {
      {"usezolcomp", "1"}, {"vobsub", "0"}, {"ac3", "0"}, {"realmedia", "0"}, {"matroska", "1"}};
  for (const auto& f : filters)
    EXPECT_EQ(written.ReadString("AutoInstallFilters", f.key, ""), f.value) << f.key;
  EXPECT_EQ(written.ReadString("OtherOptions", "startfullscreen", ""), "0");

  // The components installer is not there: the start goes on to the film.
  Player from_cd;
  EXPECT_EQ(from_cd.Playlist(), QStringList{"movie.avi"});
  EXPECT_TRUE(from_cd.WaitPlaying());
}

TEST_F(AutorunMakerTest, NoFilterChosenAndOtherSectionsKept) {
  const QString clip = TempClip("film.avi", 2.0, true, false);
  const QString target = TempDir() + "cd/autorun.inf";
  // One foreign section and one key the maker owns, with the opposite value: the first must
  // survive, and vobsub must go from 1 to 0.
  WriteFile(target, "[Mine]\r\nkeep=yes\r\n[AutoInstallFilters]\r\nvobsub=1\r\n");
  Player player;
  player.OpenFiles({clip});
  ASSERT_TRUE(player.WaitPlaying());
  player.Select(player->arun);
  Click(Form7->CheckBox5);
  Dialogs().AnswerFiles({target});
  Click(Form7->Button1);
  const vcl::TIniFile written(target);
  EXPECT_EQ(written.ReadString("Mine", "keep", ""), "yes");
  EXPECT_EQ(written.ReadString("AutoInstallFilters", "usezolcomp", ""), "0");
  EXPECT_EQ(written.ReadString("AutoInstallFilters", "vobsub", ""), "0");
  // CheckBox5 was clicked here and the value is 1; in the test above it was left alone and the
  // value is 0.
  EXPECT_EQ(written.ReadString("OtherOptions", "startfullscreen", ""), "1");
  EXPECT_EQ(written.ReadString("PlayZOL", "file", ""), "film.avi");

  // Cancelled: nothing written, the dialog goes all the same.
  QFile::remove(target);
  // The first result is removed beforehand, so a file found after the cancel could only come from
  // this second run.
  player.Select(player->arun);
  Dialogs().CancelNext();
  Click(Form7->Button1);
  EXPECT_FALSE(QFile::exists(target));
  EXPECT_FALSE(Form7->isVisible());
}

TEST_F(AutorunMakerTest, WithoutAPlayingFileItSaysSo) {
  Player player;
  player.Select(player->arun);
  player.Select(player->Capture1);
  player.Select(player->arun);
  std::vector<QString> texts;
  for (const auto& r : Dialogs().Asked()) texts.push_back(r.text);
  const QString message = "You must play a video file in order to make an autorun.inf file.";
  // One message for each choice of the command, before and after Capture1. Texts are counted by
  // equality, so other dialogs in the record do not matter.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), message), 2);
  EXPECT_FALSE(Form7->isVisible());
}

}  // namespace
