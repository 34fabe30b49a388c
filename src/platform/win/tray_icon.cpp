/*
 * Keeps the tray icon's hint, image, menu and wanted visibility in the object and copies them to a
 * QSystemTrayIcon created on demand. Until that icon exists the setters only store; real_icon()
 * then applies what was stored, and later setters update both. Showing and hiding pass through
 * platform::Act under the Tray slot.
 */
#include "platform/win/tray_icon.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "platform/backends.h"

namespace win {
namespace {

bool& test_host() {
  static bool present = false;
  return present;
}

bool is_test() { return platform::IsTest(platform::Slot::Tray); }

}  // namespace

void SetTestTrayHost(bool present) { test_host() = present; }

bool TCoolTrayIcon::HostAvailable() {
  return is_test() ? test_host() : QSystemTrayIcon::isSystemTrayAvailable();
}

TCoolTrayIcon::TCoolTrayIcon(QWidget* main_form) : QObject(main_form), form_(main_form) {}

// Made when first shown: making it asks the desktop's session bus for a
// tray host, which has no place on the way to the first picture.
QSystemTrayIcon* TCoolTrayIcon::real_icon() {
  // Under the test backend a missing icon stays missing and the result is null.
  if (icon_ || is_test()) return icon_;
  icon_ = new QSystemTrayIcon(this);
  icon_->setToolTip(hint_);
  icon_->setIcon(icon_image_);
  if (menu_) icon_->setContextMenu(menu_);
  QObject::connect(icon_, &QSystemTrayIcon::activated, this,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     // Other activation reasons fire nothing. SafeCall keeps a handler's exception
                     // from travelling through Qt's signal delivery.
                     if (reason == QSystemTrayIcon::Trigger)
                       vcl::SafeCall([this] { vcl::Fire(OnClick, this); });
                     else if (reason == QSystemTrayIcon::DoubleClick)
                       vcl::SafeCall([this] { vcl::Fire(OnDblClick, this); });
                   });
  return icon_;
}

void TCoolTrayIcon::SetHint(const QString& hint) {
  hint_ = hint;
  if (icon_) icon_->setToolTip(hint);
}

void TCoolTrayIcon::SetIcon(const QIcon& icon) {
  icon_image_ = icon;
  if (icon_) icon_->setIcon(icon);
}

void TCoolTrayIcon::SetPopupMenu(QMenu* menu) {
  menu_ = menu;
  if (icon_) icon_->setContextMenu(menu);
}

void TCoolTrayIcon::ShowIcon() {
  visible_ = true;
  platform::Act(platform::Slot::Tray, "show icon", [this] {
    real_icon()->show();
    return true;
  });
}

void TCoolTrayIcon::HideIcon() {
  visible_ = false;
  platform::Act(platform::Slot::Tray, "hide icon", [this] {
    // Hiding before the first show has nothing to hide and creates no icon.
    if (icon_) icon_->hide();
    return true;
  });
}

void TCoolTrayIcon::HideMainForm() {
  platform::Act(platform::Slot::Tray, "hide main form", {});
  form_->hide();
}

void TCoolTrayIcon::ShowMainForm() {
  platform::Act(platform::Slot::Tray, "show main form", {});
  // show() alone would leave a minimized form minimized. showNormal() is kept to that case because
  // it would also undo a maximized state.
  if (form_->isMinimized()) form_->showNormal();
  form_->show();
  form_->raise();
  form_->activateWindow();
}

QRect TCoolTrayIcon::Geometry() const { return icon_ && visible_ ? icon_->geometry() : QRect(); }

}  // namespace win
