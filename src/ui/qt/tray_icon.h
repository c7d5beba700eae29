// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The notification-area icon. Its gestures reach the program as action codes: 2 (click or double
// click: show the window) and 3 (context request: the program pops up its menu). Without a system
// tray the icon stays hidden and nothing is reported.

#include <QSystemTrayIcon>
#include <string>

#include "runtime/signal.h"

namespace tallowby::ui::qt {

class TrayIcon {
 public:
  static constexpr int kShowCode = 2;
  static constexpr int kMenuCode = 3;

  // Starts with the application icon, hidden.
  TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  void SetIcon(const QIcon& icon);
  // The tip text, GB18030.
  void SetTip(const std::string& tip);
  void Show();
  void Hide();
  // A message beside the icon (texts GB18030); it goes by itself and never waits for a click.
  // Nothing is shown while the icon is hidden (no system tray).
  void ShowMessage(const std::string& title, const std::string& text);
  // Whether the desktop has a system tray to show the icon in.
  static bool Available();

  // The action code of a Qt activation, or 0 for gestures the program does not use.
  static int ActionCode(QSystemTrayIcon::ActivationReason reason);

  QSystemTrayIcon& QtIcon() { return icon_; }

  runtime::Signal<int> activated;

 private:
  QSystemTrayIcon icon_;
};

}  // namespace tallowby::ui::qt
