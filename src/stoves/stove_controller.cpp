#include "stoves/stove_controller.h"

#include "gamedata/game_context.h"
#include "ui/pages/stove_page.h"

namespace tallowby::stoves {

StoveController::StoveController(ui::StovePage& page, gamedata::GameContext& context)
    : page_(page), context_(context) {
  connections_ += page_.stoveList.rightClicked.Connect([this](int) {
    currentRow_ = CurrentStoveRowFrom(page_.stoveList, page_.stoveList.SelectedRow());
    page_.stoveMenu.Popup();
  });
  connections_ += page_.stoveMenu.OnItem(ui::StoveMenuItem::kRefresh, [this] { RefreshStoveStatus(); });
  context_.refresh.stoves = [this] { RefreshStoveStatus(); };
}

StoveController::~StoveController() { context_.refresh.stoves = nullptr; }

void StoveController::RefreshStoveStatus() { stoves::RefreshStoveStatus(page_, context_); }

}  // namespace tallowby::stoves
