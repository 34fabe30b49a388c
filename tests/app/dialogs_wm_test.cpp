// Every dialog as a user meets it under the window manager: opened from its
// menu with the mouse, its client area is its layout's, it opens where the
// layout puts it, its frame offers the buttons the layout names, and its
// last row of buttons answers a click at the button's place on the screen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <functional>

#include "app/about_box.h"
#include "app/autorun_maker_form.h"
#include "app/minireg.h"
#include "app/new_version_form.h"
#include "app/scheduler_form.h"
#include "app/settings_table.h"
#include "app/shortcuts_form.h"
#include "app/sites.h"
#include "capture/advanced_settings_form.h"
#include "capture/audio_setup_form.h"
#include "capture/broadcast_options_form.h"
#include "capture/capture_view_form.h"
#include "capture/channel_setup_form.h"
#include "capture/fm_station_form.h"
#include "capture/recording_options_form.h"
#include "platform/registry/tregistry.h"
#include "playback/auto_resume_form.h"
#include "playback/file_properties_form.h"
#include "playback/open_url_form.h"
#include "playback/playlist_editor_form.h"
#include "support/desktop.h"
#include "support/http_server.h"
#include "support/media.h"
#include "support/player.h"
#include "support/tv.h"

using namespace testsupport;
namespace dt = testsupport::desktop;

// Prints a rectangle in a failure as "322x327 at 10,20". It stands in the global namespace, as
// QRect does, so that the test library's own stream code finds it by argument-dependent look-up.
static std::ostream& operator<<(std::ostream& os, const QRect& r) {
  return os << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
}

namespace {

// Which centre the frame must share: the main window's, the primary screen's free area, or none.
// Even with Any the frame must lie wholly on the screen.
enum class Place { OnMain, OnScreen, Any };

// One dialog and what is expected of it. The tables are filled before the Player is made, so
// forms, items and buttons are given as functions that read the global pointers when called, not
// when the table is built.
struct Row {
  const char* name;
  std::function<vcl::TForm*()> form;
  std::function<vcl::TMenuItem*()> item;  // chosen from the main menu
  // When this is empty the item is looked for in the main menu.
  std::function<QWidget*()> popup_on;     // or from this widget's pop-up menu
  QSize client;                           // the layout's client area
  Place place;
  bool minimise, maximise;             // the frame's buttons
  // When this is empty nothing is clicked and the check hides the dialog itself.
  std::function<QWidget*()> last_row;  // a button of the last row that closes the dialog, if any
};

// The point the outer rectangle is centred on.
QPoint centre(const QRect& r) { return {r.x() + r.width() / 2, r.y() + r.height() / 2}; }

// Gives the raw text, with a button's ampersands still in it; a widget that is neither label nor
// button gives an empty string.
QString caption_of(const QWidget* w) {
  if (const auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
  return {};
}

// The pixels a one-line caption leaves free in its control (negative: cut off).
int caption_room(const QWidget* w) {
  const auto* label = qobject_cast<const QLabel*>(w);
  // Wrapped and rich-text labels may take several lines, and other widgets have no caption, so a
  // one-line width says nothing about them; 0 counts as fitting.
  if ((label && (label->wordWrap() || label->textFormat() == Qt::RichText)) ||
      (!label && !qobject_cast<const QAbstractButton*>(w)))
    return 0;
  QString text = caption_of(w);
  // A button shows an ampersand as the underline of the next letter, so "&Save" is measured as
  // "Save". Labels are measured with their text as it stands.
  if (!label) text.remove('&');
  if (text.isEmpty() || text.contains('\n')) return 0;
  // A check box 100 px wide with a 13 px indicator, 6 px spacing and 85 px of text gives 100 - 19
  // - 85 = -4: four pixels are cut off. The style is asked for these sizes because they differ
  // between styles.
  int chrome = 0;  // what the control draws beside its text
  QStyle* style = w->style();
  if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))
    chrome = style->pixelMetric(QStyle::PM_IndicatorWidth) +
             style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
  else if (qobject_cast<const QPushButton*>(w))
    chrome = 2 * style->pixelMetric(QStyle::PM_ButtonMargin);
  return w->width() - chrome - w->fontMetrics().horizontalAdvance(text);
}

