// SPDX-License-Identifier: GPL-3.0-or-later
// Page 卡片分析 on the typed game state: what the plan takes the account's holdings from (the box
// lists' rows, the stove rows, the market offer), and the missing cards of a theme picked from the
// rows the missing list shows.

#include "stoves/analysis_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "stoves/stove_area.h"
#include "text/encoding.h"
#include "ui/main_window.h"

namespace tallowby::stoves {
namespace {

using gamedata::StoveRowKind;

gamedata::StoveRow Refining(std::int64_t slot, StoveRowKind kind, std::int32_t cardId, std::int64_t secondsLeft) {
  gamedata::StoveRow row;
  row.slot = slot;
  row.kind = kind;
  row.opuin = kind == StoveRowKind::kOwn ? "0" : "20002";
  row.cardId = cardId;
  row.secondsLeft = secondsLeft;
  return row;
}

TEST(PlanHoldings, ComeFromTheTypedBoxesStovesAndMarket) {
  gamedata::GameState state;
  state.boxRows.exchange = {{0, 6}, {4, 6}, {3, 601}, {1, -1}, {2, 0}};
  state.boxRows.safe = {{0, 3}, {1, 0}};
  state.boxes = {true, {{0, 11}}, {{0, 12}}};  // a newer read the lists do not show yet
  state.profile.slotnu = 20000;
  gamedata::StoveRow empty;
  empty.slot = 2;
  state.stoves.rows = {
      Refining(1, StoveRowKind::kOwn, 8, 100),
      empty,
      Refining(3, StoveRowKind::kOwn, 9, -4),
      Refining(5, StoveRowKind::kFriendInOwnStove, 9, 100),  // the friend's card
      Refining(5, StoveRowKind::kOwnInFriendStove, 7, 100),  // chains the steal order, not the plan
      Refining(0, StoveRowKind::kOwn, 7, 100),               // no own stove
  };
  state.market.read = true;
  state.market.current = {1, 0, 700, 2};

  const PlanHoldings holdings = HoldingsFrom(state);
  EXPECT_EQ(holdings.exchangeBox, (std::vector<int>{6, 6})) << "as the list shows them: no empty slot, no id outside the catalogue";
  EXPECT_EQ(holdings.safeBox, std::vector<int>{3});
  EXPECT_EQ(holdings.exchangeBoxSlots, 10000);
  ASSERT_EQ(holdings.stoves.size(), 2u);
  EXPECT_EQ(holdings.stoves[0].slot, 1);
  EXPECT_EQ(holdings.stoves[0].cardId, 8);
  EXPECT_EQ(holdings.stoves[0].secondsLeft, 100);
  EXPECT_EQ(holdings.stoves[1].slot, 3);
  EXPECT_EQ(holdings.stoves[1].secondsLeft, -4);
  EXPECT_EQ(holdings.market, (std::vector<int>{1, 2}));
}

// Theme 2 has cards 1-3 (sold), 6 and 8 (refined) and 7 (neither); the ExchangeBox list shows 7.
class AnalysisMissing : public ::testing::Test {
 protected:
  void SetUp() override {
    catalogue_.SetTheme(2, {text::Gb("龙族"), "0"});
    for (int id : {1, 2, 3}) catalogue_.SetCard(id, {"C" + std::to_string(id), "2", "10"});
    for (int id : {6, 7, 8}) catalogue_.SetCard(id, {"C" + std::to_string(id), "2", "20"});
    catalogue_.SetRecipe(6, {"1,2,3", "60"});
    catalogue_.SetRecipe(8, {"1,2,6", "60"});
    context_.state.boxRows = {{{0, 7}}, {}};
  }

