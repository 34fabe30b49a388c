#include "platform/vcl/forms.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <algorithm>

#include "platform/vcl/align.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/wm_frame.h"
#include "platform/win/window_state.h"

namespace vcl {

namespace {
constexpr int kFrameRequestMs = 300;
}

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  SetAlign(this, alNone);  // watch resizes, so docked children follow
  // The layouts are drawn for the platform's 8-point dialog font, 11 pixels high.
  QFont layout_font = font();
  layout_font.setPixelSize(11);
  setFont(layout_font);
}

// Cuts the size to the area, raises it to the minimum, then moves the rectangle inside. With an
// area from 0 to 1920, left 1800 and width 400 give left 1520. If the minimum is larger than the
// area, the rectangle starts at the area's edge and overhangs the far side.
QRect FitRect(int left, int top, int width, int height, const QRect& area, const QSize& minimum) {
  // Works in 64 bits so that extreme coordinates cannot overflow the sums.
  auto fit = [](qint64 pos, qint64 size, qint64 lo, qint64 room, qint64 least) {
    size = std::max(std::min(size, room), least);
    pos = std::clamp(pos, lo, std::max(lo, lo + room - size));
    return std::pair<int, int>(static_cast<int>(pos), static_cast<int>(size));
  };
  const auto [x, w] = fit(left, width, area.x(), area.width(), std::max(1, minimum.width()));
  const auto [y, h] = fit(top, height, area.y(), area.height(), std::max(1, minimum.height()));
  return QRect(x, y, w, h);
}

// Tries the window manager's frame while the window is shown, then the last one seen that way,
// then whatever the window manager reports for a hidden window, and last Qt's own difference
// between frame and client.
QMargins TForm::frame_margins() const {
  // A hidden window has no frame (or an empty one); shown again, it gets the
  // one it had.
  const bool shown = isVisible() && windowHandle() && windowHandle()->isExposed();
  const auto frame = WmFrame(this);
  if (frame && shown) {
    last_frame_ = *frame;
    return *frame;
  }
  if (last_frame_) return *last_frame_;
  if (frame) return *frame;
  const QRect f = frameGeometry(), g = geometry();
  const QMargins m(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                   f.bottom() - g.bottom());
  // While the window manager reparents, Qt's frame can read as nonsense.
  for (int side : {m.left(), m.top(), m.right(), m.bottom()})
    if (side < 0 || side > 128) return {};
  return m;
}

QSize TForm::FrameSize() const {
  const QMargins m = frame_margins();
  return {m.left() + m.right(), m.top() + m.bottom()};
}

QRect TForm::asked_outer() const {
  QRect r = geometry().marginsAdded(frame_margins());
  if (pending_parts_ & kLeft) r.moveLeft(pending_rect_.x());
  if (pending_parts_ & kTop) r.moveTop(pending_rect_.y());
  if (pending_parts_ & kWidth) r.setWidth(pending_rect_.width());
  if (pending_parts_ & kHeight) r.setHeight(pending_rect_.height());
  return r;
}

QRect TForm::Outer() const {
  // Until the frame is known, what was asked for is the window's.
  if (pending_ && FrameSize() != applied_frame_) return asked_outer();
  return geometry().marginsAdded(frame_margins());
}

void TForm::set_outer(const QRect& r, unsigned parts) {
  if (!framed_) pending_ = true;
  if (pending_) {
    if (parts & kLeft) pending_rect_.moveLeft(r.x());
    if (parts & kTop) pending_rect_.moveTop(r.y());
    if (parts & kWidth) pending_rect_.setWidth(r.width());
    if (parts & kHeight) pending_rect_.setHeight(r.height());
    pending_parts_ |= parts;
  }
  const QMargins m = frame_margins();
  const QRect client(r.x() + m.left(), r.y() + m.top(),
                     std::max(1, r.width() - m.left() - m.right()),
                     std::max(1, r.height() - m.top() - m.bottom()));
  if (minimumSize() == maximumSize()) setFixedSize(client.size());  // a fixed border follows
  setGeometry(client);
}

void TForm::SetWidth(int v) {
  QRect r = Outer();
  r.setWidth(v);
  set_outer(r, kWidth);
}

void TForm::SetHeight(int v) {
  QRect r = Outer();
  r.setHeight(v);
  set_outer(r, kHeight);
}

void TForm::SetLeft(int v) {
  centre_ = Centre::None;
  QRect r = Outer();
  r.moveLeft(v);
  set_outer(r, kLeft);
}

void TForm::SetTop(int v) {
  centre_ = Centre::None;
  QRect r = Outer();
  r.moveTop(v);
  set_outer(r, kTop);
}

