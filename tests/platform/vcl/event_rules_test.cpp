// The platform's event rules that Qt does not follow by itself.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QTest>

#include "platform/vcl/align.h"
#include "platform/vcl/application.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "support/media.h"

using namespace vcl;

// Assigning a property from code fires the same event as the user's action would, but only when
// the stored value really changes.
TEST(EventRules, SettingFromCodeFiresTheChangeEvents) {
  TForm form;
  auto* bar = new TTrackBar(&form);
  bar->SetMax(100);
  int changes = 0;
  bar->OnChange = [&](TObject*) { ++changes; };
  bar->SetPosition(40);
  bar->SetPosition(40);   // no change, no event
  // Going from 40 to 100 is the second change; with the first, from the initial position to 40,
  // that makes two events.
  bar->SetPosition(500);  // clamped to the maximum
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(bar->Position(), 100);

  auto* box = new TCheckBox(&form);
  int clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  // A check box reports a changed mark through OnClick; setting the same state again is silent.
  box->SetChecked(true);
  box->SetChecked(true);
  EXPECT_EQ(clicks, 1);
}

// A button's Click() ignores the enabled state, while a menu item's Click() respects it.
TEST(EventRules, ClicksOfButtonsAndMenuItems) {
  TForm form;
  auto* button = new TSpeedButton(&form);
  int button_clicks = 0;
  button->OnClick = [&](TObject*) { ++button_clicks; };
  button->SetEnabled(false);
  button->Click();  // from code: runs whatever the enabled state
  EXPECT_EQ(button_clicks, 1);

  TPopupMenu menu(&form);
  auto* item = new TMenuItem(&form, "Repeat");
  menu.Add(item);
  item->SetAutoCheck(true);
  std::vector<bool> seen;
  item->OnClick = [&](TObject*) { seen.push_back(item->Checked()); };
  // This sets the mark, so the handler sees true. The Click() after it clears the mark again and
  // the handler sees false, which leaves the item unchecked.
  item->Action()->trigger();  // as the menu selects it: the mark toggles first
  item->Click();
  item->SetEnabled(false);
  item->Click();  // disabled: nothing
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_FALSE(item->Action()->isChecked());

  // Radio items of one group exclude each other.
  auto* a = new TMenuItem(&form, "A");
  auto* b = new TMenuItem(&form, "B");
  // Exclusion needs the same group index on both items; with automatic checking, clicking B marks
  // it and clears A.
  for (auto* r : {a, b}) {
    r->SetRadioItem(true);
    r->SetAutoCheck(true);
    r->SetGroupIndex(7);
    menu.Add(r);
  }
  a->Click();
  b->Click();
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
}

// An exception that leaves an event handler is caught and shown in a message box, with the
// application's title as caption and a period added to the text. The scripted dialogs record the
// box instead of waiting for a user.
TEST(EventRules, AnExceptionLeavingAHandlerGoesToTheErrorBox) {
  ScriptedDialogs& dialogs = UseScriptedDialogs();
  Application()->SetTitle("ZOL Player");
  TForm form;
  auto* button = new TSpeedButton(&form);
  button->OnClick = [](TObject*) { throw std::runtime_error("Cannot open file \"x\""); };
  form.show();
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(dialogs.Asked().size(), 1u);
  EXPECT_EQ(dialogs.Asked()[0].caption, "ZOL Player");
  EXPECT_EQ(dialogs.Asked()[0].text, "Cannot open file \"x\".");
}

// OnShow fires when a hidden form becomes visible, so the second Show() in a row adds nothing and
// the one after Hide() does.
TEST(EventRules, TimersRestartAndShowEventsComeOnlyWhenShown) {
  TForm form;
  int shows = 0;
  form.OnShow = [&](TObject*) { ++shows; };
  form.Show();
  form.Show();  // already visible
  form.Hide();
  form.Show();
  EXPECT_EQ(shows, 2);

  TTimer timer(&form);
  timer.SetInterval(300);
  int ticks = 0;
  timer.OnTimer = [&](TObject*) { ++ticks; };
  // Restarting the count again and again keeps it from firing.
  QElapsedTimer clock;
  clock.start();
  // The loop runs for twice the interval but starts the count anew on each pass, even though the
  // interval stays 300. Without that restart a tick would come after about 300 ms.
  while (clock.elapsed() < 600) {
    timer.SetInterval(300);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_EQ(ticks, 0);
  // Left alone, the timer fires; the generous limit allows for a slow machine.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return ticks > 0; }, 3000));
}

// The bottom panel takes the full width and 50 of the 300 rows. The left panel gets 100 columns of
// the remaining 250 rows, whatever its own height of 10, and the client panel fills the rest.
TEST(EventRules, DockedControlsShareTheClientArea) {
  TForm form;
  form.resize(400, 300);
  auto* bottom = new TPanel(&form);
  bottom->resize(400, 50);
  bottom->SetAlign(alBottom);
  auto* left = new TPanel(&form);
  left->resize(100, 10);
  left->SetAlign(alLeft);
  auto* client = new TPanel(&form);
  client->SetAlign(alClient);
  form.show();
  EXPECT_EQ(bottom->geometry(), QRect(0, 250, 400, 50));
  EXPECT_EQ(client->geometry(), QRect(100, 0, 300, 250));
  // A hidden panel gives up its strip, so the client panel grows from 300 to 400 columns.
  left->SetVisible(false);
  EXPECT_EQ(client->geometry(), QRect(0, 0, 400, 250));
}
