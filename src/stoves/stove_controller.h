#pragma once
// The stove area's wiring: the stove list's context menu, the row it acts on, and the stove
// refresh that other areas call through the game context.

#include "runtime/signal.h"
#include "stoves/stove_status.h"

namespace tallowby::stoves {

class StoveController {
 public:
  // The page and the context must outlive the controller.
  StoveController(ui::StovePage& page, gamedata::GameContext& context);
  ~StoveController();
  StoveController(const StoveController&) = delete;
  StoveController& operator=(const StoveController&) = delete;

  void RefreshStoveStatus();
  // The stove row the last right-click chose.
  const CurrentStoveRow& CurrentRow() const { return currentRow_; }

 private:
  ui::StovePage& page_;
  gamedata::GameContext& context_;
  CurrentStoveRow currentRow_;
  runtime::Connections connections_;
};

}  // namespace tallowby::stoves
