/*
 * Connects the labelled edit and the arrow buttons to their handlers, which run inside SafeCall,
 * and lays out their parts.
 */
#include "platform/vcl/extctrls.h"

#include <algorithm>

namespace vcl {

// The label belongs to the edit's parent, because a child of the edit would be clipped to it.
// Moving the edit alone therefore leaves the label behind; Place moves both.
TLabeledEdit::TLabeledEdit(QWidget* parent)
    : TControlT<QLineEdit>(parent), label_(new QLabel(parent)) {
  QObject::connect(this, &QLineEdit::textChanged, this,
                   [this] { SafeCall([this] { Fire(OnChange, this); }); });
}

void TLabeledEdit::Place(int left, int top, int width) {
  setGeometry(left, top, width, 21);
  // With top at 100 the label covers 84 to 98, one pixel clear of the edit.
  label_->setGeometry(left, top - 16, width, 15);
}

TUpDown::TUpDown(QWidget* parent)
    : TControlT<QWidget>(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  QObject::connect(up_, &QToolButton::clicked, this, [this] { Press(btNext); });
  QObject::connect(down_, &QToolButton::clicked, this, [this] { Press(btPrev); });
}

// std::clamp needs an upper bound not below the lower one, so with Min 10 and Max 5 the position
// becomes 10.
void TUpDown::SetPosition(int v) { position_ = std::clamp(v, min_, std::max(min_, max_)); }

void TUpDown::Press(TUDBtnType button) {
  // At a limit the position stays put, but OnClick still fires.
  SetPosition(position_ + (button == btNext ? 1 : -1));
  SafeCall([&] {
    if (OnClick) OnClick(this, button);
  });
}

void TUpDown::resizeEvent(QResizeEvent*) {
  const int half = height() / 2;
  up_->setGeometry(0, 0, width(), half);
  // The lower button takes the odd pixel: a height of 21 splits into 10 and 11.
  down_->setGeometry(0, half, width(), height() - half);
}

}  // namespace vcl
