// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/plan_view.h"

#include <map>

#include "gamedata/card_catalogue.h"
#include "text/duration.h"
#include "text/encoding.h"
#include "text/text.h"
#include "ui/controls.h"
#include "ui/pages/analysis_page.h"

namespace tallowby::stoves {
namespace {

using text::Decimal;
using text::Gb;

const std::string& NameOf(const gamedata::CardCatalogue& catalogue, int id) { return catalogue.Card(id).name; }

// A card without a name is shown by its id, so a message about it still says which card is meant:
// id 85 without a name gives 【85】.
std::string Bracketed(const gamedata::CardCatalogue& catalogue, int id) {
  const std::string& name = NameOf(catalogue, id);
  return Gb("【") + (name.empty() ? Decimal(id) : name) + Gb("】");
}

std::string SourceText(PlanSource source) {
  switch (source) {
    case PlanSource::kRefine:
      return Gb("炼制");
    case PlanSource::kBox:
      return Gb("卡箱");
    case PlanSource::kStove:
      return Gb("炉中");
    case PlanSource::kBuy:
      return Gb("购买");
  }
  return {};
}

// The k-th refine of a card in the tree gets the step of the k-th refine of that card in the order:
// refined copies of one card are alike, so which goes where does not matter.
std::vector<std::string> StepsOfTree(const RefinePlan& plan) {
  // Maps a card id to the 1-based positions of its refines, in rising order. An order of 85, 90,
  // 85 gives 85 the steps 1 and 3 and 90 the step 2, so the first refined 85 in the tree shows "1"
  // and the second "3".
  std::map<int, std::vector<int>> steps;
  for (std::size_t i = 0; i < plan.order.size(); ++i) steps[plan.order[i]].push_back(static_cast<int>(i) + 1);
  std::map<int, std::size_t> used;
  std::vector<std::string> texts;
  for (const PlanNode& node : plan.tree) {
    std::string text;
    if (node.source == PlanSource::kRefine) {
      const std::vector<int>& list = steps[node.cardId];
      // A reference, so the increment below is remembered for the next node of the same card.
      std::size_t& next = used[node.cardId];
      // A refine node beyond the card's refines in the order keeps an empty step instead of
      // reading past the list.
      if (next < list.size()) text = Decimal(list[next++]);
    }
    // Nodes that are not refined get an empty text too: the result must have one entry per tree
    // node, because ShowTree reads it by the node's index.
    texts.push_back(text);
  }
  return texts;
}

// The hierarchy is drawn by indentation alone, so the rows must stay in the order of plan.tree;
// sorted rows would no longer show which card belongs under which.
void ShowTree(ui::ListView& list, const RefinePlan& plan, const gamedata::CardCatalogue& catalogue) {
  const std::vector<std::string> steps = StepsOfTree(plan);
  for (std::size_t i = 0; i < plan.tree.size(); ++i) {
    const PlanNode& node = plan.tree[i];
    std::string indent;
    // One full-width space per level, then the branch sign for every node below the top: depth 0
    // shows the bare name, depth 2 two spaces, the sign and the name.
    for (int level = 0; level < node.depth; ++level) indent += Gb("　");
    const int row = list.AppendRow(indent + (node.depth > 0 ? Gb("└") : "") + NameOf(catalogue, node.cardId));
    list.SetCell(row, ui::PlanColumn::kSource, SourceText(node.source));
    list.SetCell(row, ui::PlanColumn::kPrice, catalogue.Card(node.cardId).price);
    if (node.source == PlanSource::kRefine) {
      list.SetCell(row, ui::PlanColumn::kDuration, text::FormatDuration(node.refineSeconds, true));
    }
    list.SetCell(row, ui::PlanColumn::kStep, steps[i]);
    list.SetCell(row, ui::PlanColumn::kCardId, Decimal(node.cardId));
  }
}

void ShowPurchases(ui::ListView& list, const RefinePlan& plan, const gamedata::CardCatalogue& catalogue) {
  for (const PlanPurchase& purchase : plan.purchases) {
    const int row = list.AppendRow(NameOf(catalogue, purchase.cardId));
    list.SetCell(row, ui::PlanPurchaseColumn::kCount, Decimal(purchase.count));
    list.SetCell(row, ui::PlanPurchaseColumn::kCoins, Decimal(purchase.coins));
    list.SetCell(row, ui::PlanPurchaseColumn::kMarket, purchase.inMarket ? Gb("在") : std::string());
    list.SetCell(row, ui::PlanPurchaseColumn::kCardId, Decimal(purchase.cardId));
  }
}

std::string Summary(const RefinePlan& plan, const gamedata::CardCatalogue& catalogue, std::int64_t money) {
  // Counts copies, not rows: purchases of 2 and 3 copies give 5.
  int bought = 0;
  for (const PlanPurchase& purchase : plan.purchases) bought += purchase.count;
  // The time all own stoves together offer during the plan. Busy time is multiplied by 100 before
  // the integer division, which rounds down: 299 busy seconds of 400 give 74, while dividing first
  // would give 0. A plan that takes no time shows 0 instead of dividing by zero.
  const std::int64_t stoveSeconds = plan.totalSeconds * kOwnStoves;
  const std::int64_t busyPercent = stoveSeconds > 0 ? plan.busySeconds * 100 / stoveSeconds : 0;
  std::string text = Gb("目标") + Bracketed(catalogue, plan.target) + "\n";
  text += Gb("炼卡 ") + Decimal(static_cast<std::int64_t>(plan.order.size())) + Gb(" 次，买卡 ") + Decimal(bought) +
          Gb(" 张\n");
  text += Gb("共需 ") + Decimal(plan.coins) + Gb(" 金币\n");
  text += Gb("用时 ") + text::FormatDuration(plan.totalSeconds, false) + "\n";
  text += Gb("开炉先炼 ") + Decimal(plan.startCount) + Gb(" 张，炉子占用 ") + Decimal(busyPercent) + "%\n";
  text += Gb("用卡箱 ") + Decimal(static_cast<std::int64_t>(plan.fromBoxes.size())) + Gb(" 张，炉中 ") +
          Decimal(static_cast<std::int64_t>(plan.fromStoves.size())) + Gb(" 张");
  // Having exactly the coins needed is enough, so the warning appears only when the plan costs
  // more than `money`.
  if (plan.coins > money) text += Gb("\n金币不够：现有 ") + Decimal(money);
  if (plan.exchangeBoxOverflows) text += Gb("\n换卡箱要空出 ") + Decimal(plan.exchangeBoxPeak) + Gb(" 格");
  return text;
}

// The price is tested before the recipe, so a card priced "10" is shown as a purchase even if it
// also has a recipe.
std::string WayToGet(int cardId, const gamedata::CardCatalogue& catalogue) {
  const gamedata::CardInfo& card = catalogue.Card(cardId);
  if (card.price == "10") return Gb("市场购买，10 金币");
  const std::string& required = catalogue.Recipe(cardId).requiredIds;
  if (required.empty()) return Gb("没有配方，也不出售");
  return Gb("炼制：") + catalogue.RequiredCardNames(required);
}

}  // namespace

// Most reasons name errorCard in brackets. An unknown card is given by its plain id, and a tree
// that is too large names the limit instead of a card.
std::string PlanErrorText(const RefinePlan& plan, const gamedata::CardCatalogue& catalogue) {
  const std::string card = Bracketed(catalogue, plan.errorCard);
  switch (plan.error) {
    case PlanError::kNone:
      return {};
    case PlanError::kUnknownCard:
      return Gb("无法规划：卡片资料里没有卡片ID ") + Decimal(plan.errorCard);
    case PlanError::kNotRefined:
      // A card that is not refined is no dead end when its price is "10": the text then points to
      // the market instead of saying that planning is impossible.
      return catalogue.Card(plan.errorCard).price == "10" ? card + Gb("不是炼制的卡片，可在市场购买")
                                                          : Gb("无法规划：") + card + Gb("没有配方");
    case PlanError::kNoSource:
      return Gb("无法规划：") + card + Gb("既不出售也没有配方");
    case PlanError::kBadRecipe:
      return Gb("无法规划：") + card + Gb("的配方不是三张卡片");
    case PlanError::kLoop:
      return Gb("无法规划：") + card + Gb("的配方绕回了它自己");
    case PlanError::kTooLarge:
      return Gb("无法规划：配方树超过 ") + Decimal(kMaxPlanNodes) + Gb(" 张卡片");
  }
  return {};
}

void ShowPlan(ui::AnalysisPage& page, const RefinePlan& plan, const gamedata::CardCatalogue& catalogue,
              std::int64_t money) {
  // Both lists are emptied before the plan is checked, so the rows of an earlier plan cannot stay
  // beside the reason for a refusal.
  page.planList.DeleteAllRows();
  page.purchaseList.DeleteAllRows();
  if (!plan.Ok()) {
    page.planSummary.SetCaption(PlanErrorText(plan, catalogue));
    return;
  }
  ShowTree(page.planList, plan, catalogue);
  ShowPurchases(page.purchaseList, plan, catalogue);
  page.planSummary.SetCaption(Summary(plan, catalogue, money));
}

// Looks for the first card of each theme that passes the test FillPlanCards uses. The two tests
// must stay the same, or a theme could be offered whose card list turns out empty.
void FillPlanThemes(ui::ComboBox& themes, const gamedata::CardCatalogue& catalogue) {
  themes.Clear();
  for (int themeId = 1; themeId <= gamedata::CardCatalogue::kMaxThemeId; ++themeId) {
    const std::string& name = catalogue.Theme(themeId).name;
    if (name.empty()) continue;
    // The catalogue keeps a card's theme id as text, so the number is turned into text once and
    // compared as a string.
    const std::string themeText = Decimal(themeId);
    for (int cardId = 1; cardId <= gamedata::CardCatalogue::kMaxCardId; ++cardId) {
      const gamedata::CardInfo& card = catalogue.Card(cardId);
      if (card.themeId != themeText || card.name.empty() || catalogue.Recipe(cardId).requiredIds.empty()) continue;
      themes.AddItem(name, themeId);
      // One such card is enough; going on would add the theme again for each further card.
      break;
    }
  }
}

// A theme id that no card carries leaves the box empty.
void FillPlanCards(ui::ComboBox& cards, int themeId, const gamedata::CardCatalogue& catalogue) {
  cards.Clear();
  const std::string themeText = Decimal(themeId);
  for (int cardId = 1; cardId <= gamedata::CardCatalogue::kMaxCardId; ++cardId) {
    const gamedata::CardInfo& card = catalogue.Card(cardId);
    if (card.themeId != themeText || card.name.empty() || catalogue.Recipe(cardId).requiredIds.empty()) continue;
    cards.AddItem(card.name + " (" + card.price + ")", cardId);
  }
}

// Each bar carries its theme id along with the counts, so a bar can be traced to its theme without
// relying on its name.
void ShowThemeProgress(ui::AnalysisPage& page, const std::vector<gamedata::ThemeProgress>& themes) {
  std::vector<ui::BarChart::Bar> bars;
  int complete = 0;
  for (const gamedata::ThemeProgress& theme : themes) {
    bars.push_back({theme.name, theme.held, theme.total, theme.themeId});
    if (theme.held == theme.total) ++complete;
  }
  page.progressChart.SetBars(std::move(bars));
  page.progressSummary.SetCaption(Gb("集齐 ") + Decimal(complete) + Gb(" 套，共 ") +
                                  Decimal(static_cast<std::int64_t>(themes.size())) +
                                  Gb(" 套；点一条看缺少的卡片"));
  // The missing list belongs to a theme picked from the earlier progress, so it is emptied with
  // its label. The controller's missingShown_ is not reachable from here; the caller has to reset
  // it to match.
  page.themeMissingLabel.SetCaption({});
  page.themeMissingList.DeleteAllRows();
}

void ShowThemeMissing(ui::AnalysisPage& page, const gamedata::ThemeProgress& theme,
                      const gamedata::CardCatalogue& catalogue) {
  page.themeMissingList.DeleteAllRows();
  page.themeMissingLabel.SetCaption(Gb("【") + theme.name + Gb("】有 ") + Decimal(theme.held) + "/" +
                                    Decimal(theme.total) + Gb("，缺 ") +
                                    Decimal(static_cast<std::int64_t>(theme.missing.size())) +
                                    Gb(" 张（双击一张去规划）"));
  // Row i must stay the card theme.missing[i], since the controller finds a picked card by its
  // row. A card without a name therefore still gets its row; skipping or sorting here would make a
  // double click plan the wrong card.
  for (int cardId : theme.missing) {
    const int row = page.themeMissingList.AppendRow(NameOf(catalogue, cardId));
    page.themeMissingList.SetCell(row, ui::ThemeMissingColumn::kPrice, catalogue.Card(cardId).price);
    page.themeMissingList.SetCell(row, ui::ThemeMissingColumn::kWay, WayToGet(cardId, catalogue));
    page.themeMissingList.SetCell(row, ui::ThemeMissingColumn::kCardId, Decimal(cardId));
    page.themeMissingList.SetCell(row, ui::ThemeMissingColumn::kThemeId, Decimal(theme.themeId));
  }
}

}  // namespace tallowby::stoves
