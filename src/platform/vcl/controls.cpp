/*
 * Builds the program's controls on Qt widgets. User input arrives as a Qt signal or key event and
 * runs the handler inside SafeCall, so an exception ends in the error box and not in Qt's event
 * loop. Calls from code, such as Click or SetChecked, fire directly and let the exception reach
 * the caller. The list box and memo offer their lines through TStrings adapters, which hold data
 * beside the widget, so changes to the lines must go through them.
 */
#include "platform/vcl/controls.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <stdexcept>

namespace vcl {

TPanel::TPanel(QWidget* parent) : TControlT<QLabel>(parent) {
  setAlignment(Qt::AlignCenter);
  setFrameShape(QFrame::NoFrame);
}

// --- TSplitter

TSplitter::TSplitter(QWidget* parent) : TControlT<QFrame>(parent) {
  setFrameShape(QFrame::NoFrame);
  resize(5, 5);
}

QWidget* TSplitter::neighbour() const {
  // The control docked to the same edge just before this splitter.
  QWidget* found = nullptr;
  if (!parentWidget()) return nullptr;
  for (QObject* o : parentWidget()->children()) {
    // Children stand in creation order, so the last match before this splitter wins: with
    // left-docked A, B and then the splitter, it is B.
    if (o == this) break;
    auto* w = qobject_cast<QWidget*>(o);
    if (w && !w->isHidden() && GetAlign(w) == Align()) found = w;
  }
  return found;
}

void TSplitter::mousePressEvent(QMouseEvent* e) {
  bool horizontal = Align() == alLeft || Align() == alRight;
  // Global coordinates are used because the splitter itself moves during the drag, and local ones
  // would shift with it.
  press_pos_ = horizontal ? e->globalPosition().toPoint().x() : e->globalPosition().toPoint().y();
  QWidget* n = neighbour();
  start_size_ = n ? (horizontal ? n->width() : n->height()) : 0;
}

void TSplitter::mouseMoveEvent(QMouseEvent* e) {
  QWidget* n = neighbour();
  if (!n || !(e->buttons() & Qt::LeftButton)) return;
  bool horizontal = Align() == alLeft || Align() == alRight;
  int pos = horizontal ? e->globalPosition().toPoint().x() : e->globalPosition().toPoint().y();
  // Measured from the press and not from the last move, so stopping at the minimum loses no
  // distance. A start size of 100 and a move from 300 to 330 give 130 for left or top, but 70 for
  // right or bottom, where the neighbour grows the other way; a result of 5 becomes 10.
  int delta = pos - press_pos_;
  if (Align() == alRight || Align() == alBottom) delta = -delta;
  int size = std::max(10, start_size_ + delta);
  if (horizontal)
    n->resize(size, n->height());
  else
    n->resize(n->width(), size);
  // Resizing a docked child does not lay out its parent by itself: the filter in align.cpp answers
  // a resize by realigning only the resized widget's own children.
  Realign(parentWidget());
}

// --- TSpeedButton

TSpeedButton::TSpeedButton(QWidget* parent) : TControlT<QToolButton>(parent) {
  setAutoRaise(true);
  resize(23, 22);
  QObject::connect(this, &QToolButton::clicked, this, [this] { SafeCall([this] { Click(); }); });
}

void TSpeedButton::SetGlyph(const QPixmap& glyph) {
  glyph_ = glyph;
  setIcon(QIcon(glyph));
  if (!glyph.isNull()) setIconSize(glyph.size());
}

void TSpeedButton::Click() { Fire(OnClick, this); }

// --- TButton

TButton::TButton(QWidget* parent) : TControlT<QPushButton>(parent) {
  QObject::connect(this, &QPushButton::clicked, this, [this] { SafeCall([this] { Click(); }); });
}

void TButton::Click() {
  // Qt drops clicks on a disabled button itself; this check covers calls from code.
  if (!isEnabled()) return;
  Fire(OnClick, this);
}

// --- TCheckBox

TCheckBox::TCheckBox(QWidget* parent) : TControlT<QCheckBox>(parent) {
  QObject::connect(this, &QCheckBox::toggled, this, [this] {
    if (!in_set_) SafeCall([this] { Fire(OnClick, this); });
  });
}

void TCheckBox::SetChecked(bool c) {
  if (c == isChecked()) return;
  // setChecked emits toggled, whose handler skips Fire while in_set_ is on, so OnClick runs once,
  // from here and outside SafeCall.
  in_set_ = true;
  setChecked(c);
  in_set_ = false;
  Fire(OnClick, this);
}

// --- TTrackBar

TTrackBar::TTrackBar(QWidget* parent) : TControlT<QSlider>(parent) {
  setOrientation(Qt::Horizontal);
  QObject::connect(this, &QSlider::valueChanged, this, [this] {
    if (!in_set_) SafeCall([this] { Fire(OnChange, this); });
  });
}

void TTrackBar::SetPosition(int v) {
  // Clamping before comparing keeps OnChange silent when nothing moves: with maximum and value
  // both 10, a request for 15 becomes 10 and returns.
  v = std::clamp(v, minimum(), maximum());
  if (v == value()) return;
  in_set_ = true;
  setValue(v);
  in_set_ = false;
  Fire(OnChange, this);
}

// --- TListBox

class TListBox::Lines : public TStrings {
 public:
  explicit Lines(QListWidget* list) : list_(list) {}
  int Count() const override { return list_->count(); }
  QString Strings(int i) const override {
    check(i);
    return list_->item(i)->text();
  }
  void SetStrings(int i, const QString& t) override {
    check(i);
    list_->item(i)->setText(t);
  }
  TObject* Objects(int i) const override {
    check(i);
    return objects_[i].get();
  }
  void Insert(int i, const QString& t, std::shared_ptr<TObject> o) override {
    if (i < 0 || i > Count()) throw std::out_of_range("List index out of bounds");
    // objects_ runs parallel to the widget's rows, so inserting, deleting and clearing must touch
    // both; i equal to Count() appends.
    list_->insertItem(i, t);
    objects_.insert(objects_.begin() + i, std::move(o));
  }
  void Delete(int i) override {
    check(i);
    // takeItem hands over ownership of the item, so it has to be deleted here.
    delete list_->takeItem(i);
    objects_.erase(objects_.begin() + i);
  }
  void Clear() override {
    list_->clear();
    objects_.clear();
  }