// What the user sees of a shown dialog, and a click on its last row.
void check_shown(const Row& r, Player& player) {
  // Needs the form to be on the screen already, so it is called from a WhenShown callback. It must
  // leave the form hidden on each path, or the command that opened the dialog could go on waiting.
  SCOPED_TRACE(r.name);
  vcl::TForm* form = r.form();
  const dt::WindowId id = dt::IdOf(form);
  const QRect client = dt::ClientRect(id);
  EXPECT_EQ(client.size(), r.client) << "client area " << client;
  const QRect outer = dt::OuterRect(id);
  EXPECT_TRUE(dt::ScreenRect().contains(outer)) << outer;
  const QRect main = dt::OuterRect(dt::IdOf(player.Main()));
  if (r.place == Place::OnMain) {
    // Halving whole pixels can move a centre by one each way, so the two distances may add up to
    // 2: (1, 1) passes, (2, 1) fails.
    const QPoint d = centre(outer) - centre(main);
    EXPECT_LE(d.manhattanLength(), 2) << "at " << outer << ", the main window at " << main;
  } else if (r.place == Place::OnScreen) {
    const QPoint d = centre(outer) - centre(QGuiApplication::primaryScreen()->availableGeometry());
    EXPECT_LE(d.manhattanLength(), 2) << "at " << outer;
  }
  const QStringList actions = dt::AllowedActions(id);
  // Openbox offers minimising every window with a title bar, whatever it asks.
  if (dt::WindowManager() != "Openbox")
    EXPECT_EQ(actions.contains("_NET_WM_ACTION_MINIMIZE"), r.minimise)
        << actions.join(' ').toStdString();
  // The vertical action alone stands for the maximise button.
  EXPECT_EQ(actions.contains("_NET_WM_ACTION_MAXIMIZE_VERT"), r.maximise)
      << actions.join(' ').toStdString();

  // Every caption fits its control.
  for (QWidget* w : form->findChildren<QWidget*>())
    if (!w->isHidden() && caption_room(w) < 0)  // on every page of the dialog
      ADD_FAILURE() << '"' << caption_of(w).toStdString() << "\" is cut off by " << -caption_room(w)
                    << " px";

  // Without a button to press, hiding the form is what ends the dialog.
  if (!r.last_row) {
    form->Hide();
    return;
  }
  QWidget* button = r.last_row();
  // The place is taken while the dialog is still up. The three checks before the click go from the
  // outside in: no other window on top, inside the client area, no other control over the button.
  // A failed click then comes with its cause.
  const QPoint at = dt::ScreenCenterOf(button);
  EXPECT_EQ(dt::TopmostAt(at), id) << "the button is covered at " << at.x() << "," << at.y();
  EXPECT_TRUE(client.contains(at)) << "the button lies outside the client area";
  EXPECT_EQ(QApplication::widgetAt(at), button) << "another control lies over the button";
  dt::ClickAt(at);
  // The click goes through the desktop and arrives as an event, so the form is given up to three
  // seconds to close.
  EXPECT_TRUE(WaitUntil([&] { return !form->isVisible(); }, 3000)) << "the click did nothing";
  // Whatever failed, the dialog's wait ends.
  if (form->isVisible()) form->close();
  // A form can refuse close() in its close event, so hiding it is the last resort.
  if (form->isVisible()) form->Hide();
}

// Opens each dialog from its menu and checks what the screen shows of it.
void open_each(const std::vector<Row>& rows, Player& player) {
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    bool checked = false;
    // Set before the menu is used, because a modal dialog can hold up the menu choice until it
    // closes; the check has to run while it is open.
    dt::WhenShown(r.form(), [&] {
      check_shown(r, player);
      checked = true;
    });
    const bool chosen = r.popup_on ? dt::ChooseFromPopup(r.popup_on(), r.item())
                                   : dt::ChooseFromMenu(player->MainMenu1, r.item());
    // This leaves open_each at the first item that cannot be chosen, and the rows after it are not
    // tried. The calling test itself goes on.
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(WaitUntil([&] { return checked; }, 12000));
    // The result is not tested: this only gives the dialog time to go, so that it does not cover
    // the menu for the next row.
    WaitUntil([&] { return !r.form()->isVisible(); }, 2000);
  }
}

}  // namespace

