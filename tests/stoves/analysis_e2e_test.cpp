// SPDX-License-Identifier: GPL-3.0-or-later
// Page 卡片分析 against the local game service: a card two refines deep is planned for an account
// that holds a few of its sources, the order is written into RefineOrder, and with 自动取卡, 自动炼卡
// and 自动购卡 on the stoves work through it until the card lies in the ExchangeBox. Every card and
// every coin is checked against what the service holds afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "gamedata/card_catalogue.h"
#include "settings/settings_file.h"
#include "stoves/refine_plan.h"
#include "support/stove_service_fixture.h"
#include "support/service_support.h"
#include "text/encoding.h"
#include "text/text.h"
#include "ui/pages/analysis_page.h"
#include "ui/pages/stove_page.h"

namespace tallowby::stoves {
namespace {

using text::Gb;
namespace keys = settings::keys;
using server::testing::GroupCards;

constexpr char kQq[] = "10001";
constexpr int kRefineSeconds = 4;
constexpr int kExchangeSlots = 10;
constexpr int kSafeSlots = 20;
constexpr int kStartMoney = 1000;

const gamedata::CardCatalogue& Cards() { return gamedata::Catalogue(); }

std::vector<int> SourcesOf(int target) {
  std::vector<int> ids;
  for (const std::string& id : text::Split(Cards().Recipe(target).requiredIds, ",")) {
    ids.push_back(static_cast<int>(text::ToInt64(id)));
  }
  return ids;
}

std::string NameOf(int id) { return text::Gb18030ToUtf8(Cards().Card(id).name); }

// A card priced 40 of a theme offered at the market whose recipe holds two refined cards.
int SecondLevelTarget() {
  for (int id = 1; id <= gamedata::CardCatalogue::kMaxRecipeId; ++id) {
    const gamedata::CardInfo& card = Cards().Card(id);
    if (card.price != "40" || Cards().Theme(text::ToInt64(card.themeId)).themeFlag != "0") continue;
    const std::vector<int> sources = SourcesOf(id);
    const auto refined = std::count_if(sources.begin(), sources.end(),
                                       [](int s) { return !Cards().Recipe(s).requiredIds.empty(); });
    if (sources.size() == 3 && refined == 2) return id;
  }
  return 0;
}

class AnalysisPlan : public e2e::StoveServiceFixture {
 protected:
  AnalysisPlan() : StoveServiceFixture(kRefineSeconds) {}

  void SetUp() override {
    StoveServiceFixture::SetUp();
    app::Client& client = NewClient();
    loginScript = TypeLogin(kQq, "secret", e2e::kCode);
    ASSERT_TRUE(client.RunCreationSequence());
  }

  ui::AnalysisPage& Page() { return client_->Window().analysis; }

  void Put(int box, int slot, int id) {
    ASSERT_TRUE(Control("/test/card", std::string("qq=") + kQq + "&box=" + std::to_string(box) +
                                          "&slot=" + std::to_string(slot) + "&id=" + std::to_string(id)));
  }

  // Picks the card the way a player does: its theme first, then the card.
  void Choose(int card) {
    ui::ComboBox& themes = Page().planThemeChooser;
    for (int i = 0; i < themes.Count(); ++i) {
      if (std::to_string(themes.ItemData(i)) == Cards().Card(card).themeId) themes.ChooseItem(i);
    }
    ui::ComboBox& cards = Page().planCardChooser;
    for (int i = 0; i < cards.Count(); ++i) {
      if (cards.ItemData(i) == card) cards.ChooseItem(i);
    }
    ASSERT_EQ(cards.CurrentData(), card);
  }


  std::string ProfileAnswer() { return ProfileAnswerOf(kQq); }
  int Money() {
    static const std::regex money(R"re( money="(\d+)")re");
    std::smatch match;
    const std::string answer = ProfileAnswer();
    return std::regex_search(answer, match, money) ? std::stoi(match[1]) : -1;
  }
  bool StovesEmpty() {
    const std::string answer = StoveAnswerOf(kQq);
    static const std::regex busy(R"re(<card [^>]* id="[1-9])re");
    return !std::regex_search(answer, busy);
  }

};

TEST_F(AnalysisPlan, ThePlannedOrderRefinesTheTargetWithEveryCardAndCoinAccountedFor) {
  const int target = SecondLevelTarget();
  ASSERT_NE(target, 0) << "the catalogue needs a card refined from two refined cards";
  const std::vector<int> sources = SourcesOf(target);
  const int refinedA = Cards().Recipe(sources[0]).requiredIds.empty() ? sources[1] : sources[0];
  const std::vector<int> underA = SourcesOf(refinedA);

  // The account holds one of A's sources in the ExchangeBox and one in the SafeBox, plus a card
  // the plan has no use for.
  for (int slot = 0; slot < kExchangeSlots; ++slot) Put(0, slot, 0);
  for (int slot = 0; slot < kSafeSlots; ++slot) Put(1, slot, 0);
  const int unrelated = target + 1;
  Put(0, 0, underA[0]);
  Put(1, 3, underA[1]);
  Put(0, 4, unrelated);
  ASSERT_TRUE(Control("/test/money", std::string("qq=") + kQq + "&money=" + std::to_string(kStartMoney)));
  client_->Context().refresh.Profile();

  Choose(target);
  ASSERT_TRUE(client_->Window().analysis.planList.RowCount() > 0);
  const std::size_t logStart = LogSize();
  Page().writeOrderButton.Click();

  // The order is written from the boxes as they are: the tree's cards of the boxes are the two.
  const std::string order = Setting(keys::kRefineOrder);
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.substr(order.size() - std::to_string(target).size() - 1), std::to_string(target) + "|")
      << "the target comes last";
  std::string names;
  for (const std::string& id : text::Split(order, "|")) {
    if (!id.empty()) names += NameOf(static_cast<int>(text::ToInt64(id))) + "\r\n";
  }
  EXPECT_EQ(text::Gb18030ToUtf8(client_->Window().stove.refineOrderEdit.Text()), names)
      << "自顺编辑框 shows the written order";
  for (std::string_view key : {keys::kAutoCollect, keys::kAutoRefine, keys::kAutoBuy}) {
    EXPECT_NE(Setting(key), "1") << "writing the order turns on nothing";
  }

