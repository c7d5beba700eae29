// SPDX-License-Identifier: GPL-3.0-or-later
// The theme choosers as the areas bind them: each area's controller fills its own target from its
// own chooser.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "boxes/boxes_controller.h"
#include "gamedata/catalogue_choosers.h"
#include "gamedata/catalogue_fixture.h"
#include "gamedata/game_context.h"
#include "market/market_controller.h"
#include "market/purchase_list.h"
#include "stoves/recipe_list.h"
#include "stoves/stove_controller.h"
#include "runtime/pending_events.h"
#include "text/encoding.h"
#include "ui/main_window.h"

namespace tallowby::gamedata {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The list's cells as UTF-8, row by row.
Rows CellsOf(const ui::ListView& list) {
  Rows rows;
  for (int r = 0; r < list.RowCount(); ++r) {
    std::vector<std::string> cells;
    for (int c = 0; c < list.ColumnCount(); ++c) cells.push_back(text::Gb18030ToUtf8(list.Cell(r, c)));
    rows.push_back(cells);
  }
  return rows;
}

// Writes each item as text=data, so one comparison covers both the name shown and the number
// stored behind it, as in 晨露=4.
std::vector<std::string> ItemsOf(const ui::ComboBox& box) {
  std::vector<std::string> items;
  for (const auto& item : box.Items()) items.push_back(text::Gb18030ToUtf8(item.text) + "=" + std::to_string(item.data));
  return items;
}

// Converts the UTF-8 name to the encoding the chooser holds before comparing, and gives -1 when
// the theme is not offered.
int IndexOfTheme(const ui::ComboBox& chooser, const char* utf8Name) {
  for (int i = 0; i < chooser.Count(); ++i) {
    if (chooser.ItemText(i) == text::Gb(utf8Name)) return i;
  }
  return -1;
}

// Sets up a window with its three theme choosers filled and the three area controllers bound to
// it, so that a test only has to pick a theme and read the list that results.
class ChooserTest : public ::testing::Test {
 protected:
  ChooserTest() {
    const ThemeChoosers choosers{window_.secondary.themeChooser, window_.purchase.purchaseThemeChooser,
                                 window_.stove.recipeThemeChooser};
    // Done before the controllers are built, so they are not yet there to react while the themes
    // go in.
    AddThemesToChoosers(ParseCardCatalogue(testing::ReadFixture("compact.js")).items.themes, choosers);
    boxes_.emplace(window_.info, window_.boxes, window_.safeBox, window_.secondary, context_);
    market_.emplace(window_.boxes, window_.market, window_.purchase, context_);
    stoves_.emplace(window_.tabs1, window_.stove, window_.info.selfRefreshTimer, context_);
  }
  // The hook outlives a single test, and the lambdas set below refer to test locals and to this
  // fixture; left in place, it could run later with dangling references.
  ~ChooserTest() override { runtime::SetPendingEventsHook({}); }

  void Choose(ui::ComboBox& chooser, const char* utf8Theme) {
    const int index = IndexOfTheme(chooser, utf8Theme);
    // A failed ASSERT returns from Choose only. The calling test carries on, and its list then
    // still shows the earlier choice.
    ASSERT_GE(index, 0) << utf8Theme;
    chooser.ChooseItem(index);
  }

