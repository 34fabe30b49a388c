// Message boxes as a user meets them under the window manager: each lies
// above every window of the program, stay-on-top ones included, is
// transient for the window that raised it, and answers Enter.
#include <gtest/gtest.h>

#include <QTabBar>
#include <QTabWidget>

#include "app/minireg.h"
#include "app/scheduler_form.h"
#include "app/settings_table.h"
#include "app/sites.h"
#include "capture/channel_setup_form.h"
#include "platform/registry/tregistry.h"
#include "platform/win/mixer.h"
#include "playback/file_properties_form.h"
#include "playback/title_selection_form.h"
#include "support/desktop.h"
#include "support/http_server.h"
#include "support/media.h"
#include "support/player.h"
#include "support/tv.h"

using namespace testsupport;
namespace dt = testsupport::desktop;

namespace {

// The window lies above the program's other windows, transient for `raiser`.
void check_above(const QWidget* box, const QWidget* raiser) {
  // The checks use the window manager's ids, because stacking and transient links are facts of the
  // desktop and not of the Qt widgets.
  const dt::WindowId id = dt::IdOf(box);
  const dt::WindowId from = dt::IdOf(raiser);
  EXPECT_EQ(dt::TransientFor(id), from)
      << "transient for another window: " << dt::Title(dt::TransientFor(id)).toStdString();
  // Only viewable windows whose title starts with "ZOL Player" are compared here; the box itself
  // is skipped.
  for (dt::WindowId other : dt::Stacking())
    if (other != id && dt::Viewable(other) && dt::Title(other).startsWith("ZOL Player"))
      EXPECT_TRUE(dt::StackedAbove(id, other)) << "under " << dt::Title(other).toStdString();
  // The hit test at the centre also catches a covering window that the title filter above leaves
  // out.
  const QPoint middle = dt::ClientRect(id).center();
  EXPECT_EQ(dt::TopmostAt(middle), id) << "covered";
}

// What the user sees of the box raised from `raiser`, then Enter on it.
void check_box(QWidget* box, const QWidget* raiser, bool& checked) {
  // The position is checked first, since Enter closes the box and its window can then no longer be
  // compared.
  check_above(box, raiser);
  dt::Key(Qt::Key_Return);
  EXPECT_TRUE(WaitUntil([&] { return !box->isVisible(); }, 3000)) << "Enter did nothing";
  // If Enter failed, the box is closed here so that the code that raised it can carry on. The flag
  // is set last, so a caller waiting for it resumes only after all the checks.
  if (box->isVisible()) box->close();
  checked = true;
}

void stay_on_top_saved() {
  {
    // The first player must be gone before the value is written, so that nothing it saves on its
    // way out can replace the 1 that the next player is to read.
    Player first;
    first->Exit1Click(nullptr);  // a complete settings key
  }
  PutRegDword(registry::HKEY_CURRENT_USER, settings::kSettingsKey + QString("\\VALUE66"),
              1);  // "Stay On Top"
}

}  // namespace

TEST(ModalBoxes, TheStartUpBoxLiesAboveTheStayOnTopMainWindow) {
  ASSERT_TRUE(dt::Available());
  stay_on_top_saved();
  // The mixer failure and the box handler are both set before the player is built, because the box
  // comes up during start-up. Form1 is a global read when the handler runs, so it need not exist
  // yet when the handler is registered.
  win::SimMixer().SetFailure(win::MixerResult::NoMixer);
  dt::ShowBoxesOnScreen();
  bool checked = false;
  dt::WhenBoxShown([&](QWidget* box) { check_box(box, Form1, checked); });
  Player player;
  EXPECT_TRUE(WaitUntil([&] { return checked; }, 12000));
}