  ui::MainWindow window_;
  ui::AnalysisPage& page_ = window_.analysis;
  gamedata::CardCatalogue catalogue_;
  gamedata::GameContext context_{window_.info.activityLog, catalogue_};
  StoveArea area_{window_.stove, context_};
  AnalysisController controller_{window_.analysis, window_.tabs3, window_.panelToggle, area_};
};

TEST_F(AnalysisMissing, APickedMissingCardIsPlannedFromTheRowShown) {
  controller_.Refresh();
  ASSERT_EQ(page_.planCardChooser.CurrentData(), 6) << "the theme's first refined card";
  page_.analysisTabs.SelectPage(ui::AnalysisPage::kProgressPage);
  page_.progressChart.Pick(0);
  const ui::ListView& missing = page_.themeMissingList;
  ASSERT_EQ(missing.RowCount(), 5);
  ASSERT_EQ(missing.Cell(4, ui::ThemeMissingColumn::kCardId), "8");

  // A card that is not refined has no plan: nothing changes.
  page_.themeMissingList.Pick(0);
  EXPECT_EQ(page_.planCardChooser.CurrentData(), 6);
  EXPECT_EQ(page_.analysisTabs.CurrentPage(), ui::AnalysisPage::kProgressPage);

  page_.themeMissingList.Pick(4);
  EXPECT_EQ(page_.planCardChooser.CurrentData(), 8);
  EXPECT_EQ(page_.analysisTabs.CurrentPage(), ui::AnalysisPage::kPlanPage);
}

TEST_F(AnalysisMissing, APickAfterTheListWasEmptiedDoesNothing) {
  controller_.Refresh();
  page_.progressChart.Pick(0);
  ASSERT_EQ(page_.themeMissingList.RowCount(), 5);
  page_.analysisTabs.SelectPage(ui::AnalysisPage::kProgressPage);
  controller_.Refresh();  // shows the progress anew and empties the missing list
  ASSERT_EQ(page_.themeMissingList.RowCount(), 0);
  page_.themeMissingList.Pick(4);  // a stale row
  EXPECT_EQ(page_.planCardChooser.CurrentData(), 6);
  EXPECT_EQ(page_.analysisTabs.CurrentPage(), ui::AnalysisPage::kProgressPage);
  page_.themeMissingList.Pick(-1);
  EXPECT_EQ(page_.planCardChooser.CurrentData(), 6);
}

TEST_F(AnalysisMissing, TheBarsFollowTheGoalsWorkAndThePickedThemeStaysPicked) {
  catalogue_.SetTheme(3, {text::Gb("凤凰"), "0"});
  for (int id : {11, 12}) catalogue_.SetCard(id, {"P" + std::to_string(id), "3", "10"});
  controller_.Refresh();
  page_.analysisTabs.SelectPage(ui::AnalysisPage::kProgressPage);
  const auto barOf = [&](int themeId) {
    const auto& bars = page_.progressChart.Bars();
    for (std::size_t i = 0; i < bars.size(); ++i) {
      if (bars[i].data == themeId) return static_cast<int>(i);
    }
    return -1;
  };
  page_.progressChart.Pick(barOf(2));
  ASSERT_EQ(page_.themeMissingList.RowCount(), 5);

  // Cards the goal bought and refined: 凤凰 is complete and comes first now.
  context_.state.boxRows = {{{0, 7}, {1, 1}, {2, 11}}, {{0, 12}}};
  context_.goalChanged.Emit();
  ASSERT_EQ(barOf(3), 0);
  EXPECT_EQ(page_.progressChart.Bars()[0].value, 2);
  ASSERT_EQ(barOf(2), 1);
  EXPECT_EQ(page_.progressChart.Bars()[1].value, 2);
  EXPECT_EQ(page_.progressChart.Selected(), 1) << "龙族, where it stands now";
  EXPECT_EQ(page_.themeMissingList.RowCount(), 4);
  EXPECT_EQ(page_.themeMissingList.Cell(0, ui::ThemeMissingColumn::kCardId), "2");

  // Nothing changed: the player's place in the missing list is left alone.
  page_.themeMissingList.Select(2);
  context_.goalChanged.Emit();
  EXPECT_EQ(page_.themeMissingList.SelectedRow(), 2);
}

}  // namespace
}  // namespace tallowby::stoves