  // Declaration order matters here: context_ is built from window_ and catalogue_, and the
  // controllers from window_ and context_, so they are destroyed in the reverse order.
  const CardCatalogue catalogue_ = testing::FixtureCatalogue();
  ui::MainWindow window_;
  GameContext context_{window_.info.activityLog, catalogue_};
  // Optional so that the constructor body can build them after it has filled the choosers.
  std::optional<boxes::BoxesController> boxes_;
  std::optional<market::MarketController> market_;
  std::optional<stoves::StoveController> stoves_;
};

TEST_F(ChooserTest, ThemeChooserListsEveryCardOfTheTheme) {
  Choose(window_.secondary.themeChooser, "晨曦");
  // 晨露 is listed here although the recipe list leaves it out: this chooser does not filter by
  // price.
  EXPECT_EQ(ItemsOf(window_.secondary.themeCards), (std::vector<std::string>{"晨露=4", "朝霞=5", "夕阳=7"}));
  Choose(window_.secondary.themeChooser, "星辰");
  EXPECT_EQ(ItemsOf(window_.secondary.themeCards), (std::vector<std::string>{"星光=12", "流星=13"}));
}

TEST_F(ChooserTest, PurchaseChooserOffersOnlyThemesFlaggedZero) {
  // 晨曦, theme 2, is missing here while the other two choosers offer it.
  EXPECT_EQ(ItemsOf(window_.purchase.purchaseThemeChooser), (std::vector<std::string>{"宝石=1", "星辰=3"}));
}

TEST_F(ChooserTest, PurchaseListShowsTheCardsPricedTenNumberedFromZero) {
  Choose(window_.purchase.purchaseThemeChooser, "宝石");
  // The cells are row number, card name, price, theme name, card id and theme id. 宝石王冠 costs 40
  // and is left out.
  EXPECT_EQ(CellsOf(window_.purchase.purchaseList), (Rows{{"0", "红宝石", "10", "宝石", "1", "1"},
                                                 {"1", "蓝宝石", "10", "宝石", "2", "1"}}));
  Choose(window_.purchase.purchaseThemeChooser, "星辰");
  // The numbering starts again at 0, and nothing of the previous theme remains.
  EXPECT_EQ(CellsOf(window_.purchase.purchaseList), (Rows{{"0", "星光", "10", "星辰", "12", "3"}}));
}

TEST_F(ChooserTest, RecipeListShowsTheOtherCardsWithTheirRecipes) {
  Choose(window_.stove.recipeThemeChooser, "宝石");
  // Ingredient 12 is 星光, a card of another theme, so the names have to be looked up in the whole
  // catalogue and not just in the chosen theme.
  EXPECT_EQ(CellsOf(window_.stove.recipeList),
            (Rows{{"0", "宝石王冠", "40", "红宝石,蓝宝石,星光", "01:00", "3", "1", "1,2,12"}}));
  Choose(window_.stove.recipeThemeChooser, "晨曦");
  // An ingredient needed three times is written three times, both by name and by id.
  EXPECT_EQ(CellsOf(window_.stove.recipeList), (Rows{{"0", "朝霞", "20", "晨露,晨露,晨露", "01:30", "5", "2", "4,4,4"},
                                               {"1", "夕阳", "30", "", "00:00", "7", "2", ""}}))
      << "a card without recipe shows no required cards and no time";
}

// The commands on a chosen row take its card from the row's item data, never from its cells.
TEST_F(ChooserTest, EachRecipeRowCarriesItsCardId) {
  Choose(window_.stove.recipeThemeChooser, "晨曦");
  const ui::ListView& list = window_.stove.recipeList;
  EXPECT_EQ(stoves::RefinableCardAt(list, 0), 5);
  EXPECT_EQ(stoves::RefinableCardAt(list, 1), 7);
  EXPECT_EQ(stoves::RefinableCardAt(list, -1), 0) << "no row chosen";
  EXPECT_EQ(stoves::RefinableCardAt(list, 2), 0) << "a row the fill did not make";
  // 宝石 has a single recipe row, so the card id 7 that row 1 held for 晨曦 must no longer be found.
  Choose(window_.stove.recipeThemeChooser, "宝石");
  EXPECT_EQ(stoves::RefinableCardAt(list, 0), 3);
  EXPECT_EQ(stoves::RefinableCardAt(list, 1), 0) << "a row of the theme shown before";
}

TEST_F(ChooserTest, ClearingAChooserEmptiesItsList) {
  Choose(window_.stove.recipeThemeChooser, "宝石");
  // Makes sure there is a row to lose; otherwise the check for zero rows would prove nothing.
  ASSERT_EQ(window_.stove.recipeList.RowCount(), 1);
  window_.stove.recipeThemeChooser.Clear();
  EXPECT_EQ(window_.stove.recipeList.RowCount(), 0);
}

TEST_F(ChooserTest, PendingEventsRunBeforeEachCardIsAdded) {
  int calls = 0;
  runtime::SetPendingEventsHook([&] {
    ++calls;
    // On call n the list holds n - 1 cards: 0, 1 and 2 for the three cards of 晨曦.
    EXPECT_EQ(window_.secondary.themeCards.Count(), calls - 1);
  });
  Choose(window_.secondary.themeChooser, "晨曦");
  EXPECT_EQ(calls, 3);
}

TEST_F(ChooserTest, ANestedChoiceReplacesTheRunningFill) {
  for (ui::ComboBox* chooser : {&window_.secondary.themeChooser, &window_.stove.recipeThemeChooser}) {
    bool switched = false;
    runtime::SetPendingEventsHook([&] {
      // The nested Choose starts a fill that runs this hook again; without the flag it would
      // recurse without end.
      if (switched) return;
      switched = true;
      Choose(*chooser, "星辰");
    });
    Choose(*chooser, "晨曦");
    // Removed before the next pass because the lambda refers to switched, which ends with this
    // one.
    runtime::SetPendingEventsHook({});
  }
  // Only 星辰 cards may remain: the interrupted 晨曦 fill must not go on adding its own once the
  // nested one has finished.
  EXPECT_EQ(ItemsOf(window_.secondary.themeCards), (std::vector<std::string>{"星光=12", "流星=13"}));
  EXPECT_EQ(CellsOf(window_.stove.recipeList),
            (Rows{{"0", "流星", "20", "星光,星光,星光", "00:01", "13", "3", "12,12,12"}}));
}

TEST_F(ChooserTest, ANestedHandlerEmptyingTheListDoesNotDisturbTheFill) {
  int calls = 0;
  runtime::SetPendingEventsHook([&] {
    // On the second call 朝霞 is already in the list and 夕阳 is about to be added, so only 朝霞 is
    // wiped.
    if (++calls == 2) window_.stove.recipeList.DeleteAllRows();
  });
  Choose(window_.stove.recipeThemeChooser, "晨曦");
  // 夕阳 keeps its number 1 although it now sits in row 0, so the fill cannot use its running number
  // as the row index.
  EXPECT_EQ(CellsOf(window_.stove.recipeList), (Rows{{"1", "夕阳", "30", "", "00:00", "7", "2", ""}}));
}

TEST(ChooserFill, WorksOnStandaloneModels) {
  const CardCatalogue catalogue = testing::FixtureCatalogue();
  ui::ComboBox chooser{"组合框3"};
  ui::ListView list{"超级列表框6"};
  for (const char* title : {"序", "卡片名", "价值", "所属套装", "id", "theme_id"}) list.AddColumn(text::Gb(title), 10);
  chooser.AddItem(text::Gb("星辰"), 3);
  // No controller is bound to these models; the fill is called directly and reads the theme id 3
  // from the chosen item's data.
  chooser.SetCurrentIndex(0);

  market::ListPurchasableCards(chooser, list, catalogue);
  EXPECT_EQ(CellsOf(list), (Rows{{"0", "星光", "10", "星辰", "12", "3"}}));

  chooser.AddItem("no such theme", 55);
  chooser.SetCurrentIndex(1);
  market::ListPurchasableCards(chooser, list, catalogue);
  // A theme id the catalogue does not know empties the list instead of leaving the 星辰 row in it.
  EXPECT_EQ(list.RowCount(), 0);
}

}  // namespace
}  // namespace tallowby::gamedata
