/*
 * Wraps Qt widgets in classes with property-style accessors and assignable event handlers.
 * TControlT derives from the chosen Qt class and from TObject and adds what the controls share:
 * bounds, colours, hint, alignment and popup menu. The concrete classes add their captions,
 * values, items or pictures, mostly by forwarding to Qt, so Qt holds most of the state. TPopupMenu
 * is only declared at the top; the template members that use it are defined in the header included
 * on the last line.
 */
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <memory>
#include <vector>

#include "platform/vcl/align.h"
#include "platform/vcl/object.h"
#include "platform/vcl/strings.h"

namespace vcl {

// A declaration is enough here because the template only stores a pointer. The full type is needed
// where Popup is called, in controls_impl.h.
class TPopupMenu;

inline const QColor clBlack{0, 0, 0};
inline const QColor clLime{0, 255, 0};

// The properties every control shares, over a Qt widget.
template <class W>
class TControlT : public W, public TObject {
 public:
  explicit TControlT(QWidget* parent) : W(parent) {}

  int Left() const { return this->x(); }
  int Top() const { return this->y(); }
  int Width() const { return this->width(); }
  int Height() const { return this->height(); }
  void SetLeft(int v) { this->move(v, this->y()); }
  void SetTop(int v) { this->move(this->x(), v); }
  // Qt bounds a resize by the widget's minimum and maximum size, so Width() can differ from v
  // afterwards.
  void SetWidth(int v) { this->resize(v, this->height()); }
  void SetHeight(int v) { this->resize(this->width(), v); }
  void SetBounds(int l, int t, int w, int h) { this->setGeometry(l, t, w, h); }

  // The control's own flag, whatever its parent shows.
  bool Visible() const { return !this->isHidden(); }
  void SetVisible(bool v) { this->setVisible(v); }
  // Qt sets WA_ForceDisabled only when this widget itself was disabled. A button on a disabled
  // panel therefore still reports true here, although Qt's isEnabled() would say false.
  bool Enabled() const { return !this->testAttribute(Qt::WA_ForceDisabled); }
  void SetEnabled(bool v) { this->setEnabled(v); }
  QString Hint() const { return this->toolTip(); }
  void SetHint(const QString& h) { this->setToolTip(h); }
  // The vcl:: prefix is needed: inside the class the member of the same name hides the free
  // function.
  void SetAlign(TAlign a) { vcl::SetAlign(this, a); }
  TAlign Align() const { return vcl::GetAlign(this); }
  QColor Color() const { return this->palette().color(QPalette::Window); }
  // Labels and frames take their background from the Window role, edits and lists from Base, so
  // both are set; Color() reads Window back. Without autoFillBackground a plain child widget would
  // not paint its Window colour at all.
  void SetColor(const QColor& c) {
    QPalette p = this->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    this->setPalette(p);
    this->setAutoFillBackground(true);
  }
  // The colour of the control's text.
  QColor FontColor() const { return this->palette().color(QPalette::Text); }
  void SetFontColor(const QColor& c) {
    QPalette p = this->palette();
    // Which role a widget draws its text with depends on its kind: edits use Text, labels
    // WindowText, buttons ButtonText. FontColor() reads only Text, so the three must stay equal.
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
      p.setColor(role, c);
    this->setPalette(p);
  }
  // Paints before it returns, whereas Refresh only queues a paint and Qt merges several such
  // requests into one.
  void Repaint() { this->repaint(); }
  void Refresh() { this->update(); }

  TPopupMenu* PopupMenu() const { return popup_; }
  void SetPopupMenu(TPopupMenu* menu);

  int Tag = 0;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Not owned: the control neither deletes the menu nor learns of its end, so the menu must stay
  // alive for as long as it is set here.
  TPopupMenu* popup_ = nullptr;
};

class TPanel : public TControlT<QLabel> {
 public:
  explicit TPanel(QWidget* parent);
  QString Caption() const { return text(); }
  void SetCaption(const QString& c) { setText(c); }
};

class TLabel : public TControlT<QLabel> {
 public:
  explicit TLabel(QWidget* parent) : TControlT<QLabel>(parent) {}
  QString Caption() const { return text(); }
  void SetCaption(const QString& c) { setText(c); }
};

class TSplitter : public TControlT<QFrame> {
 public:
  explicit TSplitter(QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  QWidget* neighbour() const;
  int press_pos_ = 0;
  int start_size_ = 0;
};

// Runs its click whatever its enabled state when clicked from code.
class TSpeedButton : public TControlT<QToolButton> {
 public:
  explicit TSpeedButton(QWidget* parent);
  QString Caption() const { return text(); }
  void SetCaption(const QString& c) { setText(c); }
  void SetGlyph(const QPixmap& glyph);
  QPixmap Glyph() const { return glyph_; }
  void Click();
  TNotifyEvent OnClick;

