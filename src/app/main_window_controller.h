// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's own life: the panel toggle, the close box that hides to the tray, the tray
// icon's gestures and the tray menu 菜单(C).

#include <functional>

#include "runtime/signal.h"

namespace tallowby::ui {
class MainWindow;
}

namespace tallowby::app {

class MainWindowController {
 public:
  // `logInAgain` opens the login window again (重新登录). The window must outlive the controller.
  MainWindowController(ui::MainWindow& window, std::function<void()> logInAgain);
  MainWindowController(const MainWindowController&) = delete;
  MainWindowController& operator=(const MainWindowController&) = delete;

  // The tray icon's gestures: 2 shows the main window, 3 pops up the menu 菜单(C).
  void TrayAction(int code);

  // Runs `afterEvent` after every event the front end dispatches to the main window (a timer's
  // tick, a menu command, a button, a pick in a list or chart, a page change, a click on a
  // picture) has been handled. Call it once the area controllers are wired, so it runs after
  // their handlers: the window and the headless loop drive the same models, so this one hook is
  // the end of a turn of either.
  void AfterEachEvent(std::function<void()> afterEvent);

 private:
  ui::MainWindow& window_;
  std::function<void()> logInAgain_;
  runtime::Connections connections_;
  std::function<void()> afterEvent_;
};

}  // namespace tallowby::app
