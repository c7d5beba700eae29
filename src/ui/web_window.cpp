// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/web_window.h"

namespace tallowby::ui {

// No caption of its own: it shows the title of the page in it.
WebWindow::WebWindow() : Window("WebWindow", {50, 50, 380, 250}) {
  Register(browser);
  Register(loadTimer);
  loadTimer.SetInterval(kLoadDelayMs);
}

}  // namespace tallowby::ui