 private:
  QPixmap glyph_;
};

class TButton : public TControlT<QPushButton> {
 public:
  explicit TButton(QWidget* parent);
  QString Caption() const { return text(); }
  void SetCaption(const QString& c) { setText(c); }
  void Click();
  TNotifyEvent OnClick;
};

// Setting Checked from code fires OnClick, as the platform does.
class TCheckBox : public TControlT<QCheckBox> {
 public:
  explicit TCheckBox(QWidget* parent);
  QString Caption() const { return text(); }
  void SetCaption(const QString& c) { setText(c); }
  bool Checked() const { return isChecked(); }
  void SetChecked(bool c);
  TNotifyEvent OnClick;

 private:
  bool in_set_ = false;
};

// Setting Position from code fires OnChange, as the platform does.
class TTrackBar : public TControlT<QSlider> {
 public:
  explicit TTrackBar(QWidget* parent);
  int Min() const { return minimum(); }
  int Max() const { return maximum(); }
  // Qt keeps the range valid: a minimum above the maximum pulls the maximum up with it, SetMax
  // does the reverse, and the position is moved into the new range.
  void SetMin(int v) { setMinimum(v); }
  void SetMax(int v) { setMaximum(v); }
  int Position() const { return value(); }
  void SetPosition(int v);
  // QSlider draws no tick marks by default, so the interval would stay invisible without the
  // second call. With an interval of 0 Qt chooses the spacing from the slider's steps.
  void SetFrequency(int f) {
    setTickInterval(f);
    setTickPosition(QSlider::TicksBelow);
  }
  TNotifyEvent OnChange;

 private:
  bool in_set_ = false;
};

class TEdit : public TControlT<QLineEdit> {
 public:
  explicit TEdit(QWidget* parent) : TControlT<QLineEdit>(parent) {}
  QString Text() const { return text(); }
  void SetText(const QString& t) { setText(t); }
};

class TListBox : public TControlT<QListWidget> {
 public:
  explicit TListBox(QWidget* parent);
  // Declared here and defined where Lines is complete, because unique_ptr cannot delete an
  // incomplete type. TMemo's destructor follows the same rule.
  ~TListBox() override;
  TStrings& Items();
  const TStrings& Items() const;
  int Count() const { return count(); }
  int ItemIndex() const;
  void SetItemIndex(int index);
  bool Selected(int index) const;
  void SetSelected(int index, bool selected);
  void Clear();
  // Also fired when a key moves the selection, as the platform does.
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class Lines;
  std::unique_ptr<Lines> items_;
};

class TMemo : public TControlT<QPlainTextEdit> {
 public:
  explicit TMemo(QWidget* parent);
  ~TMemo() override;
  TStrings& Lines();

 private:
  class MemoLines;
  std::unique_ptr<MemoLines> lines_;
};

class TImage : public TControlT<QLabel> {
 public:
  explicit TImage(QWidget* parent);
  void SetPicture(const QImage& picture);
  // QImage is implicitly shared, so returning it by value copies no pixels until one side is
  // changed.
  QImage Picture() const { return picture_; }
  void SetStretch(bool s) {
    stretch_ = s;
    update_pixmap();
  }
  // Without centring the picture sits in the top left corner; QLabel's own default would centre it
  // vertically.
  void SetCenter(bool c) { setAlignment(c ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop); }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void update_pixmap();
  QImage picture_;
  bool stretch_ = false;
};

// The status bar's panels: each a text with a width; the last one stretches.
class TStatusBar : public TControlT<QFrame> {
 public:
  explicit TStatusBar(QWidget* parent, int panels);
  // A small handle on one label. TStatusBar is its friend because only it may set the pointer;
  // other code reaches the text and width through the methods.
  class TStatusPanel {
   public:
    QString Text() const;
    void SetText(const QString& t);
    int Width() const;
    void SetWidth(int w);

   private:
    friend class TStatusBar;
    QLabel* label_ = nullptr;
  };
  int PanelCount() const { return static_cast<int>(panels_.size()); }
  // Counts from 0. at() throws std::out_of_range for a bad index, and also for a negative one,
  // which turns into a huge unsigned value.
  TStatusPanel& Panels(int index) { return panels_.at(index); }
  const TStatusPanel& Panels(int index) const { return panels_.at(index); }

 private:
  std::vector<TStatusPanel> panels_;
};

class TImageList {
 public:
  // The first image gets index 0, the next one 1. No method removes or reorders images, so an
  // index stays valid for the life of the list.
  void Add(const QPixmap& image) { images_.push_back(image); }
  int Count() const { return static_cast<int>(images_.size()); }
  QPixmap Image(int index) const;
  void GetBitmap(int index, TSpeedButton* button) const { button->SetGlyph(Image(index)); }

 private:
  std::vector<QPixmap> images_;
};

}  // namespace vcl

#include "platform/vcl/controls_impl.h"
