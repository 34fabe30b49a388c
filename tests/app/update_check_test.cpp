// The update check against a site on loopback: the page's text rules, the
// New Version dialog, and the download that is verified before it is
// started, or deleted when it fails, is cut short, cancelled or tampered with.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>

#include "app/exe_files.h"
#include "app/new_version_form.h"
#include "app/settings_table.h"
#include "app/sites.h"
#include "platform/backends.h"
#include "platform/registry/tregistry.h"
#include "support/http_server.h"
#include "support/player.h"
#include "support/registry.h"

using namespace testsupport;

namespace {

// The "new version": a script that leaves a mark beside itself when started.
const QByteArray kNewProgram = "#!/bin/sh\necho started > \"$(dirname \"$0\")/started.txt\"\n";

// Points the program's site at the given base address through the registry. It has to run after
// FreshRegistry and before the check that is to use it.
void UseSite(const QString& base) {
  registry::TRegistry reg;
  reg.OpenKey(sites::kSitesKey, true);
  reg.WriteString("Maker", base);
}

// VALUE0 stands for the whole set of saved settings. The key is opened read-only so that asking
// does not create it, and a key that cannot be opened counts as not saved.
bool SettingsSaved() {
  registry::TRegistry reg;
  return reg.OpenKeyReadOnly(settings::kSettingsKey) && reg.ValueExists("VALUE0");
}

QStringList TextsShown() {
  QStringList texts;
  for (const auto& r : Dialogs().Asked()) texts << r.text;
  return texts;
}

// Finds the progress box by object name among the visible top-level widgets. It returns null while
// none is shown, so callers can poll it and must test the result first.
QProgressDialog* ProgressBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "UpdateProgress" && w->isVisible())
      return qobject_cast<QProgressDialog*>(w);
  return nullptr;
}

// Each test gets a clean registry, an empty dialog record, its own loopback site and a new player.
// The player is built last, so that it starts with the site's address already in the registry.
class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshRegistry();
    Dialogs().Clear();
    platform::ClearRecorded();
    UseSite(site.Base());
    // These files would outlive a test in the executable's folder. A leftover started.txt, for
    // example, would end the wait for the new program before anything was downloaded.
    for (const char* name :
         {"zolplayer102.exe", "zolplayer102.exe.part", "started.txt", kUpdateInfoFile})
      QFile::remove(ExeDir() + name);
    player = std::make_unique<Player>();
  }
  void CheckNow() { player->Select((*player)->CheckNow1); }
  // The start-up check is switched on first, because autodownload is disabled while lastart is
  // off. The menu items toggle, so this expects both to be off beforehand.
  void TurnOnAutoDownload() {
    player->Select((*player)->lastart);
    player->Select((*player)->autodownload);
    ASSERT_TRUE((*player)->autodownload->Checked());
  }
  // Waits for at least the given number of dialogs, so tests that need an exact number or text
  // compare it afterwards.
  bool WaitShown(int count) {
    return player->WaitFor([&] { return int(Dialogs().Asked().size()) >= count; });
  }

  // Members are destroyed in reverse order, so the player goes first and the server outlives any
  // request it still has open.
  HttpServer site;
  std::unique_ptr<Player> player;
};

// Automatic download stays off here, so a new version leads to the dialog and no file is fetched.
// Each page must lead either to Form11 or to exactly one message, never both.
TEST_F(UpdateCheckTest, CheckNowReportsTheSitesAnswer) {
  struct Case {
    QByteArray page;  // nothing served: the site cannot be reached
    QString said;     // empty: the New Version dialog instead
  } cases[] = {
      {"<html><body>0.60</body></html>", "Your program is up to date."},
      {"<html><body>0.61</body></html>", ""},
      {"<html><body>0.59</body></html>", ""},  // any other version counts as new
      {"", "Could not establish a connection to " + site.Base()},
      // Not a version: neither a dialog nor a download comes of it.
      {"<html><body>../../bin/sh</body></html>",
       "The update page of " + site.Base() + " does not name a version."},
      {"<html><body><script>x()</script>1.0; rm -rf</body></html>",
       "The update page of " + site.Base() + " does not name a version."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page.toStdString());
    Dialogs().Clear();
    // The form may still be open from the case before, and the wait for it below would then
    // succeed at once.
    Form11->Hide();
    // An empty page stands for an unreachable site: it is served as a 404, which the program has
    // to report like a failed connection.
    if (c.page.isEmpty())
      site.Serve("/zolplayerupdate.htm", "gone", "text/html", 404);
    else
      site.Serve("/zolplayerupdate.htm", c.page);
    CheckNow();
    if (c.said.isEmpty()) {
      ASSERT_TRUE(player->WaitFor([] { return Form11->isVisible(); }));
      EXPECT_EQ(Form11->Edit1->Text(), "0.60");
      EXPECT_EQ(Form11->Edit2->Text(),
                QString(c.page).remove("<html><body>").remove("</body></html>"));
      EXPECT_TRUE(TextsShown().isEmpty());
    } else {
      ASSERT_TRUE(WaitShown(1));
      EXPECT_EQ(TextsShown(), QStringList{c.said});
      // The flag that marks a check as asked for by the user has to be down again after the
      // message, or a later start-up check would pass for a manual one.
      EXPECT_FALSE((*player)->ManualUpdateCheck);
    }
  }
  EXPECT_FALSE(QFile::exists(ExeDir() + kUpdateInfoFile));
}