void TForm::SetBounds(int l, int t, int w, int h) {
  centre_ = Centre::None;
  set_outer(QRect(l, t, w, h), kAll);
}

void TForm::apply_pending() {
  const QSize frame = FrameSize();
  applied_frame_ = frame;
  // The parts asked for, with the frame now; the rest as the client area is.
  set_outer(asked_outer(), 0);
  if (centre_ != Centre::None) centre_now();
  if (!frame.isNull()) {
    pending_ = false;
    pending_parts_ = 0;
    centre_ = Centre::None;
  }
}

bool TForm::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type type = e->type();
  if (watched == windowHandle() && pending_ &&
      (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize) &&
      windowHandle()->isExposed()) {
    framed_ = true;
    const QSize frame = FrameSize();
    if (frame != applied_frame_) {
      // The frame is known now: what was asked for, this time with it (also
      // what was asked for after this event).
      QTimer::singleShot(0, this, [this, frame] {
        if (FrameSize() != frame) return;  // changed again; its own event follows
        apply_pending();
      });
    }
  }
  return QWidget::eventFilter(watched, e);
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  border_style_ = style;
  apply_border();
}

void TForm::SetBorderIcons(int icons) {
  border_icons_ = icons;
  apply_border();
}

void TForm::SetHasTitle(bool title) {
  has_title_ = title;
  apply_border();
}

void TForm::SetFormStyle(TFormStyle style) {
  form_style_ = style;
  apply_border();
}

void TForm::apply_border() {
  using win::Frame;
  static constexpr Frame::Border kBorders[] = {Frame::NoBorder, Frame::Fixed, Frame::Sizeable,
                                               Frame::Dialog,   Frame::Tool,  Frame::SizeableTool};
  Frame frame;
  frame.border = kBorders[border_style_];
  frame.title = has_title_;
  frame.close = border_icons_ & biSystemMenu;
  frame.minimise = frame.close && (border_icons_ & biMinimize);
  frame.maximise = frame.close && (border_icons_ & biMaximize);
  frame.stay_on_top = form_style_ == fsStayOnTop;
  win::SetFrame(this, frame);
}

void TForm::Show() {
  show();
  raise();
}

int TForm::ShowModal() {
  if (modal_loop_) return modal_result_;
  modal_result_ = 0;
  setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  // The program ending ends the wait too.
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop,
                   &QEventLoop::quit);
  modal_loop_ = &loop;
  win::PrepareModal(this);
  Show();
  const bool put_on_top = win::KeepAboveProgram(this);
  if (isVisible()) loop.exec();
  modal_loop_ = nullptr;
  hide();
  win::EndModal(this, put_on_top);
  setWindowModality(Qt::NonModal);
  return modal_result_ ? modal_result_ : 2;
}

// Hiding the form triggers hideEvent, which ends the modal loop. A result of 0 keeps the form
// open, and outside ShowModal the value is only stored.
void TForm::SetModalResult(int result) {
  modal_result_ = result;
  if (result != 0 && modal_loop_) hide();
}

void TForm::CenterOn(const TForm* other) {
  if (!other) return CenterOnScreen();
  centre_ = Centre::Form;
  centre_on_ = other;
  centre_now();
}

void TForm::CenterOnScreen() {
  centre_ = Centre::Screen;
  centre_now();
}

void TForm::centre_now() {
  QRect area;
  if (centre_ == Centre::Form && centre_on_) {
    area = centre_on_->Outer();
  } else {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    area = screen->availableGeometry();
  }
  QRect r = Outer();
  r.moveTo(area.x() + (area.width() - r.width()) / 2, area.y() + (area.height() - r.height()) / 2);
  // Over a window that lies partly off the screens: pulled onto the nearest.
  r = FitRect(r.x(), r.y(), r.width(), r.height(), AvailableArea(r.center()), r.size());
  set_outer(r, kLeft | kTop);
  // Until the frame is known, centred again with it then.
  if (!pending_) centre_ = Centre::None;
}

QRect TForm::AvailableArea(const QPoint& at) const {
  QScreen* screen = QGuiApplication::screenAt(at);
  if (!screen) screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // The fixed rectangle serves only when no screen exists at all.
  return screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
}

namespace {

// The pixels a one-line caption needs beyond its control's width (0 when it
// fits or the control has no such caption).
int caption_overflow(const QWidget* w) {
  QString text;
  int chrome = 0;  // what the control draws beside its text
  QStyle* style = w->style();
  if (const auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->wordWrap() || label->textFormat() == Qt::RichText) return 0;
    text = label->text();
  } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
    text = button->text().remove('&');
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))
      chrome = style->pixelMetric(QStyle::PM_IndicatorWidth) +
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    else if (qobject_cast<const QPushButton*>(w))
      chrome = 2 * style->pixelMetric(QStyle::PM_ButtonMargin);
  }
  if (text.isEmpty() || text.contains('\n')) return 0;
  return std::max(0, w->fontMetrics().horizontalAdvance(text) + chrome - w->width());
}

