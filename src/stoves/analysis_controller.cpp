// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/analysis_controller.h"

#include <algorithm>
#include <string>

#include "gamedata/game_context.h"
#include "runtime/services.h"
#include "settings/settings_file.h"
#include "stoves/orders.h"
#include "stoves/plan_view.h"
#include "stoves/refining.h"
#include "text/encoding.h"
#include "text/text.h"
#include "ui/pages/analysis_page.h"

namespace tallowby::stoves {
namespace {

using text::Decimal;
using text::Gb;
namespace keys = settings::keys;

// A card id the plan can use: one the catalogue's tables can hold.
int PlanCard(std::int64_t id) { return id > 0 && id <= gamedata::CardCatalogue::kMaxCardId ? static_cast<int>(id) : 0; }

std::vector<int> CardsOf(const std::vector<gamedata::BoxSlot>& box) {
  std::vector<int> cards;
  for (const gamedata::BoxSlot& slot : box) {
    if (const int id = PlanCard(slot.cardId); id > 0) cards.push_back(id);
  }
  return cards;
}

bool OwnSlot(const gamedata::StoveRow& row) { return row.slot >= 1 && row.slot <= kOwnStoves; }

int BusyOwnStoves(const gamedata::StovesState& stoves) {
  int busy = 0;
  for (const gamedata::StoveRow& row : stoves.rows) {
    if (OwnSlot(row) && PlanCard(row.cardId) > 0) ++busy;
  }
  return busy;
}

// Both boxes' cards as their lists show them; the plan and the progress count them, whatever
// their order.
std::vector<int> BoxCards(const gamedata::BoxListRows& boxes) {
  std::vector<int> cards = CardsOf(boxes.exchange);
  for (int id : CardsOf(boxes.safe)) cards.push_back(id);
  return cards;
}

int IndexOfData(const ui::ComboBox& combo, std::int64_t data) {
  for (int index = 0; index < combo.Count(); ++index) {
    if (combo.ItemData(index) == data) return index;
  }
  return -1;
}

std::string Bracketed(const gamedata::CardCatalogue& catalogue, int id) {
  return Gb("【") + catalogue.Card(id).name + Gb("】");
}

}  // namespace

PlanHoldings HoldingsFrom(const gamedata::GameState& state) {
  PlanHoldings holdings;
  holdings.exchangeBox = CardsOf(state.boxRows.exchange);
  holdings.safeBox = CardsOf(state.boxRows.safe);
  holdings.exchangeBoxSlots = static_cast<int>(std::clamp<std::int64_t>(state.profile.slotnu, 0, 10000));
  for (const gamedata::StoveRow& row : state.stoves.rows) {
    // Own cards in own stoves only: a friend's card stays the friend's, and an own card in a
    // friend's stove chains the steal order when it comes out, not the refine order.
    if (!OwnSlot(row) || row.kind != gamedata::StoveRowKind::kOwn) continue;
    const int id = PlanCard(row.cardId);
    if (id == 0) continue;
    holdings.stoves.push_back({static_cast<int>(row.slot), id, row.secondsLeft.value_or(0)});
  }
  for (const std::int64_t id : state.market.current) {
    if (const int card = PlanCard(id); card > 0) holdings.market.push_back(card);
  }
  return holdings;
}

AnalysisController::AnalysisController(ui::AnalysisPage& page, ui::TabControl& tabs3, ui::Button& panelToggle,
                                       const StoveArea& area)
    : page_(page), area_(area) {
  connections_ += panelToggle.clicked.Connect([this] { Refresh(); });
  connections_ += tabs3.pageChanged.Connect([this](int selected) {
    if (selected == 0) Refresh();
  });
  connections_ += page_.analysisTabs.pageChanged.Connect([this](int) { Refresh(); });
  connections_ += page_.planThemeChooser.selectionChanged.Connect([this] { ThemeChosen(); });
  connections_ += page_.planCardChooser.selectionChanged.Connect([this] { PlanChosenCard(); });
  connections_ += page_.replanButton.clicked.Connect([this] { Refresh(); });
  connections_ += page_.writeOrderButton.clicked.Connect([this] { WriteOrder(); });
  connections_ += page_.startButton.clicked.Connect([this] { StartStoves(); });
  connections_ += page_.progressChart.picked.Connect([this](int index) { ThemeBarPicked(index); });
  connections_ += page_.themeMissingList.picked.Connect([this](int row) { MissingCardPicked(row); });
  connections_ += area_.context.goalChanged.Connect([this] { FollowProgress(); });
}

void AnalysisController::Refresh() {
  if (page_.planThemeChooser.Count() == 0) {
    FillPlanThemes(page_.planThemeChooser, area_.context.catalogue);
    // Choosing the first theme fills the cards and plans the first of them.
    page_.planThemeChooser.SetCurrentIndex(0);
  } else {
    PlanChosenCard();
  }
  ShowProgress();
}

void AnalysisController::ThemeChosen() {
  FillPlanCards(page_.planCardChooser, static_cast<int>(page_.planThemeChooser.CurrentData()),
                area_.context.catalogue);
  page_.planCardChooser.SetCurrentIndex(0);
}

void AnalysisController::PlanChosenCard() {
  if (page_.planCardChooser.CurrentIndex() < 0) {
    plan_.reset();
    page_.planList.DeleteAllRows();
    page_.purchaseList.DeleteAllRows();
    page_.planSummary.SetCaption(Gb("选择套装和要炼的卡片"));
    return;
  }
  const gamedata::GameContext& context = area_.context;
  plan_ = PlanRefine(static_cast<int>(page_.planCardChooser.CurrentData()),
                     HoldingsFrom(context.state), context.catalogue);
  ShowPlan(page_, *plan_, context.catalogue, context.state.profile.money);
  page_.planNote.SetCaption({});
}

void AnalysisController::WriteOrder() {
  // The boxes may have changed since the plan was shown: the order is made from what they hold now.
  PlanChosenCard();
  gamedata::GameContext& context = area_.context;
  if (!plan_ || !plan_->Ok()) {
    runtime::ShowMessage(Gb("请先选择一张可以炼制的卡片"));
    return;
  }
  if (!context.settings) {
    runtime::ShowMessage(Gb("请先登录"));
    return;
  }
  if (!StoreRefineOrder(area_.stove, context, OrderText(plan_->order))) return;
  context.log.Append(Gb("[规划]") + Bracketed(context.catalogue, plan_->target) + Gb("的炼卡顺序已写入自顺，共 ") +
                     Decimal(static_cast<std::int64_t>(plan_->order.size())) + Gb(" 张\r\n"));
  page_.planNote.SetCaption(Gb("已写入自顺。开启自动取卡、自动炼卡、自动购卡后点“按顺序开炉”。"));
}

// Fills the free own stoves from the head of RefineOrder, dropping each head that went into a
// stove, as long as the head's sources are at hand. A head whose sources still refine waits for
// the collect that brings them.
void AnalysisController::StartStoves() {
  gamedata::GameContext& context = area_.context;
  if (!context.settings) {
    runtime::ShowMessage(Gb("请先登录"));
    return;
  }
  const gamedata::StovesState& stoves = context.state.stoves;
  int started = 0;
  std::string reason;
  for (int attempt = 0; attempt < kOwnStoves; ++attempt) {
    const std::optional<int> head = settings::OrderHead(context.Setting(keys::kRefineOrder));
    if (!head || *head <= 0) {
      if (started == 0) reason = Gb("自顺里没有卡片");
      break;
    }
    if (BusyOwnStoves(stoves) >= kOwnStoves) {
      if (started == 0) reason = Gb("四个炼卡炉都在炼卡");
      break;
    }
    if (!SourcesAtHand(*head, BoxCards(context.state.boxRows), context.catalogue)) {
      if (started == 0) reason = Bracketed(context.catalogue, *head) + Gb("的材料还没有齐");
      break;
    }
    const int busyBefore = BusyOwnStoves(stoves);
    const std::string orderBefore = context.Setting(keys::kRefineOrder);
    // The service's stoves, as the refine's own refresh shows them, tell whether it started.
    static_cast<void>(RefineCard(area_, *head));
    if (BusyOwnStoves(stoves) <= busyBefore) {
      if (started == 0) reason = Bracketed(context.catalogue, *head) + Gb("没有开始炼制");
      break;
    }
    // A refine that first bought its cards drops the head itself; an order that starts with the
    // same card twice must not lose the second.
    if (context.Setting(keys::kRefineOrder) == orderBefore) DropOrderHeadIf(context, keys::kRefineOrder, *head);
    LoadOrders(area_.stove, context);
    ++started;
  }
  if (started > 0) {
    context.log.Append(Gb("[开炉]按自顺开始炼制 ") + Decimal(started) + Gb(" 张卡片\r\n"));
  } else {
    context.log.Append(Gb("[开炉]没有开始炼制：") + reason + "\r\n");
  }
}

void AnalysisController::ShowProgress() {
  const gamedata::CardCatalogue& catalogue = area_.context.catalogue;
  progress_ = gamedata::ThemeProgressOf(BoxCards(area_.context.state.boxRows), catalogue);
  ShowThemeProgress(page_, progress_);
  missingShown_.reset();
}

// A goal at work changes the boxes while the page is open: the bars follow it, and the theme the
// player picked stays picked, its missing cards shown anew.
void AnalysisController::FollowProgress() {
  std::vector<gamedata::ThemeProgress> now =
      gamedata::ThemeProgressOf(BoxCards(area_.context.state.boxRows), area_.context.catalogue);
  if (now == progress_) return;
  const int picked = missingShown_ ? missingShown_->themeId : 0;
  progress_ = std::move(now);
  ShowThemeProgress(page_, progress_);
  missingShown_.reset();
  for (std::size_t index = 0; index < progress_.size(); ++index) {
    if (picked == 0 || progress_[index].themeId != picked) continue;
    page_.progressChart.Select(static_cast<int>(index));
    ThemeBarPicked(static_cast<int>(index));
    break;
  }
}

void AnalysisController::ThemeBarPicked(int index) {
  if (index < 0 || index >= static_cast<int>(progress_.size())) return;
  missingShown_ = progress_[static_cast<std::size_t>(index)];
  ShowThemeMissing(page_, *missingShown_, area_.context.catalogue);
}

void AnalysisController::MissingCardPicked(int row) {
  // The missing list shows the theme's missing cards one per row, in order.
  if (!missingShown_ || row < 0 || static_cast<std::size_t>(row) >= missingShown_->missing.size()) return;
  const int card = PlanCard(missingShown_->missing[static_cast<std::size_t>(row)]);
  if (card == 0 || area_.context.catalogue.Recipe(card).requiredIds.empty()) return;
  const int theme = IndexOfData(page_.planThemeChooser, missingShown_->themeId);
  if (theme < 0) return;
  page_.planThemeChooser.SetCurrentIndex(theme);
  page_.planCardChooser.SetCurrentIndex(IndexOfData(page_.planCardChooser, card));
  page_.analysisTabs.SelectPage(ui::AnalysisPage::kPlanPage);
}

}  // namespace tallowby::stoves
