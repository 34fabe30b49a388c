#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "platform/vcl/object.h"

namespace vcl {

class TMainMenu;

// A top-level window. Width and Height are the outer window's; the show
// event runs only when the form becomes visible.
class TForm : public QWidget, public TObject {
 public:
  explicit TForm(QWidget* parent = nullptr);

  QString Caption() const { return windowTitle(); }
  void SetCaption(const QString& c) { setWindowTitle(c); }
  int Left() const { return frameGeometry().x(); }
  int Top() const { return frameGeometry().y(); }
  int Width() const { return frameGeometry().width(); }
  int Height() const { return frameGeometry().height(); }
  void SetLeft(int v) { move(v, Top()); }
  void SetTop(int v) { move(Left(), v); }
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
  void Repaint() { repaint(); }
  // Centres the window on the screen it is on.
  void CenterOnScreen();

  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* menu) { menu_ = menu; }

  TNotifyEvent OnShow;
  TNotifyEvent OnResize;
  // Sets the flag to refuse closing.
  std::function<void(TObject*, bool& can_close)> OnCloseQuery;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  TMainMenu* menu_ = nullptr;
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