// Each block has its own flag, captured by reference, and waits for it before leaving the scope.
// The blocks share one player and run in order.
TEST(ModalBoxes, ABoxFromEachStayOnTopWindowLiesAboveAll) {
  ASSERT_TRUE(dt::Available());
  stay_on_top_saved();
  const QString garbage = MakeGarbage(TempDir() + "noise.avi");
  Player player;
  ASSERT_TRUE(ChooseCard(player));
  ASSERT_TRUE(dt::WaitSettled(dt::IdOf(player.Main())));
  dt::ShowBoxesOnScreen();
  {
    SCOPED_TRACE("the main window: an unplayable file");
    bool checked = false;
    dt::WhenBoxShown([&](QWidget* box) { check_box(box, Form1, checked); });
    player.OpenFiles({garbage});
    EXPECT_TRUE(WaitUntil([&] { return checked; }, 12000));
  }
  {
    SCOPED_TRACE("Channel Setup: an import that is no registry file");
    bool shown = false;
    dt::WhenShown(Form9, [&] { shown = true; });
    ASSERT_TRUE(dt::ChooseFromMenu(player->MainMenu1, player->ChannelSetup1));
    ASSERT_TRUE(WaitUntil([&] { return shown; }, 12000));
    bool checked = false;
    dt::WhenBoxShown([&](QWidget* box) { check_box(box, Form9, checked); });
    // The answer is queued before the click, because the click is what asks for a file.
    Dialogs().AnswerFiles({garbage});
    dt::ClickAt(dt::ScreenCenterOf(Form9->Button9));
    EXPECT_TRUE(WaitUntil([&] { return checked; }, 12000));
    // Channel Setup is hidden so that it is not among the viewable windows compared in the next
    // block.
    Form9->Hide();
  }
  {
    SCOPED_TRACE("a modal dialog: the Scheduler over the main window");
    bool checked = false;
    // The handler is registered before the menu choice and closes the dialog itself, since a modal
    // dialog can hold up the menu call until it is closed.
    dt::WhenShown(Form17, [&] {
      check_above(Form17, Form1);
      dt::ClickAt(dt::ScreenCenterOf(Form17->Button5));
      checked = true;
    });
    ASSERT_TRUE(dt::ChooseFromMenu(player->MainMenu1, player->Scheduler1));
    // The flag says only that the click was sent, so the wait also needs the dialog to have
    // disappeared.
    EXPECT_TRUE(WaitUntil([&] { return checked && !Form17->isVisible(); }, 12000));
  }
}

TEST(ModalBoxes, TheNameSelectionLiesAboveFileProperties) {
  ASSERT_TRUE(dt::Available());
  HttpServer site;
  site.Serve("/find", R"(<html><body><a href="/title/tt1/">The Film (1999)</a></body></html>)");
  {
    // The site's address and name are stored before the player starts, so the film search goes to
    // the test's own server. The inner scope releases the registry object first.
    registry::TRegistry reg;
    reg.OpenKey(sites::kSitesKey, true);
    reg.WriteString("Movies", site.Base());
    reg.WriteString("MoviesName", "FixtureDB");
  }
  Player player;
  ASSERT_TRUE(dt::WaitSettled(dt::IdOf(player.Main())));
  bool shown = false;
  dt::WhenShown(Form5, [&] { shown = true; });
  player.Select(player->InfoFile1);
  ASSERT_TRUE(WaitUntil([&] { return shown; }, 12000));
  QTabBar* tabs = Form5->PageControl1->tabBar();  // the movie page, as a click on its tab
  // tabRect is relative to the tab bar, so the bar's top left corner on the screen is added to get
  // the point to click. Index 1 is the second tab.
  dt::ClickAt(dt::ScreenRectOf(tabs).topLeft() + tabs->tabRect(1).center());
  ASSERT_EQ(Form5->PageControl1->currentIndex(), 1);
  Type(Form5->Edit15, "The Film");
  bool checked = false;
  dt::WhenShown(Form20, [&] {
    // The expected owner is Form5, the window whose button started the search, and not the main
    // window.
    check_above(Form20, Form5);
    dt::ClickAt(dt::ScreenCenterOf(Form20->Button2));
    checked = true;
  });
  dt::ClickAt(dt::ScreenCenterOf(Form5->Button5));
  EXPECT_TRUE(WaitUntil([&] { return checked && !Form20->isVisible(); }, 12000));
  Form5->Hide();
}
