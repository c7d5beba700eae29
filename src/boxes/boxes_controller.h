// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The boxes area's wiring: moving, selling and drawing from the box lists' context menus and the
// draw button, the unattended draws of 自动抽卡, and the secondary accounts' page.

#include <memory>

#include "runtime/signal.h"

namespace tallowby::ui {
struct BoxesPage;
struct InfoPage;
struct SafeBoxPage;
struct SecondaryAccountsPage;
}  // namespace tallowby::ui

namespace tallowby::gamedata {
class GameContext;
}

namespace tallowby::boxes {

class BoxesController {
 public:
  // The pages and the context must outlive the controller.
  BoxesController(ui::InfoPage& info, ui::BoxesPage& boxes, ui::SafeBoxPage& safeBox,
                  ui::SecondaryAccountsPage& secondary, gamedata::GameContext& context);
  ~BoxesController();
  BoxesController(const BoxesController&) = delete;
  BoxesController& operator=(const BoxesController&) = delete;

 private:
  // Runs one move, sale or draw unless one is already under way (window events run inside its
  // request, so a second click would otherwise send the same card again).
  template <typename Operation>
  void RunOne(Operation operation);

  ui::InfoPage& info_;
  ui::BoxesPage& boxes_;
  ui::SafeBoxPage& safeBox_;
  ui::SecondaryAccountsPage& secondary_;
  gamedata::GameContext& context_;
  int cardOperationsRunning_ = 0;
  // False once the controller is gone: a draw posted for the loop's next turn checks it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  runtime::Connections connections_;
};

}  // namespace tallowby::boxes