TEST_F(UpdateCheckTest, StartUpCheckOffersANewVersionAndSaysNothingElse) {
  struct Case {
    const char* page;
    bool offered;
  } cases[] = {{"0.60", false}, {"0.61", true}, {"Cannot find server", false}};
  player->Select((*player)->lastart);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    Dialogs().Clear();
    Form11->Hide();
    // The server keeps its request list across the cases, so the count is taken first and exactly
    // one more is awaited: 0 to 1, then 1 to 2, then 2 to 3.
    const int asked = int(site.Requests().size());
    site.Serve("/zolplayerupdate.htm", QByteArray("<html><body>") + c.page + "</body></html>");
    // The start-up timer's tick, sooner.
    (*player)->Timer3->SetInterval(50);
    (*player)->Timer3->SetEnabled(true);
    // The timer switches itself off when it ticks, so this wait shows that the tick has happened
    // before the request is looked for.
    ASSERT_TRUE(player->WaitFor([&] { return !(*player)->Timer3->Enabled(); }));
    ASSERT_TRUE(player->WaitFor([&] { return int(site.Requests().size()) == asked + 1; }));
    if (c.offered) {
      ASSERT_TRUE(player->WaitFor([] { return Form11->isVisible(); }));
      EXPECT_EQ(Form11->Edit2->Text(), "0.61");
    } else {
      // There is no event to wait for when nothing should happen. The condition is always false,
      // so this just lets events run for the full time before checking that no form came up.
      player->WaitFor([] { return false; }, 300);
      EXPECT_FALSE(Form11->isVisible());
    }
    EXPECT_TRUE(TextsShown().isEmpty());
  }
}

TEST_F(UpdateCheckTest, DialogCheckBoxDrivesTheStartUpOptions) {
  site.Serve("/zolplayerupdate.htm", "<html><body>0.61</body></html>");
  player->Select((*player)->lastart);
  CheckNow();
  ASSERT_TRUE(player->WaitFor([] { return Form11->isVisible(); }));
  EXPECT_TRUE(Form11->CheckBox1->Checked());
  // The box starts checked because lastart is on. One click has to clear the menu option and, with
  // it, disable autodownload.
  Click(Form11->CheckBox1);
  EXPECT_FALSE((*player)->lastart->Checked());
  EXPECT_FALSE((*player)->autodownload->Enabled());
  Click(Form11->Button1);
  Click(Form11->Button2);
  // The version loses its dot in the file name, so 0.61 gives zolplayer061.exe. The list also
  // fixes the order: Button1 opens the program's address and Button2 the list of changes.
  EXPECT_EQ(
      platform::Recorded(platform::Slot::Browser),
      (QStringList{site.Base() + "/zolplayer061.exe", site.Base() + "/zolplayer/changes.htm"}));
}

TEST_F(UpdateCheckTest, SignedDownloadIsStartedAfterTheExitPathSaves) {
  site.Serve("/zolplayerupdate.htm", "<html><body>1.02</body></html>");
  site.Serve("/zolplayer102.exe", kNewProgram, "application/octet-stream");
  site.Serve("/zolplayer102.exe.sig", SignWithTestKey(kNewProgram), "application/octet-stream");
  TurnOnAutoDownload();
  CheckNow();
  const QString started = ExeDir() + "started.txt";
  // The mark is written by the downloaded program itself, so once it exists the download, the
  // signature check and the start are over. The files below can be read without further waiting.
  ASSERT_TRUE(player->WaitFor([&] { return QFile::exists(started); }));
  const QString program = ExeDir() + "zolplayer102.exe";
  EXPECT_EQ(ReadFile(program), kNewProgram);
  EXPECT_TRUE(QFileInfo(program).permissions() & QFileDevice::ExeOwner);
  // The hand-over file holds the full path of the running executable and a CRLF, which is what the
  // new version needs to remove the old program.
  EXPECT_EQ(
      ReadFile(ExeDir() + kUpdateInfoFile),
      QFile::encodeName(ExeDir() + QFileInfo(QCoreApplication::applicationFilePath()).fileName()) +
          "\r\n");
  EXPECT_TRUE(SettingsSaved());
  EXPECT_EQ(player->Panel(0), "Download complete.");
  // The signature is fetched after the program, and nothing is requested twice.
  EXPECT_EQ(site.Requests(),
            (QStringList{"/zolplayerupdate.htm", "/zolplayer102.exe", "/zolplayer102.exe.sig"}));
}

