#pragma once

// Group boxes, radio groups and drop-down lists.

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>
#include <vector>

#include "platform/vcl/controls.h"

namespace vcl {

class TGroupBox : public TControlT<QGroupBox> {
 public:
  explicit TGroupBox(QWidget* parent) : TControlT<QGroupBox>(parent) {}
  QString Caption() const { return title(); }
  void SetCaption(const QString& c) { setTitle(c); }
};

// A captioned group of radio buttons laid out in columns, at most one of
// them checked; ItemIndex -1 is none. Setting ItemIndex from code fires
// OnClick, as the platform does.
class TRadioGroup : public TControlT<QGroupBox> {
 public:
  explicit TRadioGroup(QWidget* parent);
  QString Caption() const { return title(); }
  void SetCaption(const QString& c) { setTitle(c); }
  void SetItems(const QStringList& items);
  QStringList Items() const;
  int Columns() const { return columns_; }
  void SetColumns(int columns);
  int ItemIndex() const;
  void SetItemIndex(int index);
  // The button of an item, for a real click.
  QRadioButton* Button(int index) const;
  TNotifyEvent OnClick;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void arrange();
  QButtonGroup group_;
  std::vector<QRadioButton*> buttons_;
  int columns_ = 1;
};

// A drop-down list of fixed items. OnChange fires when the user picks an
// item, not when code sets ItemIndex.
class TComboBox : public TControlT<QComboBox> {
 public:
  explicit TComboBox(QWidget* parent);
  void SetItems(const QStringList& items);
  int ItemIndex() const { return currentIndex(); }
  void SetItemIndex(int index) { setCurrentIndex(index); }
  QString Text() const { return currentText(); }
  TNotifyEvent OnChange;
};

}  // namespace vcl
