// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/orders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings_pages_fixture.h"
#include "text/text.h"

namespace tallowby::stoves {
namespace {

using testing::SettingsPagesTest;
using testing::SmallCatalogue;
using text::Gb;
using Keys = ui::RefineMenuItem;

// Texts in and out of the readers are GB18030; the cases are written in UTF-8.
std::string Utf8(const std::string& gb) { return text::Gb18030ToUtf8(gb); }

// Each piece between bars is read on its own, so a bad one drops out without harming its
// neighbours, and each card shown ends with its own line break. The range check takes 600 and
// turns down 601; 99999999999 does not fit in 32 bits and must not wrap round to some valid id.
TEST(OrderToNames, ShowsEveryCardIdAsOneLineAndNothingForTheRest) {
  const gamedata::CardCatalogue catalogue = SmallCatalogue();
  struct Case {
    const char* order;
    const char* names;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"85|86|", "月光宝盒\r\n紫霞仙子\r\n"},
      {"86|85|86|", "紫霞仙子\r\n月光宝盒\r\n紫霞仙子\r\n"},
      {"90|", "紫霞仙子\r\n"},
      {"600|", "末卡\r\n"},
      {"85", "月光宝盒\r\n"},                // the last piece needs no "|"
      {"85x|", "月光宝盒\r\n"},              // read like the order's head: leading digits count
      {"85||86|", "月光宝盒\r\n紫霞仙子\r\n"},  // an empty piece is no card
      {"abc|0|-85|601|99999999999|", ""},   // not a number, 0, outside 1..600
      {"7|", ""},                           // an id the catalogue has no card for
      {"|", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(OrderToNames(c.order, catalogue)), c.names) << '"' << c.order << '"';
}

// The reverse of OrderToNames. Each matched name adds its id and a bar; a name without a card goes
// to unmatched once, in order of first appearance, so 无名 given twice is listed once, before 别名.
TEST(NamesToOrder, GivesTheLowestIdOfEachNameAndListsTheNamesOfNoCard) {
  const gamedata::CardCatalogue catalogue = SmallCatalogue();
  struct Case {
    const char* names;  // lines already joined by "|"
    const char* order;
    std::vector<std::string> unmatched;
  };
  const std::vector<Case> cases = {
      {"", "", {}},
      {"月光宝盒|紫霞仙子|", "85|86|", {}},
      {"月光宝盒|紫霞仙子", "85|86|", {}},
      {"紫霞仙子|紫霞仙子|", "86|86|", {}},  // 86 and 90 share the name: always 86
      {"末卡|", "600|", {}},
      {"月光宝盒||紫霞仙子||", "85|86|", {}},  // blank lines are skipped, not looked up
      {"|||", "", {}},
      {"无名|月光宝盒|无名|别名|", "85|", {"无名", "别名"}},
      {"月光宝盒 |", "", {"月光宝盒 "}},  // names match byte for byte
      {"85|", "", {"85"}},               // an id is not a name
  };
  for (const Case& c : cases) {
    // The lookup compares GB18030 bytes, so the UTF-8 case text is converted on the way in and the
    // unmatched names on the way out.
    const NamesOrder result = NamesToOrder(Gb(c.names), catalogue);
    EXPECT_EQ(result.order, c.order) << c.names;
    std::vector<std::string> unmatched;
    for (const std::string& name : result.unmatched) unmatched.push_back(Utf8(name));
    EXPECT_EQ(unmatched, c.unmatched) << c.names;
  }
}

TEST(Orders, NamesShownForAStoredOrderGenerateTheSameOrder) {
  const gamedata::CardCatalogue catalogue = SmallCatalogue();
  // An order with 90 would not survive the trip: its name is shared with 86, so "90|" would come
  // back as "86|".
  for (const char* order : {"85|86|", "86|86|85|", "600|85|", ""}) {
    const std::string names = OrderToNames(order, catalogue);
    EXPECT_EQ(NamesToOrder(text::ReplaceAll(names, "\r\n", "|"), catalogue), (NamesOrder{order, {}})) << order;
  }
}

using OrdersPage = SettingsPagesTest;

// The stored steal order holds 601, which yields no line and no log entry, so an id without a card
// is dropped silently on loading.
TEST_F(OrdersPage, SelectingThePageShowsTheStoredOrdersAndDropsUnsavedEdits) {
  Store(settings::keys::kRefineOrder, "85|86|");
  Store(settings::keys::kStealOrder, "86|601|");
  SelectPage(ui::MainWindow::kStovePage);
  EXPECT_EQ(Utf8(stove_.refineOrderEdit.Text()), "月光宝盒\r\n紫霞仙子\r\n");
  EXPECT_EQ(Utf8(stove_.stealOrderEdit.Text()), "紫霞仙子\r\n");

  // Both boxes are changed, one added to and one emptied, so the reload has to replace the text
  // and not add to it.
  stove_.refineOrderEdit.Append(Gb("末卡\r\n"));
  stove_.stealOrderEdit.SetText("");
  SelectPage(ui::MainWindow::kBoxesPage);
  EXPECT_EQ(Utf8(stove_.refineOrderEdit.Text()), "月光宝盒\r\n紫霞仙子\r\n末卡\r\n") << "only its own page reloads it";
  SelectPage(ui::MainWindow::kStovePage);
  EXPECT_EQ(Utf8(stove_.refineOrderEdit.Text()), "月光宝盒\r\n紫霞仙子\r\n");
  EXPECT_EQ(Utf8(stove_.stealOrderEdit.Text()), "紫霞仙子\r\n");
  EXPECT_EQ(Log(), "");
}

// The boxes may still show the orders of an account that is gone, so loading has to empty them and
// not just return.
TEST_F(OrdersPage, LoadingWithoutAnAccountEmptiesBothBoxes) {
  context_.settings.reset();
  stove_.refineOrderEdit.SetText(Gb("月光宝盒\r\n"));
  stove_.stealOrderEdit.SetText(Gb("紫霞仙子\r\n"));
  LoadOrders(stove_, context_);
  EXPECT_EQ(stove_.refineOrderEdit.Text(), "");
  EXPECT_EQ(stove_.stealOrderEdit.Text(), "");
}

TEST_F(OrdersPage, GenerateStoresTheStealOrderThenTheRefineOrderAndSaysSo) {
  // Writes the keys with their defaults first, so the comparison below also shows that the other
  // settings stay as they were.
  ASSERT_TRUE(Settings().WriteDefaultSettings());
  stove_.refineOrderEdit.SetText(Gb("月光宝盒\r\n紫霞仙子\r\n"));
  stove_.stealOrderEdit.SetText(Gb("紫霞仙子\r\n"));
  stove_.generateOrdersButton.Click();
  // Each key keeps the place the default file gave it, so these bytes do not tell which order was
  // written first.
  EXPECT_EQ(ConfigBytes(), Gb("[10001]\r\n自动取卡=0\r\n自动偷炉=0\r\n偷炉炼卡顺序=86|\r\n指定偷炉号=\r\n"
                              "指定偷炉炼账号=\r\n自炉炼卡顺序=85|86|\r\n"));
  EXPECT_EQ(messages_, std::vector<std::string>{"生成成功|"});
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(Utf8(stove_.refineOrderEdit.Text()), "月光宝盒\r\n紫霞仙子\r\n") << "the boxes are left as typed";
}

// The page was never selected, so the boxes are empty although orders are stored. What the boxes
// show wins, and the keys stay in the file with empty values.
TEST_F(OrdersPage, GenerateFromEmptyBoxesEmptiesBothOrders) {
  Store(settings::keys::kRefineOrder, "85|");
  Store(settings::keys::kStealOrder, "86|");
  stove_.generateOrdersButton.Click();
  EXPECT_EQ(ConfigBytes(), Gb("[10001]\r\n自炉炼卡顺序=\r\n偷炉炼卡顺序=\r\n"));
  EXPECT_EQ(messages_, std::vector<std::string>{"生成成功|"});
}

TEST_F(OrdersPage, GenerateSkipsBlankLinesAndNamesOfNoCardAndSaysSoInOneLine) {
  // 无名 stands here twice and 别名 only in the steal box. The log names each once, 别名 first, because
  // the steal order is handled before the refine order.
  stove_.refineOrderEdit.SetText(Gb("月光宝盒\r\n\r\n无名\r\n紫霞仙子\r\n无名\r\n"));
  // The last line has no line break after it and must still count, giving "86|".
  stove_.stealOrderEdit.SetText(Gb("别名\r\n\r\n紫霞仙子"));
  stove_.generateOrdersButton.Click();
  EXPECT_EQ(Settings().Read(settings::keys::kRefineOrder), "85|86|");
  EXPECT_EQ(Settings().Read(settings::keys::kStealOrder), "86|");
  EXPECT_EQ(Log(), "[07:08:09][信息]没有找到卡片【别名】【无名】，已从炼卡顺序中跳过。\r\n");
  EXPECT_EQ(messages_, std::vector<std::string>{"生成成功|"});

  stove_.generateOrdersButton.Click();
  // Two lines that each end with a line break split into three pieces, the last one empty.
  EXPECT_EQ(text::Split(Log(), "\r\n").size(), 3U) << "one line for each generate: " << Log();
}

TEST_F(OrdersPage, AWriteThatFailsIsLoggedOnceInsteadOfTheSuccessMessage) {
  // The folder does not exist, so both writes fail. The single log line then names both orders,
  // the steal order first.
  context_.settings.emplace(dir_.Path() / "no-such-folder", "10001");
  stove_.refineOrderEdit.SetText(Gb("月光宝盒\r\n"));
  stove_.stealOrderEdit.SetText(Gb("紫霞仙子\r\n"));
  stove_.generateOrdersButton.Click();
  EXPECT_EQ(Log(), "[07:08:09][信息]无法写入设置文件config.ini，【偷炉炼卡顺序】【自炉炼卡顺序】没有保存。\r\n");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(OrdersPage, GenerateWithoutAnAccountDoesNothing) {
  context_.settings.reset();
  stove_.refineOrderEdit.SetText(Gb("月光宝盒\r\n"));
  stove_.generateOrdersButton.Click();
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Log(), "");
  // An empty folder shows that no settings file was created along the way.
  EXPECT_TRUE(dir_.Entries().empty());
}

// The recipe list of one theme: name, price, each a card of the catalogue (ids from 101) as the
// list's fill shows it, the card id as the row's item data.
void FillRecipes(gamedata::CardCatalogue& catalogue, ui::ListView& list,
                 const std::vector<std::pair<const char*, const char*>>& rows) {
  // Raised before each use, so the first row gets 101, clear of the ids 85, 86, 90 and 600 used by
  // the other tests.
  int id = 100;
  for (const auto& [name, price] : rows) {
    // A failed ASSERT leaves only this helper; the calling test goes on with the rows added so
    // far.
    ASSERT_TRUE(catalogue.SetCard(++id, {Gb(name), "9", Gb(price)}));
    const int row = list.AppendRow();
    list.SetCell(row, ui::RecipeColumn::kName, Gb(name));
    list.SetCell(row, ui::RecipeColumn::kPrice, Gb(price));
    list.SetItemData(row, id);
  }
}

// Names go to the end in the order they are chosen, here row 1 before row 0, and the text already
// in the box stays.
TEST_F(OrdersPage, AddToRefineOrderAppendsTheChosenCardsName) {
  FillRecipes(catalogue_, stove_.recipeList, {{"月光宝盒", "40"}, {"末卡", "10"}});
  stove_.refineOrderEdit.SetText(Gb("紫霞仙子\r\n"));
  stove_.recipeList.Select(1);
  stove_.refineMenu.Choose(Keys::kAddToRefineOrder);
  stove_.recipeList.Select(0);
  stove_.refineMenu.Choose(Keys::kAddToRefineOrder);
  EXPECT_EQ(Utf8(stove_.refineOrderEdit.Text()), "紫霞仙子\r\n末卡\r\n月光宝盒\r\n");

  stove_.recipeList.Select(-1);
  stove_.refineMenu.Choose(Keys::kAddToRefineOrder);
  EXPECT_EQ(Utf8(stove_.refineOrderEdit.Text()), "紫霞仙子\r\n末卡\r\n月光宝盒\r\n") << "no card chosen";
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(stove_.stealOrderEdit.Text(), "");
  EXPECT_FALSE(Settings().Exists()) << "only 生成 stores an order";
}

// The price is compared as text, so "40 " with its trailing space is refused although it would
// read as 40. With no row chosen the same message appears, whereas adding to the refine order
// without a choice stays silent.
TEST_F(OrdersPage, AddToStealOrderTakesOnlyCardsPricedExactlyForty) {
  FillRecipes(catalogue_, stove_.recipeList, {{"月光宝盒", "40"}, {"紫霞仙子", "20"}, {"末卡", "40 "}, {"无价", ""}});
  struct Case {
    int row;
    bool added;
  };
  const std::vector<Case> cases = {{0, true}, {1, false}, {2, false}, {3, false}, {-1, false}};
  for (const Case& c : cases) {
    // Each case expects the exact content of the box and of messages_, so both start empty.
    stove_.stealOrderEdit.SetText("");
    messages_.clear();
    stove_.recipeList.Select(c.row);
    stove_.refineMenu.Choose(Keys::kAddToStealOrder);
    if (c.added) {
      EXPECT_EQ(Utf8(stove_.stealOrderEdit.Text()), "月光宝盒\r\n") << c.row;
      EXPECT_TRUE(messages_.empty()) << c.row;
    } else {
      EXPECT_EQ(stove_.stealOrderEdit.Text(), "") << c.row;
      EXPECT_EQ(messages_, std::vector<std::string>{"偷炉只能炼制40的卡片请重新选择|"}) << c.row;
    }
  }
  EXPECT_EQ(stove_.refineOrderEdit.Text(), "");
}

}  // namespace
}  // namespace tallowby::stoves
