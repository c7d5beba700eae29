// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/tray_icon.h"

#include "ui/qt/app_icon.h"
#include "ui/qt/qt_text.h"

namespace tallowby::ui::qt {

// Turns the tray icon's activations into action codes for the program and passes icon, tip and
// messages on to Qt. An activation goes through ActionCode, and a nonzero result is emitted on the
// activated signal. The icon stays hidden until Show finds a system tray.
TrayIcon::TrayIcon() {
  icon_.setIcon(AppIcon());
  QObject::connect(&icon_, &QSystemTrayIcon::activated, &icon_, [this](QSystemTrayIcon::ActivationReason reason) {
    if (const int code = ActionCode(reason)) activated.Emit(code);
  });
}

void TrayIcon::SetIcon(const QIcon& icon) { icon_.setIcon(icon); }

void TrayIcon::SetTip(const std::string& tip) { icon_.setToolTip(FromGb(tip)); }

void TrayIcon::Show() {
  if (Available()) icon_.show();
}

void TrayIcon::Hide() { icon_.hide(); }

void TrayIcon::ShowMessage(const std::string& title, const std::string& text) {
  if (icon_.isVisible()) icon_.showMessage(FromGb(title), FromGb(text), QSystemTrayIcon::Warning);
}

bool TrayIcon::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

int TrayIcon::ActionCode(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    // Either gesture gives 2; the 0 of the default case is dropped by the constructor's handler.
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
      return kShowCode;
    case QSystemTrayIcon::Context:
      return kMenuCode;
    default:
      return 0;
  }
}

}  // namespace tallowby::ui::qt
