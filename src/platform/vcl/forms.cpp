#include "platform/vcl/forms.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include "platform/vcl/align.h"
#include "platform/vcl/dialogs.h"

namespace vcl {

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  SetAlign(this, alNone);  // watch resizes, so docked children follow
}

void TForm::SetWidth(int v) { resize(std::max(1, v - (Width() - width())), height()); }
void TForm::SetHeight(int v) { resize(width(), std::max(1, v - (Height() - height()))); }

void TForm::SetBounds(int l, int t, int w, int h) {
  move(l, t);
  SetWidth(w);
  SetHeight(h);
}

void TForm::Show() {
  show();
  raise();
}

void TForm::CenterOnScreen() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect area = screen->availableGeometry();
  move(area.x() + (area.width() - Width()) / 2, area.y() + (area.height() - Height()) / 2);
}

void TForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!e->spontaneous()) SafeCall([this] { Fire(OnShow, this); });
}

void TForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Realign(this);
  SafeCall([this] { Fire(OnResize, this); });
}

void TForm::closeEvent(QCloseEvent* e) {
  bool can_close = true;
  if (OnCloseQuery) SafeCall([&] { OnCloseQuery(this, can_close); });
  if (can_close)
    e->accept();
  else
    e->ignore();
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

void TTimer::restart() {
  timer_.stop();
  if (enabled_ && interval_ > 0) timer_.start(interval_);
}

namespace {

DialogAnswer ask_for_files(DialogKind kind, const QString& title, const QString& filter,
                           int filter_index, const QString& initial_dir, bool multi_select) {
  DialogRequest r;
  r.kind = kind;
  r.caption = title;
  r.filter = filter;
  r.filter_index = filter_index;
  r.initial_dir = initial_dir;
  r.multi_select = multi_select;
  DialogAnswer a = Dialogs().Show(r);
  if (a.result != mrOk) a.files.clear();
  return a;
}

}  // namespace

bool TOpenDialog::Execute() {
  DialogAnswer a = ask_for_files(DialogKind::OpenFile, Title, Filter, FilterIndex, InitialDir,
                                 Options & ofAllowMultiSelect);
  if (a.files.isEmpty()) return false;
  Files = a.files;
  FileName = a.files.first();
  return true;
}

bool TSaveDialog::Execute() {
  DialogAnswer a =
      ask_for_files(DialogKind::SaveFile, Title, Filter, FilterIndex, InitialDir, false);
  if (a.files.isEmpty()) return false;
  FileName = a.files.first();
  return true;
}

}  // namespace vcl