TEST_F(UpdateCheckTest, FailedDownloadsAreDeletedAndTheProgramRunsOn) {
  // Both words have seven characters, so the tampered program is as long as the real one and only
  // the signature can tell them apart.
  const QByteArray tampered = QByteArray(kNewProgram).replace("started", "pwned!!");
  struct Case {
    const char* what;
    std::function<void(HttpServer&)> serve;
    QString said;
  } cases[] = {
      {"tampered",
       [&](HttpServer& s) {
         s.Serve("/zolplayer102.exe", tampered, "application/octet-stream");
         s.Serve("/zolplayer102.exe.sig", SignWithTestKey(kNewProgram), "application/octet-stream");
       },
       "The downloaded update failed its signature check"},
      {"unsigned",
       [&](HttpServer& s) {
         s.Serve("/zolplayer102.exe", kNewProgram, "application/octet-stream");
         s.Serve("/zolplayer102.exe.sig", "none", "text/html", 404);
       },
       "ZOL Player encountered an error while downloading " + site.Base() +
           "/zolplayer102.exe.sig"},
      {"cut short",
       [&](HttpServer& s) { s.ServeCutShort("/zolplayer102.exe", kNewProgram, 100000); },
       "ZOL Player encountered an error while downloading " + site.Base() + "/zolplayer102.exe"},
      {"sent elsewhere",
       [&](HttpServer& s) {
         // Another port is another site: the redirect is not followed.
         s.Redirect("/zolplayer102.exe", "http://127.0.0.1:1/zolplayer102.exe");
       },
       "ZOL Player encountered an error while downloading " + site.Base() + "/zolplayer102.exe"},
  };
  site.Serve("/zolplayerupdate.htm", "<html><body>1.02</body></html>");
  TurnOnAutoDownload();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dialogs().Clear();
    c.serve(site);
    CheckNow();
    ASSERT_TRUE(WaitShown(1));
    ASSERT_EQ(TextsShown().size(), 1);
    // Only the start of the message is compared, so more detail may follow. For the unsigned
    // program, the address named is that of the .sig file, the request that failed.
    EXPECT_TRUE(TextsShown()[0].startsWith(c.said)) << TextsShown()[0].toStdString();
    EXPECT_FALSE(QFile::exists(ExeDir() + "zolplayer102.exe"));
    EXPECT_FALSE(QFile::exists(ExeDir() + "zolplayer102.exe.part"));
    EXPECT_FALSE(QFile::exists(ExeDir() + kUpdateInfoFile));
    EXPECT_FALSE(QFile::exists(ExeDir() + "started.txt"));
    // Settings are saved on the way out, so their absence shows that the program did not begin to
    // exit after the failed download.
    EXPECT_FALSE(SettingsSaved());
    EXPECT_FALSE((*player)->UpdateDownloading());
  }
}

TEST_F(UpdateCheckTest, DownloadShowsProgressAndCanBeCancelled) {
  site.Serve("/zolplayerupdate.htm", "<html><body>1.02</body></html>");
  // The body is 400 * 1024 = 409600 bytes and is sent slowly, so the box stays up long enough to
  // be cancelled. No signature is served, as the download never gets that far.
  site.ServeSlowly("/zolplayer102.exe", QByteArray(400 * 1024, 'x'), 4096, 20);
  TurnOnAutoDownload();
  CheckNow();
  // A value above zero means data has already arrived, so the cancel hits a download in progress
  // and not one that is still connecting.
  ASSERT_TRUE(player->WaitFor([] { return ProgressBox() && ProgressBox()->value() > 0; }));
  EXPECT_EQ(player->Panel(0), "1.02 version was released! Downloading now, please wait...");
  // The window stays live meanwhile: its menus still work.
  player->Select((*player)->Repeat1);
  EXPECT_TRUE((*player)->Repeat1->Checked());
  Click(ProgressBox()->findChild<QPushButton*>());
  ASSERT_TRUE(player->WaitFor([&] { return !(*player)->UpdateDownloading(); }));
  EXPECT_EQ(player->Panel(0), "Download cancelled.");
  EXPECT_FALSE(QFile::exists(ExeDir() + "zolplayer102.exe.part"));
  // Cancelling is the user's own choice, so it shows in the status panel and raises no error box.
  EXPECT_TRUE(TextsShown().isEmpty());
}

}  // namespace

namespace {

// This test does without the fixture on purpose: no site is written to the registry, so the
// program uses its default address.
TEST(UpdateCheckOffLoopback, TestBackendNeverLeavesLoopback) {
  FreshRegistry();
  Dialogs().Clear();
  // The default site is not reached at all: the check fails as unconnected.
  Player player;
  player.Select(player->CheckNow1);
  ASSERT_TRUE(player.WaitFor([] { return !Dialogs().Asked().empty(); }, 3000));
  EXPECT_EQ(Dialogs().Asked()[0].text, "Could not establish a connection to " + sites::MakerSite());
  // Makes sure the address in the message was not a loopback one, otherwise the failure above
  // would say nothing about leaving loopback.
  EXPECT_FALSE(sites::MakerSite().contains("127.0.0.1"));
}

}  // namespace
