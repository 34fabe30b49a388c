#pragma once

// The notification-area icon. The real backend is Qt's tray icon, shown by
// the desktop's tray host; the test backend keeps the same state, records
// what was asked and has a tray host only when a test says so. Without a
// host the calls change the state and show nothing.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include "platform/vcl/object.h"

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace win {

class TCoolTrayIcon : public QObject, public vcl::TObject {
 public:
  // The icon belongs to the main window it hides and shows.
  explicit TCoolTrayIcon(QWidget* main_form);

  // A tray host runs (the icon would be seen).
  static bool HostAvailable();

  QString Hint() const { return hint_; }
  void SetHint(const QString& hint);
  void SetIcon(const QIcon& icon);
  // The menu the host opens on the icon (its default button).
  void SetPopupMenu(QMenu* menu);

  bool IconVisible() const { return visible_; }
  void ShowIcon();
  void HideIcon();
  // The main window and its taskbar entry hidden, or back and in front.
  void HideMainForm();
  void ShowMainForm();
  // Where the host shows the icon; empty while it shows none.
  QRect Geometry() const;

  vcl::TNotifyEvent OnClick;
  vcl::TNotifyEvent OnDblClick;

 private:
  QSystemTrayIcon* real_icon();

  QWidget* form_;
  QSystemTrayIcon* icon_ = nullptr;  // real backend only, once shown
  QString hint_;
  QIcon icon_image_;
  QPointer<QMenu> menu_;
  bool visible_ = false;
};

// The test backend's tray host (none unless a test starts one).
void SetTestTrayHost(bool present);

}  // namespace win
