// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window_controller.h"

#include <set>
#include <utility>
#include <vector>

#include "runtime/services.h"
#include "ui/main_window.h"

namespace tallowby::app {

// Turns the main window's close box and tray menu into showing, hiding, logging in again and
// exiting, and offers one hook that runs after the window's events. Closing is refused and hides
// the window instead, so of these handlers only the exit item ends the process. The hook relies on
// connection order: it joins the same signals as the other handlers and must be connected after
// them.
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
    // Without a callback the menu item does nothing.
    if (logInAgain_) logInAgain_();
  });
  connections_ += tray.OnItem(Item::kExit, [this] {
    window_.Close();
    runtime::ExitProcess(0);
  });
}

void MainWindowController::AfterEachEvent(std::function<void()> afterEvent) {
  afterEvent_ = std::move(afterEvent);
  // Reads the member at each event, so a second call would swap the hook; it would also connect
  // every signal again, and the new hook would then run twice per event.
  const auto after = [this] {
    if (afterEvent_) afterEvent_();
  };
  const auto afterPick = [after](int) { after(); };
  // Covers the controls that exist now; one added later would not reach the hook.
  for (ui::Control* control : window_.Controls()) {
    if (auto* timer = dynamic_cast<ui::Timer*>(control)) connections_ += timer->tick.Connect(after);
    if (auto* button = dynamic_cast<ui::Button*>(control)) connections_ += button->clicked.Connect(after);
    if (auto* list = dynamic_cast<ui::ListView*>(control)) connections_ += list->picked.Connect(afterPick);
    if (auto* chart = dynamic_cast<ui::BarChart*>(control)) connections_ += chart->picked.Connect(afterPick);
    if (auto* tabs = dynamic_cast<ui::TabControl*>(control)) connections_ += tabs->pageChanged.Connect(afterPick);
    if (auto* combo = dynamic_cast<ui::ComboBox*>(control)) connections_ += combo->itemChosen.Connect(after);
    if (auto* picture = dynamic_cast<ui::PictureBox*>(control)) {
      connections_ += picture->leftButtonPressed.Connect(after);
    }
  }
  // Every menu once: the bar's, and the lists' context menus with their submenus.
  std::vector<ui::Menu*> pending = window_.menus.Bar();
  pending.push_back(&window_.menus.contextMenus);
  std::set<ui::Menu*> seen;
  while (!pending.empty()) {
    ui::Menu* menu = pending.back();
    pending.pop_back();
    // A submenu reachable by two paths is connected once, else one command would run the hook
    // twice; this also ends the walk if menus form a loop.
    if (!seen.insert(menu).second) continue;
    connections_ += menu->chosen.Connect([after](const std::string&) { after(); });
    for (const ui::Menu::Item& item : menu->Items()) {
      if (item.submenu) pending.push_back(item.submenu);
    }
  }
}

void MainWindowController::TrayAction(int code) {
  // Other codes are ignored.
  if (code == 2) {
    window_.Show();
  } else if (code == 3) {
    window_.menus.trayMenu.Popup();
  }
}

}  // namespace tallowby::app
