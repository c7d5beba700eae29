// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The web window's life: item 打开网页窗口 of the menu 炼卡 (through the context's openWebWindow)
// opens it modally, with no owner; it
// fills the screen, loads the mall page once about a second after it is created, takes the
// caption of the page it shows, and on closing reads the profile, the boxes and the stoves again
// (the user may have changed them in the game's pages).

#include <memory>
#include <string>
#include <string_view>

#include "runtime/signal.h"

namespace tallowby::ui {
class WebWindow;
}  // namespace tallowby::ui

namespace tallowby::gamedata {
class GameContext;
}

namespace tallowby::app {

// The mall page on the static host ("host" or "host:port").
std::string MallPageUrl(std::string_view staticHost);

class WebWindowController {
 public:
  // Installs itself as the context's web window opening. The context must outlive the controller.
  explicit WebWindowController(gamedata::GameContext& context);
  ~WebWindowController();
  WebWindowController(const WebWindowController&) = delete;
  WebWindowController& operator=(const WebWindowController&) = delete;

  // Creates the window and opens it modally through the window service; returns once it is
  // closed. While one is open, another opening does nothing.
  void Open();
  // The window now open or last opened; null before the first.
  ui::WebWindow* Window() { return window_.get(); }

 private:
  void Wire(ui::WebWindow& window);
  static void PlaceOnScreen(ui::WebWindow& window);

  gamedata::GameContext& context_;
  std::unique_ptr<ui::WebWindow> window_;
  runtime::Connections windowConnections_;
  runtime::Connections connections_;
};

}  // namespace tallowby::app