TEST(Dialogs, EachFromItsMenuIsWholeInPlaceAndAnswersItsLastRow) {
  ASSERT_TRUE(dt::Available());
  ASSERT_FALSE(dt::WindowManager().isEmpty()) << "runs under a window manager";
  // Audio Setup is the one row centred on the screen, and Playlist Editor the one opened from a
  // pop-up menu, that of ListBox1. None of these frames may offer minimise or maximise.
  const std::vector<Row> rows = {
      {"Capture View Options",
       [] { return Form6; },
       [] { return Form1->CaptureView1; },
       {},
       {322, 327},
       Place::OnMain,
       false,
       false,
       [] { return Form6->Button4; }},
      {"Audio Setup",
       [] { return Form14; },
       [] { return Form1->AudioOptions1; },
       {},
       {161, 241},
       Place::OnScreen,
       false,
       false,
       [] { return Form14->Button1; }},
      {"Broadcasting Options",
       [] { return Form8; },
       [] { return Form1->BroadcastingOptions1; },
       {},
       {524, 340},
       Place::OnMain,
       false,
       false,
       [] { return Form8->Button4; }},
      {"Playlist Editor",
       [] { return Form16; },
       [] { return Form1->PlaylistEditor1; },
       [] { return Form1->ListBox1; },
       {480, 360},
       Place::OnMain,
       false,
       false,
       [] { return Form16->Button5; }},
      {"Open From URL",
       [] { return Form4; },
       [] { return Form1->Url1; },
       {},
       {330, 150},
       Place::OnMain,
       false,
       false,
       [] { return Form4->Button2; }},
      {"Scheduler",
       [] { return Form17; },
       [] { return Form1->Scheduler1; },
       {},
       {636, 317},
       Place::OnMain,
       false,
       false,
       [] { return Form17->Button5; }},
      {"Shortcuts",
       [] { return Form2; },
       [] { return Form1->Shortcuts1; },
       {},
       {354, 462},
       Place::OnMain,
       false,
       false,
       [] { return Form2->Button1; }},
      {"Channel Setup",
       [] { return Form9; },
       [] { return Form1->ChannelSetup1; },
       {},
       {443, 415},
       Place::OnMain,
       false,
       false,
       [] { return Form9->Button3; }},
      {"About",
       [] { return AboutBox; },
       [] { return Form1->About1; },
       {},
       {330, 334},
       Place::OnMain,
       false,
       false,
       [] { return AboutBox->OKButton; }},
  };
  Player player;
  ASSERT_TRUE(ChooseCard(player));  // the capture settings are offered
  // The dialogs are compared with the main window's place, so it must have stopped moving before
  // the first one opens.
  ASSERT_TRUE(dt::WaitSettled(dt::IdOf(player.Main())));
  open_each(rows, player);
}

TEST(Dialogs, ThoseOfAFileFromTheirMenusAreWholeInPlace) {
  ASSERT_TRUE(dt::Available());
  const QString clip = TempClip("film.avi", 3.0, true, false, 160, 120);
  // Both rows leave the last button out, so these dialogs are measured and hidden but not clicked.
  const std::vector<Row> rows = {
      {"File Properties",
       [] { return Form5; },
       [] { return Form1->FileProprieties1; },
       {},
       {379, 522},
       Place::OnMain,
       false,
       false,
       {}},
      {"Autorun.inf Maker",
       [] { return Form7; },
       [] { return Form1->arun; },
       {},
       {443, 324},
       Place::OnMain,
       false,
       false,
       {}},
  };
  Player player;
  player.OpenFiles({clip});
  // The Autorun.inf Maker only shows a message when no file is playing, so its form would never
  // come up without this.
  ASSERT_TRUE(player.WaitPlaying());
  ASSERT_TRUE(dt::WaitSettled(dt::IdOf(player.Main())));
  open_each(rows, player);
}

TEST(Dialogs, TheFirstResumeQuestionIsWholeOnTheMainWindow) {
  ASSERT_TRUE(dt::Available());
  const QString clip = TempClip("film.avi", 3.0, true, false, 160, 120);
  {
    Player first;
    first->Exit1Click(nullptr);  // a complete settings key
  }
  const QString key = settings::kSettingsKey + QString("\\");
  // The same number, 1, ties the name to its position. The values are written after the first
  // player has ended and before the second starts, so that the second finds them in place.
  PutRegString(registry::HKEY_CURRENT_USER, settings::kResumeNames + QString("1"), clip);
  PutRegString(registry::HKEY_CURRENT_USER, settings::kResumePositions + QString("1"), "10000000");
  PutRegDword(registry::HKEY_CURRENT_USER, key + "VALUE16", 1);
  Player player;
  ASSERT_TRUE(dt::WaitSettled(dt::IdOf(player.Main())));
  // No menu item is given: opening the file brings up this question, and check_shown does not use
  // those two fields.
  const Row row{
      "Auto Resume", [] { return Form10; },         {}, {}, {380, 150}, Place::OnMain, false,
      false,         [] { return Form10->Button1; }};
  bool checked = false;
  dt::WhenShown(Form10, [&] {
    check_shown(row, player);
    checked = true;
  });
  player.OpenFiles({clip});
  // Read without a wait, so the question must have been shown and answered by the time OpenFiles
  // returns.
  EXPECT_TRUE(checked);
}

