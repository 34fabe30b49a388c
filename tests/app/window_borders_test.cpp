// Every form's border as the window manager gets it: style, title bar and
// title-bar buttons, and a caption that fits its frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>
#include <QWindow>
#include <optional>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/wm_frame.h"
#include "playback/auto_resume_form.h"
#include "support/desktop.h"
#include "support/media.h"
#include "support/player.h"

using namespace testsupport;
namespace desktop = testsupport::desktop;

namespace {

// Whether the window manager lets the user resize the window.
bool may_resize(const QWidget* w) {
  return desktop::AllowedActions(desktop::IdOf(w)).contains("_NET_WM_ACTION_RESIZE");
}

// The cast decides for the first widget of that name, so a name that is missing and one that
// belongs to something other than a form both give null.
vcl::TForm* form_named(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name) return dynamic_cast<vcl::TForm*>(w);
  return nullptr;
}

// Shows the form without its show handler and waits for its frame.
std::optional<QMargins> show_framed(vcl::TForm* form, bool run_handler = false) {
  // The handler is taken off only for the call to Show and put back straight after it, so the form
  // is left as it was found.
  const vcl::TNotifyEvent handler = form->OnShow;
  if (!run_handler) form->OnShow = {};
  form->Show();
  form->OnShow = handler;
  // The wait's outcome is not looked at. After five seconds without a frame the function still
  // returns what WmFrame gives, and the callers assert that it holds a value.
  WaitUntil(
      [&] {
        return form->windowHandle() && form->windowHandle()->isExposed() && vcl::WmFrame(form);
      },
      5000);
  return vcl::WmFrame(form);
}

}  // namespace

TEST(WindowBorders, EveryFormHasTheBorderOfItsLayout) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  using vcl::TFormBorderStyle;
  // The columns from close onwards are the buttons the form asks the window manager for; they are
  // compared only in rows with a title.
  struct Row {
    const char* form;
    TFormBorderStyle style;
    bool title, close, minimise, maximise;
  };
  const Row rows[] = {
      {"Form1", vcl::bsSizeable, true, true, true, true},
      {"Form20", vcl::bsSizeable, true, true, true, true},
      {"ColorControlForm", vcl::bsNone, false, false, false, false},
      {"Form2", vcl::bsDialog, true, false, false, false},
      {"Form4", vcl::bsDialog, true, false, false, false},
      {"Form6", vcl::bsDialog, true, false, false, false},
      {"Form8", vcl::bsDialog, true, false, false, false},
      {"Form10", vcl::bsDialog, true, false, false, false},
      {"Form14", vcl::bsSingle, true, false, false, false},
      {"AboutBox", vcl::bsDialog, true, true, false, false},
      {"Form7", vcl::bsDialog, true, true, false, false},
      {"Form9", vcl::bsDialog, true, true, false, false},
      {"Form11", vcl::bsDialog, true, true, false, false},
      {"Form12", vcl::bsDialog, true, true, false, false},
      {"Form15", vcl::bsDialog, true, true, false, false},
      {"Form16", vcl::bsDialog, true, true, false, false},
      {"Form17", vcl::bsDialog, true, true, false, false},
      {"Form5", vcl::bsSingle, true, true, false, false},
      {"Form13", vcl::bsSingle, true, true, true, false},
      {"Form18", vcl::bsDialog, false, false, false, false},
  };
  Player player;
  int forms = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    forms += dynamic_cast<vcl::TForm*>(w) != nullptr;
  // Each top-level form must have a row, so a form added to the program fails here until its
  // border is entered in the table.
  EXPECT_EQ(forms, int(std::size(rows)));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.form);
    vcl::TForm* form = form_named(r.form);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->BorderStyle(), r.style);
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_EQ(bool(flags & Qt::FramelessWindowHint), r.style == vcl::bsNone);
    if (r.title) {
      const desktop::FrameButtons asked = desktop::AskedButtons(desktop::IdOf(form));
      EXPECT_EQ(asked.close, r.close);
      EXPECT_EQ(asked.minimise, r.minimise);
      EXPECT_EQ(asked.maximise, r.maximise);
    }

    // The handlers stay out of it because only the border is of interest here. "No frame yet" is
    // an empty optional, while a borderless window has a frame whose four margins are zero.
    const std::optional<QMargins> frame = show_framed(form);
    ASSERT_TRUE(frame) << "no frame";
    // A title bar is the frame's top, well above its other sides.
    EXPECT_EQ(frame->top() > frame->bottom() + 8, r.title) << frame->top();
    if (r.style == vcl::bsNone) {
      EXPECT_EQ(*frame, QMargins());
    } else {
      // Resizing is checked from two sides: what the window manager allows, and the form's own
      // limits, where equal minimum and maximum sizes mean a fixed size.
      EXPECT_EQ(may_resize(form), r.style == vcl::bsSizeable);
      EXPECT_EQ(form->minimumSize() == form->maximumSize(), r.style != vcl::bsSizeable);
    }
    if (form != player.Main()) form->Hide();
  }
}

TEST(WindowBorders, AutoResumeCaptionFitsBesideTheFrameButtons) {
  Player player;
  ASSERT_TRUE(Form10);
  // Here the show handler does run, so the width measured below is the one the form has after its
  // own start-up code.
  const std::optional<QMargins> frame = show_framed(Form10, true);
  ASSERT_TRUE(frame);
  ASSERT_EQ(Form10->Caption(), "ZOL Player Auto Resume Playback");
  // The frame's title font; four square buttons of the title bar's height
  // (icon, minimise, maximise, close) are drawn whatever the window asks.
  QFont title("Sans");
  title.setPointSize(8);
  title.setBold(true);
  const int text = QFontMetrics(title).horizontalAdvance(Form10->Caption());
  // The buttons are square, so the top margin serves as their width: a top of 20 gives 80 for the
  // four. With side margins of 1 each, the form must then be at least the text plus 98 wide, 16 of
  // that being spare room.
  const int buttons = 4 * frame->top();
  EXPECT_GE(Form10->Width(), text + buttons + frame->left() + frame->right() + 16)
      << "caption " << text << " buttons " << buttons;
  Form10->Hide();
}