// A caption wider than its control (a wider desktop font, a longer language
// text) is drawn smaller until it fits, down to a legible least size.
void fit_captions(QWidget* form) {
  constexpr int kLeastPixels = 8;
  for (QWidget* w : form->findChildren<QWidget*>()) {
    if (!caption_overflow(w)) continue;
    QFont f = w->font();
    int pixels = QFontInfo(f).pixelSize();
    while (caption_overflow(w) && pixels > kLeastPixels) {
      f.setPixelSize(--pixels);
      w->setFont(f);
    }
  }
}

std::function<void(TForm*)>& show_hook() {
  static std::function<void(TForm*)> hook;
  return hook;
}
}  // namespace

void TForm::SetShowHook(std::function<void(TForm*)> hook) { show_hook() = std::move(hook); }

void TForm::showEvent(QShowEvent* e) {
  if (!framed_ && windowHandle()) windowHandle()->installEventFilter(this);
  const bool fixed =
      border_style_ == bsSingle || border_style_ == bsDialog || border_style_ == bsToolWindow;
  if (fixed && !e->spontaneous()) setFixedSize(size());
  QWidget::showEvent(e);
  if (e->spontaneous()) return;
  // Nothing asked for yet: the client area as laid out, framed once the
  // window manager has framed it.
  if (!framed_) pending_ = true;
  // A window manager that tells its frame ahead of the map gets the rectangle
  // asked for from the first showing, not a jump to it after.
  if (!framed_ && !applied_frame_.isValid()) {
    if (const auto frame = RequestWmFrame(this, kFrameRequestMs)) {
      last_frame_ = *frame;
      apply_pending();
    }
  }
  if (show_hook()) SafeCall([this] { show_hook()(this); });
  SafeCall([this] { Fire(OnShow, this); });
  fit_captions(this);
}

void TForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Docked children are placed first, so an OnResize handler sees them at their new bounds.
  Realign(this);
  SafeCall([this] { Fire(OnResize, this); });
}

void TForm::closeEvent(QCloseEvent* e) {
  // Without a handler the form may close. Accepting hides it, and that ends a running ShowModal.
  bool can_close = true;
  if (OnCloseQuery) SafeCall([&] { OnCloseQuery(this, can_close); });
  if (can_close)
    e->accept();
  else
    e->ignore();
}

void TForm::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // Minimizing can send a spontaneous hide, which must not end the modal wait.
  if (modal_loop_ && !e->spontaneous()) modal_loop_->quit();
}

TTimer::TTimer(QObject* owner) : QObject(owner) {
  QObject::connect(&timer_, &QTimer::timeout, this,
                   [this] { SafeCall([this] { Fire(OnTimer, this); }); });
  restart();
}

void TTimer::SetInterval(int ms) {
  interval_ = ms;
  restart();
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  restart();
}

// Each change of interval or state starts a full new interval. A disabled timer or an interval of
// 0 or less stays stopped, whereas QTimer would fire continuously at 0.
void TTimer::restart() {
  timer_.stop();
  if (enabled_ && interval_ > 0) timer_.start(interval_);
}

namespace {

DialogAnswer ask_for_files(DialogKind kind, const QString& title, const QString& filter,
                           int filter_index, const QString& initial_dir, const QString& file_name,
                           bool multi_select) {
  DialogRequest r;
  r.kind = kind;
  r.caption = title;
  r.filter = filter;
  r.filter_index = filter_index;
  r.initial_dir = initial_dir;
  r.file_name = file_name;
  r.multi_select = multi_select;
  DialogAnswer a = Dialogs().Show(r);
  if (a.result != mrOk) a.files.clear();
  return a;
}

}  // namespace

bool TOpenDialog::Execute() {
  DialogAnswer a = ask_for_files(DialogKind::OpenFile, Title, Filter, FilterIndex, InitialDir,
                                 FileName, Options & ofAllowMultiSelect);
  if (a.files.isEmpty()) return false;
  Files = a.files;
  FileName = a.files.first();
  return true;
}

bool TSaveDialog::Execute() {
  DialogAnswer a =
      ask_for_files(DialogKind::SaveFile, Title, Filter, FilterIndex, InitialDir, FileName, false);
  if (a.files.isEmpty()) return false;
  FileName = a.files.first();
  return true;
}

}  // namespace vcl