  // What the plan counts on: the purchases and the number of refines.
  const PlanHoldings holdings{{underA[0], unrelated}, {underA[1]}, kExchangeSlots, {}, {}};
  const RefinePlan plan = PlanRefine(target, holdings, Cards());
  ASSERT_TRUE(plan.Ok());
  EXPECT_EQ(text::Split(order, "|").size() - 1, plan.order.size());
  EXPECT_EQ(plan.fromBoxes.size(), 2u);
  int boughtCount = 0;
  for (const PlanPurchase& purchase : plan.purchases) boughtCount += purchase.count;

  ASSERT_TRUE(client_->Context().WriteSetting(keys::kAutoCollect, "1"));
  ASSERT_TRUE(client_->Context().WriteSetting(keys::kAutoRefine, "1"));
  ASSERT_TRUE(client_->Context().WriteSetting(keys::kAutoBuy, "1"));
  Page().startButton.Click();
  const std::vector<std::string> started = LogLinesFrom(logStart);
  EXPECT_NE(std::find(started.begin(), started.end(),
                      "[开炉]按自顺开始炼制 " + std::to_string(plan.startCount) + " 张卡片"),
            started.end())
      << "the start fills as many stoves as the plan says";

  const std::string collected = "[取卡]您从炼卡炉取出【" + NameOf(target) + "】魔法卡片";
  RunSeconds(200, [&] {
    const auto lines = LogLinesFrom(logStart);
    return std::find(lines.begin(), lines.end(), collected) != lines.end();
  });
  const std::vector<std::string> lines = LogLinesFrom(logStart);
  ASSERT_NE(std::find(lines.begin(), lines.end(), collected), lines.end());

  int refines = 0, bought = 0;
  for (const std::string& line : lines) {
    if (line.starts_with("[炼卡]你增加要练【")) ++refines;
    if (line.starts_with("[购卡]你成功购买【")) ++bought;
    // A head whose source is still in a stove at a collect makes the automation try to buy that
    // source; the market does not sell refined cards, so the try ends with the line below and the
    // head stays for the next collect. Any other failure is one.
    const bool sourceStillRefining = line.starts_with("[失败]买到的卡片没有出现在卡片箱里");
    EXPECT_TRUE(sourceStillRefining || !line.starts_with("[失败]")) << line;
  }
  EXPECT_EQ(refines, static_cast<int>(plan.order.size()));
  EXPECT_EQ(bought, boughtCount);
  EXPECT_EQ(Setting(keys::kRefineOrder), "") << "every head was refined and dropped";

  const std::string answer = ProfileAnswer();
  EXPECT_EQ(GroupCards(answer, 0), (std::multiset<int>{target, unrelated})) << "every source used, the target in";
  EXPECT_TRUE(GroupCards(answer, 1).empty());
  EXPECT_EQ(Money(), kStartMoney - plan.coins);
  EXPECT_TRUE(StovesEmpty());
}

TEST_F(AnalysisPlan, TheRankingAndForumPagesSayThereIsNoDataSource) {
  EXPECT_FALSE(Page().rankingNote.Caption().empty());
  EXPECT_TRUE(Page().rankingNote.Visible());
  EXPECT_EQ(Page().rankingNote.Page(), 1);
  EXPECT_EQ(Page().forumNote.Page(), 2);
  EXPECT_NE(text::Gb18030ToUtf8(Page().forumNote.Caption()).find("没有数据来源"), std::string::npos);
}

TEST_F(AnalysisPlan, TheThemeProgressCountsTheBoxesAndLeadsToAPlan) {
  for (int slot = 0; slot < kExchangeSlots; ++slot) Put(0, slot, 0);
  for (int slot = 0; slot < kSafeSlots; ++slot) Put(1, slot, 0);
  const int target = SecondLevelTarget();
  const std::vector<int> sources = SourcesOf(target);
  Put(0, 0, sources[0]);
  Put(0, 1, sources[0]);
  Put(1, 0, sources[1]);
  client_->Context().refresh.Profile();
  Page().replanButton.Click();

  const ui::BarChart& chart = Page().progressChart;
  ASSERT_FALSE(chart.Bars().empty());
  EXPECT_EQ(chart.Bars()[0].label, Cards().Theme(text::ToInt64(Cards().Card(target).themeId)).name)
      << "the only theme with cards comes first";
  EXPECT_EQ(chart.Bars()[0].value, 2) << "two copies of one card count once";

  Page().progressChart.Pick(0);
  const ui::ListView& missing = Page().themeMissingList;
  EXPECT_EQ(missing.RowCount(), chart.Bars()[0].total - 2);
  int row = -1;
  for (int r = 0; r < missing.RowCount(); ++r) {
    if (missing.Cell(r, ui::ThemeMissingColumn::kCardId) == std::to_string(target)) row = r;
  }
  ASSERT_GE(row, 0);
  Page().themeMissingList.Pick(row);
  EXPECT_EQ(Page().analysisTabs.CurrentPage(), ui::AnalysisPage::kPlanPage);
  EXPECT_EQ(Page().planCardChooser.CurrentData(), target);
  EXPECT_GT(Page().planList.RowCount(), 0);
}

}  // namespace
}  // namespace tallowby::stoves
