// The Help menu's pages and the About box: what reaches the desktop's
// handler, and the box's texts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/about_box.h"
#include "app/autorun_maker_form.h"
#include "app/sites.h"
#include "platform/backends.h"
#include "platform/registry/tregistry.h"
#include "support/player.h"
#include "support/registry.h"

using namespace testsupport;

namespace {

// The tests choose Help menu items or click buttons and compare the addresses recorded in the
// Browser slot with the expected ones. The fixture stores this loopback address as the maker's
// site, so every expected web page starts with it. Which address a page gets depends on whether
// its file lies in ExeDir(), so the tests write the files they need before making a choice.
constexpr const char* kSite = "http://127.0.0.1:9";

class HelpPagesTest : public ::testing::Test {
 protected:
  // The registry is cleared before the site is written, or the entry would be lost. Clearing the
  // record keeps pages opened by an earlier test out of the comparison.
  void SetUp() override {
    FreshRegistry();
    platform::ClearRecorded();
    // The maker's site as the settings name it, which the update check honours too.
    registry::TRegistry reg;
    reg.OpenKey(sites::kSitesKey, true);
    reg.WriteString("Maker", kSite);
  }
};

// In the order of the menu items FAQ1, HowTos1 and Changes1, on which the last check of the pages
// test relies.
const char* const kPages[] = {"features.mht", "howto.mht", "changes.mht"};

TEST_F(HelpPagesTest, LocalPagesWhenTheyAreThereElseTheSite) {
  // Only this page is written, so one run covers both outcomes: the how-to opens from disk, the
  // other two from the site.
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
  const QString site = kSite;
  EXPECT_EQ(platform::Recorded(platform::Slot::Browser),
            (QStringList{site + "/zolplayer/features.htm", ExeDir() + "howto.mht",
                         site + "/zolplayer/changes.htm"}));
  EXPECT_EQ(player->HowTos1->Parent(), player->Help1);
  EXPECT_EQ(player->HowTos1->MenuIndex(), player->FAQ1->MenuIndex() + 1);
}

TEST_F(HelpPagesTest, AboutBoxShowsTheVersionAndOpensTheMakersPages) {
  Player player;
  player.Select(player->About1);
  // Choosing the item again while the box is open must leave it visible and not modal.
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
  const QString site = kSite;
  EXPECT_EQ(platform::Recorded(platform::Slot::Browser),
            (QStringList{site + "/zolplayer/index.htm", site + "/forum/index.php", site + "/"}));
  EXPECT_TRUE(AboutBox->isVisible());
  Click(AboutBox->OKButton);
  EXPECT_FALSE(AboutBox->isVisible());
}

// The program comes with its help pages: web archives of one page each,
// about this program.
TEST_F(HelpPagesTest, TheProgramsOwnPagesComeBesideIt) {
  // The pages are read from beside the built program and then copied to ExeDir(), where the Player
  // under test looks for them.
  const QString beside = QFileInfo(ZOL_PLAYER_BINARY).absolutePath() + '/';
  for (const char* name : kPages) {
    SCOPED_TRACE(name);
    const QByteArray page = ReadFile(beside + name);
    // Stops at a missing or empty page, which would otherwise pass the line-ending check with 0
    // equal to 0.
    ASSERT_FALSE(page.isEmpty());
    EXPECT_TRUE(page.startsWith("From: ")) << "a MIME message";
    EXPECT_TRUE(page.contains("Content-Type: multipart/related;"));
    EXPECT_TRUE(page.contains("Content-Type: text/html; charset=\"utf-8\""));
    EXPECT_TRUE(page.contains("<title>ZOL Player - "));
    EXPECT_EQ(page.count('\n'), page.count("\r\n"));
    WriteFile(ExeDir() + name, page);
  }
  Player player;
  player.Select(player->FAQ1);
  player.Select(player->HowTos1);
  player.Select(player->Changes1);
  EXPECT_EQ(platform::Recorded(platform::Slot::Browser),
            (QStringList{ExeDir() + kPages[0], ExeDir() + kPages[1], ExeDir() + kPages[2]}));
}

TEST_F(HelpPagesTest, TheAutorunMakerNamesTheMakersSite) {
  Player player;
  // The label has to end with the address from the settings, so a fixed site name in the form
  // would fail here.
  EXPECT_TRUE(Form7->Label3->text().endsWith(QString(" available at ") + kSite))
      << Form7->Label3->text().toStdString();
}

}  // namespace
