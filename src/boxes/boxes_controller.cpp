// SPDX-License-Identifier: GPL-3.0-or-later
#include "boxes/boxes_controller.h"

#include "boxes/box_moves.h"
#include "boxes/drawing.h"
#include "boxes/secondary_accounts.h"
#include "boxes/selling.h"
#include "gamedata/catalogue_choosers.h"
#include "gamedata/game_context.h"
#include "runtime/scoped_count.h"
#include "runtime/services.h"
#include "ui/pages/boxes_page.h"
#include "ui/pages/info_page.h"

namespace tallowby::boxes {

// Connects the pages' menus, buttons and lists to the box operations. Moves, sales and draws all
// pass through RunOne, which shares one counter so that they exclude each other; profile refreshes
// and the secondary accounts' page bypass it. The handlers capture the controller, so their
// connections are kept in a member that goes away with it.
BoxesController::BoxesController(ui::InfoPage& info, ui::BoxesPage& boxes, ui::SafeBoxPage& safeBox,
                                 ui::SecondaryAccountsPage& secondary, gamedata::GameContext& context)
    : info_(info), boxes_(boxes), safeBox_(safeBox), secondary_(secondary), context_(context) {
  using ui::ExchangeBoxMenuItem;
  ui::Menu& exchangeMenu = boxes_.exchangeBoxMenu;
  connections_ += boxes_.exchangeBoxList.rightClicked.Connect([this](int) { boxes_.exchangeBoxMenu.Popup(); });
  connections_ += safeBox_.safeBoxList.rightClicked.Connect([this](int) { safeBox_.safeBoxMenu.Popup(); });
  connections_ += boxes_.exchangeBoxList.picked.Connect([this](int) { context_.exchangeBoxCardPicked.Emit(); });
  connections_ += exchangeMenu.OnItem(ExchangeBoxMenuItem::kRefresh, [this] { context_.refresh.Profile(); });
  connections_ += safeBox_.safeBoxMenu.OnItem(ui::SafeBoxMenuItem::kRefresh, [this] { context_.refresh.Profile(); });
  connections_ += exchangeMenu.OnItem(ExchangeBoxMenuItem::kMoveToSafeBox,
                                      [this] { RunOne([this] { MoveToSafeBox(boxes_, safeBox_, context_); }); });
  connections_ += exchangeMenu.OnItem(ExchangeBoxMenuItem::kDraw,
                                      [this] { RunOne([this] { DrawCard(boxes_, context_); }); });
  connections_ += exchangeMenu.OnItem(ExchangeBoxMenuItem::kSellOne,
                                      [this] { RunOne([this] { SellSelected(boxes_, context_); }); });
  connections_ += safeBox_.safeBoxMenu.OnItem(ui::SafeBoxMenuItem::kMoveToExchangeBox, [this] {
    RunOne([this] { MoveToExchangeBox(boxes_, safeBox_, context_); });
  });
  connections_ += info_.drawButton.clicked.Connect([this] { RunOne([this] { DrawCard(boxes_, context_); }); });
  connections_ += secondary_.themeChooser.selectionChanged.Connect(
      [this] { gamedata::ListThemeCards(secondary_.themeChooser, secondary_.themeCards, context_.catalogue); });
  // Not guarded by RunOne: a second click may start a new refresh while one runs, and the fill
  // ticket makes the older one stop.
  connections_ += secondary_.refreshSecondaryButton.clicked.Connect(
      [this] { RefreshSecondaryAccounts(secondary_, context_); });
  connections_ += secondary_.secondaryList.rightClicked.Connect([this](int) { secondary_.friendMenu.Popup(); });
  // 自动抽卡: one draw after each read that found room, at the loop's next turn rather than inside
  // the read; the draw's own read then finds the next draw, until none is left or the box is full.
  connections_ += context_.exchangeBoxHasRoom.Connect([this] {
    // Asked once here to avoid posting a needless turn, and again when the turn comes, since the
    // switch, the draws left or the box may have changed meanwhile.
    if (!ShouldDrawUnattended(context_)) return;
    // The flag is captured as a shared pointer copy, so it can still be read after the controller
    // is gone.
    runtime::PostToGuiThread([this, alive = alive_] {
      // The flag must be tested first: the rest of the condition already reads a member through
      // the controller. If another card operation is running at that turn, RunOne drops this draw.
      if (*alive && ShouldDrawUnattended(context_)) RunOne([this] { DrawCard(boxes_, context_); });
    });
  });
}

// A draw already posted is not held back by the connections, so the flag is what tells it to do
// nothing.
BoxesController::~BoxesController() { *alive_ = false; }

template <typename Operation>
void BoxesController::RunOne(Operation operation) {
  // A blocked operation is dropped, not queued: the first click raises the count from 0 to 1, and
  // a second one arriving inside its request sees 1 and returns.
  if (cardOperationsRunning_ > 0) return;
  // Must stay in scope until the operation returns, because the window events that could start
  // another one run during it.
  const runtime::ScopedCount running(cardOperationsRunning_);
  operation();
}

}  // namespace tallowby::boxes
