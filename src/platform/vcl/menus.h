/*
 * Declares a tree of menu items that stand over Qt's actions and menus. An item keeps a pointer to
 * its parent and a list of its children, and it finds its own position by asking the parent. The
 * main menu and the popup menu each hold one root item, which callers reach through Items(); the
 * popup's Add passes straight to that root.
 */
#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPoint>
#include <QString>
#include <vector>

#include "platform/vcl/object.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace vcl {

// One menu item over a QAction; items with children carry a submenu.
// Click() does nothing while disabled; with AutoCheck the mark toggles
// before OnClick runs. A real menu selection goes the same way.
class TMenuItem : public QObject, public TObject {
 public:
  explicit TMenuItem(QObject* owner, const QString& caption = QString());
  ~TMenuItem() override;

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool Enabled() const;
  void SetEnabled(bool enabled);
  bool Visible() const;
  void SetVisible(bool visible);
  bool AutoCheck() const { return auto_check_; }
  void SetAutoCheck(bool v);
  bool RadioItem() const { return radio_; }
  void SetRadioItem(bool v);
  int GroupIndex() const { return group_; }
  // Only stores the number; this call does not look at the marks of neighbouring items.
  void SetGroupIndex(int g) { group_ = g; }
  QString Hint() const;
  void SetHint(const QString& hint);
  void SetShortCut(const QKeySequence& key);

  void Click();
  TNotifyEvent OnClick;
  int Tag = 0;

  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  void Delete(int index);  // deletes the item
  void Clear();            // deletes every child
  int Count() const { return static_cast<int>(items_.size()); }
  // Uses at(), so an index outside 0..Count() - 1 throws std::out_of_range instead of giving null.
  TMenuItem* Items(int index) const { return items_.at(index); }
  int IndexOf(const TMenuItem* item) const;
  TMenuItem* Parent() const { return parent_; }
  // Asked of the parent on each call and not stored, so no index here needs renumbering after an
  // Insert or Delete. A root or detached item gives -1.
  int MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }

  QAction* Action() const { return action_; }
  QMenu* SubMenu();

 private:
  void sync_check();
  void detach_from_parent();

  QAction* action_;
  QMenu* submenu_ = nullptr;
  TMenuItem* parent_ = nullptr;
  // Raw pointers: Delete and Clear destroy the items, so a pointer taken from Items() must not be
  // used after them.
  std::vector<TMenuItem*> items_;
  QString caption_;
  bool checked_ = false;
  bool auto_check_ = false;
  bool radio_ = false;
  int group_ = 0;
};

class TMainMenu : public QObject {
 public:
  explicit TMainMenu(QWidget* form);
  TMenuItem* Items() const { return root_; }
  QMenuBar* Bar() const { return bar_; }
  void Add(TMenuItem* item);

 private:
  QMenuBar* bar_;
  TMenuItem* root_;
};

class TPopupMenu : public QObject {
 public:
  explicit TPopupMenu(QObject* owner);
  TMenuItem* Items() const { return root_; }
  void Add(TMenuItem* item) { root_->Add(item); }
  void Popup(const QPoint& global_pos);
  TNotifyEvent OnPopup;

 private:
  TMenuItem* root_;
};

}  // namespace vcl
