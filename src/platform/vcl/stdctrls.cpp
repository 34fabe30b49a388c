/*
 * Implements a radio group and a drop-down list over Qt widgets and turns user actions into
 * handler calls. In the radio group a button's id in the Qt group equals its position in buttons_,
 * so the checked id serves directly as ItemIndex. Changes of the items, the columns or the size
 * all end in arrange(), which places every button anew.
 */
#include "platform/vcl/stdctrls.h"

#include <algorithm>

namespace vcl {

TRadioGroup::TRadioGroup(QWidget* parent) : TControlT<QGroupBox>(parent) {
  group_.setExclusive(true);
  QObject::connect(&group_, &QButtonGroup::idClicked, this,
                   [this](int) { SafeCall([this] { Fire(OnClick, this); }); });
}

void TRadioGroup::SetItems(const QStringList& items) {
  for (QRadioButton* b : buttons_) {
    group_.removeButton(b);
    delete b;
  }
  buttons_.clear();
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], this);
    group_.addButton(b, i);
    // A child added to a parent that is already visible stays hidden until it is shown.
    b->show();
    buttons_.push_back(b);
  }
  arrange();
}

QStringList TRadioGroup::Items() const {
  QStringList items;
  for (const QRadioButton* b : buttons_) items << b->text();
  return items;
}

void TRadioGroup::SetColumns(int columns) {
  // arrange() divides by this number, so it never drops below 1.
  columns_ = std::max(1, columns);
  arrange();
}

int TRadioGroup::ItemIndex() const { return group_.checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
  // Choosing the current item again fires nothing.
  if (index == ItemIndex()) return;
  if (index < 0 || index >= static_cast<int>(buttons_.size())) {
    // An exclusive group never unchecks its last button by itself.
    group_.setExclusive(false);
    for (QRadioButton* b : buttons_) b->setChecked(false);
    group_.setExclusive(true);
  } else {
    buttons_[index]->setChecked(true);
  }
  // Qt's idClicked does not come from setChecked, so the handler is called here. It runs without
  // SafeCall, so its exception reaches the caller.
  Fire(OnClick, this);
}

QRadioButton* TRadioGroup::Button(int index) const {
  return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[index] : nullptr;
}

void TRadioGroup::resizeEvent(QResizeEvent* e) {
  QGroupBox::resizeEvent(e);
  arrange();
}

// Items fill the columns top to bottom, evenly spaced below the caption.
void TRadioGroup::arrange() {
  const int count = static_cast<int>(buttons_.size());
  if (count == 0) return;
  // Rounds up: 5 items in 2 columns give 3 rows, and item 4 lands in column 4 / 3 = 1, row 4 % 3 =
  // 1.
  const int rows = (count + columns_ - 1) / columns_;
  const int top = 18, side = 8;
  const int column_width = std::max(1, (width() - 2 * side) / columns_);
  const int row_height = std::max(1, (height() - top - 4) / rows);
  for (int i = 0; i < count; ++i)
    buttons_[i]->setGeometry(side + (i / rows) * column_width, top + (i % rows) * row_height,
                             column_width, std::min(row_height, 20));
}

TComboBox::TComboBox(QWidget* parent) : TControlT<QComboBox>(parent) {
  setEditable(false);
  // Qt emits activated only for a choice by the user, so SetItems and SetItemIndex do not run
  // OnChange.
  QObject::connect(this, &QComboBox::activated, this,
                   [this](int) { SafeCall([this] { Fire(OnChange, this); }); });
}

void TComboBox::SetItems(const QStringList& items) {
  clear();
  addItems(items);
}

}  // namespace vcl
