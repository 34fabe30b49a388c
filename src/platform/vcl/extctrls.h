#pragma once

// Labelled edits, progress bars and up-down buttons.

#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include "platform/vcl/controls.h"

namespace vcl {

// An edit with its label above it; OnChange fires on every change of the text,
// from the user or from code.
class TLabeledEdit : public TControlT<QLineEdit> {
 public:
  explicit TLabeledEdit(QWidget* parent);
  QString Text() const { return text(); }
  void SetText(const QString& t) { setText(t); }
  QLabel* EditLabel() const { return label_; }
  void SetLabelCaption(const QString& c) { label_->setText(c); }
  // Places the edit and its label above it.
  void Place(int left, int top, int width);
  TNotifyEvent OnChange;

 private:
  QLabel* label_;
};

class TProgressBar : public TControlT<QProgressBar> {
 public:
  explicit TProgressBar(QWidget* parent) : TControlT<QProgressBar>(parent) {
    setTextVisible(false);
  }
  int Min() const { return minimum(); }
  int Max() const { return maximum(); }
  void SetMin(int v) { setMinimum(v); }
  void SetMax(int v) { setMaximum(v); }
  int Position() const { return value(); }
  void SetPosition(int v) { setValue(v); }
};

enum TUDBtnType { btNext, btPrev };

// Two arrow buttons stepping a position within Min..Max (no wrap); OnClick
// gets the button pressed.
class TUpDown : public TControlT<QWidget> {
 public:
  explicit TUpDown(QWidget* parent);
  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetMin(int v) { min_ = v; }
  void SetMax(int v) { max_ = v; }
  int Position() const { return position_; }
  void SetPosition(int v);
  // A press of one arrow, as the user makes it.
  void Press(TUDBtnType button);
  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }
  std::function<void(TObject*, TUDBtnType)> OnClick;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QToolButton *up_, *down_;
  int min_ = 0, max_ = 100, position_ = 0;
};

}  // namespace vcl