 private:
  void check(int i) const {
    if (i < 0 || i >= Count())
      throw std::out_of_range(QString("List index out of bounds (%1)").arg(i).toStdString());
  }
  QListWidget* list_;
  std::vector<std::shared_ptr<TObject>> objects_;
};

TListBox::TListBox(QWidget* parent)
    : TControlT<QListWidget>(parent), items_(std::make_unique<Lines>(this)) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  QObject::connect(this, &QListWidget::itemClicked, this,
                   [this] { SafeCall([this] { Fire(OnClick, this); }); });
  QObject::connect(this, &QListWidget::itemDoubleClicked, this,
                   [this] { SafeCall([this] { Fire(OnDblClick, this); }); });
}

TListBox::~TListBox() = default;

void TListBox::keyPressEvent(QKeyEvent* event) {
  // Moving with the keyboard raises no itemClicked, so OnClick is fired here when the key selected
  // another row; a cleared selection (-1) fires nothing.
  const int before = ItemIndex();
  TControlT<QListWidget>::keyPressEvent(event);
  if (ItemIndex() >= 0 && ItemIndex() != before) SafeCall([this] { Fire(OnClick, this); });
}
TStrings& TListBox::Items() { return *items_; }
const TStrings& TListBox::Items() const { return *items_; }
void TListBox::Clear() { items_->Clear(); }

int TListBox::ItemIndex() const {
  QListWidgetItem* item = currentItem();
  // Qt can have a current item that is not selected, for instance after SetSelected(i, false);
  // that counts as no selection.
  return item && item->isSelected() ? row(item) : -1;
}

