/*
 * Builds menus as a tree of items, each wrapping one QAction. An item's child list and its
 * submenu's actions are changed together, so both keep the same order. A choice by the user and a
 * call from code both end in Click(), which settles the check mark before firing OnClick. The main
 * menu and the popup menu each hang their entries under a root item that is not shown as an entry.
 */
#include "platform/vcl/menus.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <algorithm>

#include "platform/vcl/align.h"

namespace vcl {

TMenuItem::TMenuItem(QObject* owner, const QString& caption) : QObject(owner) {
  action_ = new QAction(this);
  SetCaption(caption);
  QObject::connect(action_, &QAction::triggered, this, [this] {
    sync_check();  // undo Qt's own toggle; Click() decides the mark
    SafeCall([this] { Click(); });
  });
}

// Children outlive this item unless it owns them, so they lose their parent pointer first. The
// submenu was created without a parent widget and is deleted by hand.
TMenuItem::~TMenuItem() {
  for (TMenuItem* child : items_) child->parent_ = nullptr;
  detach_from_parent();
  delete submenu_;
}

void TMenuItem::detach_from_parent() {
  if (!parent_) return;
  auto& siblings = parent_->items_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  if (parent_->submenu_) parent_->submenu_->removeAction(action_);
  parent_ = nullptr;
}

void TMenuItem::SetCaption(const QString& caption) {
  caption_ = caption;
  // "-" makes a separator, which has no text of its own.
  const bool separator = caption == "-";
  action_->setSeparator(separator);
  action_->setText(separator ? QString() : caption);
  if (submenu_) submenu_->setTitle(caption);
}

void TMenuItem::sync_check() {
  const QSignalBlocker block(action_);
  // A plain item is checkable only while marked, because Qt draws no mark on an action that is
  // not.
  action_->setCheckable(checked_ || auto_check_ || radio_);
  action_->setChecked(checked_);
}

void TMenuItem::SetChecked(bool checked) {
  checked_ = checked;
  // Marking B clears a marked A only if both are radio items with the same parent and group.
  // Unmarking clears nothing else, so a group can have no mark.
  if (checked && radio_ && parent_) {
    for (TMenuItem* other : parent_->items_)
      if (other != this && other->radio_ && other->group_ == group_ && other->checked_) {
        other->checked_ = false;
        other->sync_check();
      }
  }
  sync_check();
}

bool TMenuItem::Enabled() const { return action_->isEnabled(); }
void TMenuItem::SetEnabled(bool enabled) { action_->setEnabled(enabled); }
bool TMenuItem::Visible() const { return action_->isVisible(); }
void TMenuItem::SetVisible(bool visible) { action_->setVisible(visible); }
void TMenuItem::SetAutoCheck(bool v) {
  auto_check_ = v;
  sync_check();
}
void TMenuItem::SetRadioItem(bool v) {
  radio_ = v;
  sync_check();
}
QString TMenuItem::Hint() const { return action_->statusTip(); }
void TMenuItem::SetHint(const QString& hint) { action_->setStatusTip(hint); }
void TMenuItem::SetShortCut(const QKeySequence& key) { action_->setShortcut(key); }

void TMenuItem::Click() {
  if (!Enabled()) return;
  // Clicking a marked radio item leaves it marked; other auto-check items toggle.
  if (auto_check_) SetChecked(radio_ ? true : !checked_);
  Fire(OnClick, this);
}

QMenu* TMenuItem::SubMenu() {
  if (!submenu_) {
    submenu_ = new QMenu(caption_);
    action_->setMenu(submenu_);
  }
  return submenu_;
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  // Detaching comes before clamping, since a move within one parent shortens the list: with A, B,
  // C, Insert(3, A) clamps 3 to 2 and gives B, C, A.
  item->detach_from_parent();
  index = std::clamp(index, 0, Count());
  QMenu* menu = SubMenu();
  QAction* before = index < Count() ? items_[index]->action_ : nullptr;
  menu->insertAction(before, item->action_);
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
}

void TMenuItem::Delete(int index) { delete items_.at(index); }

// Ends because each item's destructor removes it from items_.
void TMenuItem::Clear() {
  while (!items_.empty()) delete items_.back();
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TMainMenu::TMainMenu(QWidget* form) : QObject(form) {
  // The menu stays in the window; asked first, a bar would look for the
  // desktop's global menu over D-Bus on the way to the first picture.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
  bar_ = new QMenuBar(form);
  bar_->setNativeMenuBar(false);
  bar_->resize(form->width(), bar_->sizeHint().height());
  SetAlign(bar_, alTop);
  root_ = new TMenuItem(this);
}

void TMainMenu::Add(TMenuItem* item) {
  root_->Add(item);
  bar_->addAction(item->Action());
  bar_->resize(bar_->width(), bar_->sizeHint().height());
}

TPopupMenu::TPopupMenu(QObject* owner) : QObject(owner) { root_ = new TMenuItem(this); }

void TPopupMenu::Popup(const QPoint& global_pos) {
  // Runs before the menu opens, so the handler can still change its entries; its sender is the
  // root item.
  SafeCall([this] { Fire(OnPopup, root_); });
  root_->SubMenu()->popup(global_pos);
}

}  // namespace vcl