TEST(Dialogs, AdvancedSettingsFromCaptureViewOptionsIsWholeOnTheMainWindow) {
  ASSERT_TRUE(dt::Available());
  Player player;
  ASSERT_TRUE(ChooseCard(player));
  ASSERT_TRUE(dt::WaitSettled(dt::IdOf(player.Main())));
  const Row row{"Advanced Settings",
                [] { return Form15; },
                {},
                {},
                {219, 233},
                Place::OnMain,
                false,
                false,
                [] { return Form15->Button2; }};
  bool checked = false;
  // The inner dialog's callback is set first, because the outer one's callback clicks the button
  // that opens it.
  dt::WhenShown(Form15, [&] {
    check_shown(row, player);
    checked = true;
  });
  dt::WhenShown(Form6, [&] {
    dt::ClickAt(dt::ScreenCenterOf(Form6->Button7));  // "Advanced"
    // Cancel is pressed only after the inner dialog has been checked and closed; until then it
    // could cover the button or hold back the click.
    EXPECT_TRUE(WaitUntil([&] { return checked; }, 12000));
    dt::ClickAt(dt::ScreenCenterOf(Form6->Button4));  // "Cancel"
  });
  ASSERT_TRUE(dt::ChooseFromMenu(player->MainMenu1, player->CaptureView1));
  EXPECT_TRUE(checked);
  EXPECT_FALSE(Form6->isVisible());
}

TEST(Dialogs, TheNewVersionOfferIsWholeOnTheMainWindow) {
  ASSERT_TRUE(dt::Available());
  HttpServer site;
  site.Serve("/zolplayerupdate.htm", "<html><body>0.61</body></html>");
  {
    registry::TRegistry reg;
    reg.OpenKey(sites::kSitesKey, true);
    reg.WriteString("Maker", site.Base());
  }
  Player player;
  ASSERT_TRUE(dt::WaitSettled(dt::IdOf(player.Main())));
  const Row row{
      "New Version", [] { return Form11; },         {}, {}, {329, 153}, Place::OnMain, false,
      false,         [] { return Form11->Button3; }};
  bool checked = false;
  dt::WhenShown(Form11, [&] {
    check_shown(row, player);
    checked = true;
  });
  ASSERT_TRUE(dt::ChooseFromMenu(player->MainMenu1, player->CheckNow1));
  // The offer depends on a page fetched over HTTP, so it may appear only after the menu choice has
  // returned.
  EXPECT_TRUE(WaitUntil([&] { return checked; }, 12000));
}

TEST(Dialogs, TheStationEditorFromItsPopupIsWholeOnTheMainWindow) {
  ASSERT_TRUE(dt::Available());
  Player player;
  ASSERT_TRUE(ChooseCard(player));
  player.Press(player->SpeedButton10);  // FM mode
  ASSERT_TRUE(player->InFmMode());
  // Puts at least one station in the list, so that item(0) below is a real row.
  player.Select(player->Add2);  // the station tuned now
  ASSERT_GT(player->ListBox2->Count(), 0);
  ASSERT_TRUE(dt::WaitSettled(dt::IdOf(player.Main())));
  // visualItemRect counts from the viewport's corner, so the corner's place on the screen is
  // added: a viewport at (300, 200) and a row centre at (40, 8) give a click at (340, 208). The
  // click selects the station before its pop-up menu is opened.
  dt::ClickAt(dt::ScreenRectOf(player->ListBox2->viewport()).topLeft() +
              player->ListBox2->visualItemRect(player->ListBox2->item(0)).center());
  const Row row{"FM station editor",
                [] { return Form12; },
                {},
                {},
                {165, 140},
                Place::OnMain,
                false,
                false,
                [] { return Form12->Button2; }};
  bool checked = false;
  dt::WhenShown(Form12, [&] {
    check_shown(row, player);
    checked = true;
  });
  ASSERT_TRUE(dt::ChooseFromPopup(player->ListBox2, player->Edit1));
  EXPECT_TRUE(WaitUntil([&] { return checked; }, 12000));
}

TEST(Dialogs, CentredOnAMainWindowPartlyOffTheScreenTheyStayOnIt) {
  ASSERT_TRUE(dt::Available());
  Player player;
  ASSERT_TRUE(dt::WaitSettled(dt::IdOf(player.Main())));
  player->SetLeft(-500);
  player->SetTop(-300);
  ASSERT_TRUE(dt::WaitSettled(dt::IdOf(player.Main())));
  // Makes sure the window manager really let the window go so far left; had it been pulled back,
  // the check below would prove nothing.
  ASSERT_LT(dt::OuterRect(dt::IdOf(player.Main())).left(), -200);
  bool checked = false;
  // check_shown is not used here: a dialog kept on the screen need not share its centre with a
  // main window that is partly off it.
  dt::WhenShown(AboutBox, [&] {
    const QRect outer = dt::OuterRect(dt::IdOf(AboutBox));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(outer)) << outer;
    AboutBox->Hide();
    checked = true;
  });
  // Chosen through the player and not with the mouse, since the top of the window, where the menu
  // is, lies above the screen.
  player.Select(player->About1);
  EXPECT_TRUE(WaitUntil([&] { return checked; }, 12000));
}
