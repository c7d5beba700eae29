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
#include "ui/pages/boxes_page.h"
#include "ui/pages/stove_page.h"

namespace tallowby::stoves {
namespace {

using text::Decimal;
using text::Gb;
namespace keys = settings::keys;

int IdAt(const ui::ListView& list, int row, int column) {
  const std::int64_t id = text::ToInt64(list.Cell(row, column));
  return id > 0 && id <= gamedata::CardCatalogue::kMaxCardId ? static_cast<int>(id) : 0;
}

std::vector<int> CardsOf(const ui::ListView& list, int column) {
  std::vector<int> cards;
  for (int row = 0; row < list.RowCount(); ++row) {
    if (const int id = IdAt(list, row, column); id > 0) cards.push_back(id);
  }
  return cards;
}

bool OwnSlot(const ui::ListView& stoves, int row) {
  const std::int64_t slot = text::ToInt64(stoves.Cell(row, ui::StoveColumn::kSlot));
  return slot >= 1 && slot <= kOwnStoves;
}

int BusyOwnStoves(const ui::ListView& stoves) {
  int busy = 0;
  for (int row = 0; row < stoves.RowCount(); ++row) {
    if (OwnSlot(stoves, row) && IdAt(stoves, row, ui::StoveColumn::kCardId) > 0) ++busy;
  }
  return busy;
}

std::vector<int> BoxCards(const AnalysisSources& sources) {
  std::vector<int> cards = CardsOf(sources.exchangeBox, ui::BoxColumn::kCardId);
  for (int id : CardsOf(sources.safeBox, ui::BoxColumn::kCardId)) cards.push_back(id);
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

PlanHoldings HoldingsFrom(const AnalysisSources& sources, const ui::ListView& stoveList,
                          const gamedata::GameContext& context) {
  PlanHoldings holdings;
  holdings.exchangeBox = CardsOf(sources.exchangeBox, ui::BoxColumn::kCardId);
  holdings.safeBox = CardsOf(sources.safeBox, ui::BoxColumn::kCardId);
  holdings.exchangeBoxSlots = static_cast<int>(std::clamp<std::int64_t>(context.state.profile.slotnu, 0, 10000));
  for (int row = 0; row < stoveList.RowCount(); ++row) {
    // Own cards in own stoves only: a friend's card stays the friend's, and an own card in a
    // friend's stove chains the steal order when it comes out, not the refine order.
    if (!OwnSlot(stoveList, row) || stoveList.Cell(row, ui::StoveColumn::kKind) != StoveRowKind::kOwn) continue;
    const int id = IdAt(stoveList, row, ui::StoveColumn::kCardId);
    if (id == 0) continue;
    holdings.stoves.push_back({static_cast<int>(text::ToInt64(stoveList.Cell(row, ui::StoveColumn::kSlot))), id,
                               text::ToInt64(stoveList.Cell(row, ui::StoveColumn::kTime))});
  }
  holdings.market = CardsOf(sources.market, ui::MarketColumn::kCardId);
  return holdings;
}

AnalysisController::AnalysisController(ui::AnalysisPage& page, ui::TabControl& tabs3, ui::Button& panelToggle,
                                       const AnalysisSources& sources, const StoveArea& area)
    : page_(page), sources_(sources), area_(area) {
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
                     HoldingsFrom(sources_, area_.stove.stoveList, context), context.catalogue);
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
  const ui::ListView& stoves = area_.stove.stoveList;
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
    if (!SourcesAtHand(*head, BoxCards(sources_), context.catalogue)) {
      if (started == 0) reason = Bracketed(context.catalogue, *head) + Gb("的材料还没有齐");
      break;
    }
    const int busyBefore = BusyOwnStoves(stoves);
    const std::string orderBefore = context.Setting(keys::kRefineOrder);
    RefineCard(area_, *head);
    // The service's stoves, as the refine's own refresh shows them, tell whether it started.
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
  progress_ = gamedata::ThemeProgressOf(BoxCards(sources_), catalogue);
  ShowThemeProgress(page_, progress_);
}

void AnalysisController::ThemeBarPicked(int index) {
  if (index < 0 || index >= static_cast<int>(progress_.size())) return;
  ShowThemeMissing(page_, progress_[static_cast<std::size_t>(index)], area_.context.catalogue);
}

void AnalysisController::MissingCardPicked(int row) {
  const ui::ListView& list = page_.themeMissingList;
  const int card = IdAt(list, row, ui::ThemeMissingColumn::kCardId);
  if (card == 0 || area_.context.catalogue.Recipe(card).requiredIds.empty()) return;
  const int theme = IndexOfData(page_.planThemeChooser, text::ToInt64(list.Cell(row, ui::ThemeMissingColumn::kThemeId)));
  if (theme < 0) return;
  page_.planThemeChooser.SetCurrentIndex(theme);
  page_.planCardChooser.SetCurrentIndex(IndexOfData(page_.planCardChooser, card));
  page_.analysisTabs.SelectPage(ui::AnalysisPage::kPlanPage);
}

}  // namespace tallowby::stoves