void TListBox::SetItemIndex(int index) {
  // An index out of range clears the selection, whereas Selected and SetSelected throw.
  if (index < 0 || index >= count()) {
    clearSelection();
    setCurrentRow(-1);
    return;
  }
  setCurrentRow(index);
  item(index)->setSelected(true);
}

bool TListBox::Selected(int index) const {
  if (index < 0 || index >= count()) throw std::out_of_range("List index out of bounds");
  return item(index)->isSelected();
}

void TListBox::SetSelected(int index, bool selected) {
  if (index < 0 || index >= count()) throw std::out_of_range("List index out of bounds");
  if (selected)
    SetItemIndex(index);
  else
    item(index)->setSelected(false);
}

// --- TMemo

class TMemo::MemoLines : public TStringList {
 public:
  explicit MemoLines(QPlainTextEdit* edit) : edit_(edit) {}
  void SetStrings(int i, const QString& t) override {
    // The list is the master copy and is changed first, since refresh rebuilds the whole edit text
    // from it.
    TStringList::SetStrings(i, t);
    refresh();
  }
  void Insert(int i, const QString& t, std::shared_ptr<TObject> o) override {
    bool append = i == Count();
    TStringList::Insert(i, t, std::move(o));
    // Adding at the end skips the rebuild, so the earlier lines are not loaded again.
    if (append)
      edit_->appendPlainText(t);
    else
      refresh();
  }
  void Delete(int i) override {
    TStringList::Delete(i);
    refresh();
  }
  void Clear() override {
    TStringList::Clear();
    edit_->clear();
  }

 private:
  void refresh() { edit_->setPlainText(ToList().join('\n')); }
  QPlainTextEdit* edit_;
};

TMemo::TMemo(QWidget* parent)
    : TControlT<QPlainTextEdit>(parent), lines_(std::make_unique<MemoLines>(this)) {}

TMemo::~TMemo() = default;
TStrings& TMemo::Lines() { return *lines_; }

// --- TImage

TImage::TImage(QWidget* parent) : TControlT<QLabel>(parent) { setAlignment(Qt::AlignCenter); }

void TImage::SetPicture(const QImage& picture) {
  picture_ = picture;
  update_pixmap();
}

void TImage::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  if (stretch_) update_pixmap();
}

void TImage::update_pixmap() {
  if (picture_.isNull()) {
    setPixmap(QPixmap());
    return;
  }
  // Scales from the kept original each time, so repeated resizes do not add up losses; 400x200 in
  // a 100x100 label becomes 100x50.
  QPixmap pm = QPixmap::fromImage(picture_);
  if (stretch_ && width() > 0 && height() > 0)
    pm = pm.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  setPixmap(pm);
}

// --- TStatusBar

TStatusBar::TStatusBar(QWidget* parent, int panels) : TControlT<QFrame>(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 1, 2, 1);
  layout->setSpacing(2);
  panels_.resize(panels);
  for (int i = 0; i < panels; ++i) {
    auto* label = new QLabel(this);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMargin(1);
    // Only the last panel stretches and takes the width left over; the labels are children of this
    // frame, and panels_ merely points to them.
    layout->addWidget(label, i == panels - 1 ? 1 : 0);
    panels_[i].label_ = label;
  }
  resize(width(), 19);
}

QString TStatusBar::TStatusPanel::Text() const { return label_->text(); }
void TStatusBar::TStatusPanel::SetText(const QString& t) { label_->setText(t); }
int TStatusBar::TStatusPanel::Width() const { return label_->width(); }
void TStatusBar::TStatusPanel::SetWidth(int w) { label_->setFixedWidth(std::max(0, w)); }

// --- TImageList

QPixmap TImageList::Image(int index) const {
  // A bad index gives a null pixmap, not an exception as in the list box.
  if (index < 0 || index >= Count()) return QPixmap();
  return images_[index];
}

}  // namespace vcl
