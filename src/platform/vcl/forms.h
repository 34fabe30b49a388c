#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QEventLoop;

#include "platform/vcl/object.h"

namespace vcl {

class TMainMenu;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };
enum TFormStyle { fsNormal, fsStayOnTop };

// The rectangle moved and shrunk to lie inside `area`, but never smaller than
// `minimum`. Safe for any integer input.
QRect FitRect(int left, int top, int width, int height, const QRect& area, const QSize& minimum);

// A top-level window. Width and Height are the outer window's; the size a
// layout gives (resize) is the client area, the frame comes on top of it.
// The show event runs only when the form becomes visible. What was set of
// the outer rectangle, or centred, before the window manager has framed the
// window is set again once the frame is known.
class TForm : public QWidget, public TObject {
 public:
  explicit TForm(QWidget* parent = nullptr);

  QString Caption() const { return windowTitle(); }
  void SetCaption(const QString& c) { setWindowTitle(c); }
  int Left() const { return Outer().x(); }
  int Top() const { return Outer().y(); }
  int Width() const { return Outer().width(); }
  int Height() const { return Outer().height(); }
  // The window with its frame, as the window manager draws it.
  QRect Outer() const;
  void SetLeft(int v);
  void SetTop(int v);
  void SetWidth(int v);
  void SetHeight(int v);
  void SetBounds(int l, int t, int w, int h);
  int ClientWidth() const { return width(); }
  int ClientHeight() const { return height(); }
  bool Visible() const { return !isHidden(); }
  void SetVisible(bool v) { setVisible(v); }
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool v) { setEnabled(v); }
  void Show();
  void Hide() { hide(); }
  void Close() { close(); }
  // Shows the form as an application-modal window and waits until it is
  // hidden or closed. The result is ModalResult then, 2 (cancel) when the
  // form was closed without one.
  int ShowModal();
  bool Modal() const { return modal_loop_ != nullptr; }
  int ModalResult() const { return modal_result_; }
  // A result other than 0 ends a modal showing.
  void SetModalResult(int result);
  // Centres the window over another window.
  void CenterOn(const TForm* other);
  void Repaint() { repaint(); }
  // Centres the window on the screen it is on.
  void CenterOnScreen();
  // The work area of the screen the window is on (or would be on at `at`).
  QRect AvailableArea(const QPoint& at) const;
  // The width and height the frame adds to the client area (0 before it is known).
  QSize FrameSize() const;

  // Fixed borders keep the size the form has when it is shown; a dialog
  // border has no minimise or maximise button.
  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle style);
  int BorderIcons() const { return border_icons_; }
  void SetBorderIcons(int icons);
  // Kept above the windows that are not (the window manager's topmost band).
  TFormStyle FormStyle() const { return form_style_; }
  void SetFormStyle(TFormStyle style);
  // Whether the window has a title bar (the timeline bar removes its own).
  bool HasTitle() const { return has_title_; }
  void SetHasTitle(bool title);

  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* menu) { menu_ = menu; }

  TNotifyEvent OnShow;
  TNotifyEvent OnResize;
  // Runs on every showing of every form, just before its OnShow.
  static void SetShowHook(std::function<void(TForm*)> hook);
  // Sets the flag to refuse closing.
  std::function<void(TObject*, bool& can_close)> OnCloseQuery;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The parts of an outer rectangle a setter asks for.
  enum Part : unsigned { kLeft = 1, kTop = 2, kWidth = 4, kHeight = 8, kAll = 15 };
  enum class Centre { None, Screen, Form };
  void apply_border();
  QMargins frame_margins() const;
  void set_outer(const QRect& r, unsigned parts);
  QRect asked_outer() const;
  void centre_now();
  void apply_pending();
  TMainMenu* menu_ = nullptr;
  TFormBorderStyle border_style_ = bsSizeable;
  int border_icons_ = biSystemMenu | biMinimize | biMaximize;
  bool has_title_ = true;
  TFormStyle form_style_ = fsNormal;
  QEventLoop* modal_loop_ = nullptr;
  int modal_result_ = 0;
  bool framed_ = false;  // the window has been exposed once
  // Until the frame is known: the parts of the outer rectangle asked for
  // (the rest is the client area as laid out), and what it is centred on.
  bool pending_ = false;
  unsigned pending_parts_ = 0;
  QRect pending_rect_;
  Centre centre_ = Centre::None;
  QPointer<const TForm> centre_on_;
  mutable std::optional<QMargins> last_frame_;  // the frame the window manager last announced
  QSize applied_frame_;                         // the frame the pending rectangle was last set with
};

// Setting Interval or Enabled restarts the count. Defaults: 1000 ms, enabled.
class TTimer : public QObject, public TObject {
 public:
  explicit TTimer(QObject* owner);
  int Interval() const { return interval_; }
  void SetInterval(int ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  TNotifyEvent OnTimer;

 private:
  void restart();
  QTimer timer_;
  int interval_ = 1000;
  bool enabled_ = true;
};

enum TOpenOption { ofAllowMultiSelect = 1 };

// The file dialog: goes through the dialog service.
class TOpenDialog : public QObject {
 public:
  explicit TOpenDialog(QObject* owner) : QObject(owner) {}
  QString Filter;  // "Name|patterns|Name|patterns"
  int FilterIndex = 1;
  QString InitialDir;
  QString Title;
  int Options = 0;
  QStringList Files;  // in the order the dialog returns them
  QString FileName;
  bool Execute();
};

class TSaveDialog : public QObject {
 public:
  explicit TSaveDialog(QObject* owner) : QObject(owner) {}
  QString Filter;
  int FilterIndex = 1;
  QString InitialDir;
  QString Title;
  QString FileName;
  bool Execute();
};

}  // namespace vcl
