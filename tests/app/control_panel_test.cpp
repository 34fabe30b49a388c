// The control panel's row and the menus as they are drawn: nothing overlaps,
// nothing is cut off, separators are lines only.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QWindow>
#include <functional>

#include "support/media.h"
#include "support/player.h"

using namespace testsupport;

namespace {

// Every visible control of the row, with its rectangle in the window.
std::vector<std::pair<QWidget*, QRect>> row_controls(TForm1* form) {
  std::vector<std::pair<QWidget*, QRect>> out;
  // Only direct children are taken, because a widget nested inside a control would count as
  // overlapping its own parent. Mapping to the form gives all rectangles one coordinate system.
  for (QWidget* w : form->Panel1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->isVisible()) out.emplace_back(w, QRect(w->mapTo(form, QPoint(0, 0)), w->size()));
  return out;
}

// Leaves the volume at its maximum, so a second call on the same form starts from there.
void expect_row_fits(TForm1* form) {
  const auto controls = row_controls(form);
  // An empty or half-built row would pass the checks below without testing anything.
  EXPECT_GE(controls.size(), 22u);
  for (size_t i = 0; i < controls.size(); ++i) {
    const auto& [w, r] = controls[i];
    EXPECT_TRUE(form->rect().contains(r)) << w->objectName().toStdString() << " at " << r.x()
                                          << ".." << r.right() << " of " << form->width();
    // Starting at i + 1 compares each pair once and no control with itself: 22 controls make 231
    // pairs.
    for (size_t j = i + 1; j < controls.size(); ++j)
      EXPECT_FALSE(r.intersects(controls[j].second))
          << w->objectName().toStdString() << " and "
          << controls[j].first->objectName().toStdString();
  }
  // The volume knob at its far end keeps clear of "Volume".
  QSlider* volume = form->SoundLevel;
  volume->setValue(volume->maximum());
  QStyleOptionSlider opt;
  // initFrom copies the general widget state only. Range and position are filled in by hand, since
  // the style places the knob from this option and not from the slider.
  opt.initFrom(volume);
  opt.orientation = volume->orientation();
  opt.minimum = volume->minimum();
  opt.maximum = volume->maximum();
  opt.sliderPosition = opt.sliderValue = volume->value();
  const QRect knob =
      volume->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, volume);
  const int knob_end = volume->mapTo(form, knob.topRight()).x();
  // With the knob ending at x = 100, the label may begin at 103 or later.
  EXPECT_GE(form->Label3->mapTo(form, QPoint(0, 0)).x(), knob_end + 3);
}

}  // namespace

TEST(ControlPanel, RowFitsAtTheDesignedAndTheSmallestWidth) {
  Player player;
  TForm1* form = player.Main();
  // Visibility and layout count only once the window is really on screen, so measuring waits for
  // that.
  ASSERT_TRUE(
      WaitUntil([&] { return form->windowHandle() && form->windowHandle()->isExposed(); }, 5000));
  EXPECT_EQ(form->Width(), 647);
  expect_row_fits(form);

  // 420 is below the form's minimum, so the window stops at its minimum width and the row is
  // checked at its tightest.
  form->SetWidth(420);
  WaitUntil([&] { return form->width() == form->minimumWidth(); }, 5000);
  EXPECT_GT(form->width(), 420);
  EXPECT_EQ(form->width(), form->minimumWidth());
  expect_row_fits(form);
}

TEST(ControlPanel, SeparatorsAreLinesWithoutText) {
  Player player;
  int separators = 0;
  // A lambda declared with auto could not call itself by name; std::function makes the walk
  // through submenus possible.
  std::function<void(vcl::TMenuItem*)> walk = [&](vcl::TMenuItem* item) {
    for (int i = 0; i < item->Count(); ++i) {
      vcl::TMenuItem* child = item->Items(i);
      if (child->Caption() == "-") {
        ++separators;
        EXPECT_TRUE(child->Action()->isSeparator());
        EXPECT_TRUE(child->Action()->text().isEmpty()) << item->Caption().toStdString();
      }
      walk(child);
    }
  };
  walk(player->MainMenu1->Items());
  walk(player->PopupMenu1->Items());
  // Without this, menus with no separators at all would pass.
  EXPECT_GT(separators, 0);
}
