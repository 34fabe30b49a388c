// The Help menu's pages and the About box: what reaches the desktop's
// handler, and the box's texts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/about_box.h"
#include "app/maker_site.h"
#include "platform/backends.h"
#include "support/player.h"
#include "support/registry.h"

using namespace testsupport;

namespace {

// Chooses Help menu items and presses About box buttons, then compares the whole list recorded in
// the Browser slot with the expected pages, in the order they were asked for. The fixture gives
// each test a fresh registry and an empty record, since an entry left by an earlier test would
// upset that comparison.
class HelpPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshRegistry();
    platform::ClearRecorded();
  }
};

TEST_F(HelpPagesTest, LocalPagesWhenTheyAreThereElseTheSite) {
  // Only this page is written, so HowTos1 gives a local path while FAQ1 and Changes1 fall back to
  // the site.
  WriteFile(ExeDir() + "howto.mht", "MIME-Version: 1.0\r\n");
  // Started from another folder: the page is found beside the executable.
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(TempDir());
  Player player;
  player.Select(player->FAQ1);
  player.Select(player->HowTos1);
  player.Select(player->Changes1);
  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  QDir::setCurrent(cwd);
  const QString site = kMakerSite;
  EXPECT_EQ(platform::Recorded(platform::Slot::Browser),
            (QStringList{site + "/zolplayer/features.htm", ExeDir() + "howto.mht",
                         site + "/zolplayer/changes.htm"}));
  EXPECT_EQ(player->HowTos1->Parent(), player->Help1);
  EXPECT_EQ(player->HowTos1->MenuIndex(), player->FAQ1->MenuIndex() + 1);
}

TEST_F(HelpPagesTest, AboutBoxShowsTheVersionAndOpensTheMakersPages) {
  Player player;
  player.Select(player->About1);
  // Chosen again with the box already up: it must stay, not toggle away.
  player.Select(player->About1);
  ASSERT_TRUE(AboutBox->isVisible());
  EXPECT_FALSE(AboutBox->Modal());
  EXPECT_TRUE(AboutBox->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(AboutBox->Version->text(), "version 0.60");
  EXPECT_EQ(AboutBox->Label1->text(), "released on 3rd August 2004");
  EXPECT_EQ(AboutBox->ProductName->text(), "ZOL Player");

  Click(AboutBox->Button1);
  Click(AboutBox->Button5);
  Click(AboutBox->Button7);
  const QString site = kMakerSite;
  EXPECT_EQ(platform::Recorded(platform::Slot::Browser),
            (QStringList{site + "/zolplayer/index.htm", site + "/forum/index.php", site + "/"}));
  // Opening pages leaves the box up; OKButton closes it.
  EXPECT_TRUE(AboutBox->isVisible());
  Click(AboutBox->OKButton);
  EXPECT_FALSE(AboutBox->isVisible());
}

}  // namespace
