// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window_controller.h"

#include <utility>

#include "runtime/services.h"
#include "ui/main_window.h"

namespace tallowby::app {

MainWindowController::MainWindowController(ui::MainWindow& window, std::function<void()> logInAgain)
    : window_(window), logInAgain_(std::move(logInAgain)) {
  connections_ += window_.panelToggle.clicked.Connect([this] { window_.TogglePanel(); });
  // The close box hides the window to the tray; only 退出 ends the program.
  connections_ += window_.closeRequested.Connect([this](bool& refuse) {
    refuse = true;
    window_.Hide();
  });
  ui::Menu& tray = window_.menus.trayMenu;
  using Item = ui::TrayMenuItem;
  connections_ += tray.OnItem(Item::kShow, [this] { window_.Show(); });
  connections_ += tray.OnItem(Item::kHide, [this] { window_.Hide(); });
  connections_ += tray.OnItem(Item::kLogInAgain, [this] {
    if (logInAgain_) logInAgain_();
  });
  connections_ += tray.OnItem(Item::kExit, [this] {
    window_.Close();
    runtime::ExitProcess(0);
  });
}

void MainWindowController::TrayAction(int code) {
  if (code == 2) {
    window_.Show();
  } else if (code == 3) {
    window_.menus.trayMenu.Popup();
  }
}

}  // namespace tallowby::app
