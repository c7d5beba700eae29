// SPDX-License-Identifier: GPL-3.0-or-later
// The client core with its history against the local game service, refines taking five seconds:
// what history.db holds afterwards is what the service says happened.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ctime>
#include <regex>
#include <set>

#include "gamedata/card_catalogue.h"
#include "history/history_store.h"
#include "settings/settings_file.h"
#include "stoves/refining.h"
#include "support/catalogue_picks.h"
#include "support/stove_service_fixture.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::history {
namespace {

using text::Gb;
namespace keys = settings::keys;
using tallowby::testing::NameOf;
using tallowby::testing::SourcesOf;

constexpr char kPlayer[] = "10001";
constexpr int kStartMoney = 1000;

// Three refinable cards whose recipes share no card; the last one's sources are all sold at the
// market for 10 coins.
std::vector<int> Targets() {
  const gamedata::CardCatalogue& catalogue = gamedata::Catalogue();
  const auto offered = [&](int id) {
    return catalogue.Theme(text::ToInt64(catalogue.Card(id).themeId)).themeFlag == "0" && catalogue.Card(id).price == "10";
  };
  std::vector<int> targets;
  std::set<int> used;
  for (int id = 1; id <= gamedata::CardCatalogue::kMaxRecipeId && targets.size() < 3; ++id) {
    const std::vector<int> sources = SourcesOf(id);
    if (catalogue.Card(id).name.empty() || sources.size() != 3) continue;
    if (std::set<int>(sources.begin(), sources.end()).size() != 3) continue;
    if (std::ranges::any_of(sources, [&](int s) { return used.contains(s) || s == id; })) continue;
    if (targets.size() == 2 && !std::ranges::all_of(sources, offered)) continue;
    targets.push_back(id);
    used.insert(sources.begin(), sources.end());
  }
  return targets;
}

class HistoryE2e : public e2e::StoveServiceFixture {
 protected:
  HistoryE2e() : StoveServiceFixture(5) {}  // refines take five seconds

  app::Client& LogInWithHistory() {
    std::string error;
    store_ = HistoryStore::Open(dir_.Path() / kHistoryFileName, &error);
    EXPECT_TRUE(store_) << error;
    app::ClientOptions options{dir_.Path()};
    options.history = store_;
    client_ = std::make_unique<app::Client>(std::move(options));
    loginScript = TypeLogin(kPlayer, "secret", e2e::kCode);
    EXPECT_TRUE(client_->RunCreationSequence());
    return *client_;
  }

  void Put(int box, int slot, int id) {
    ASSERT_TRUE(Control("/test/card", std::string("qq=") + kPlayer + "&box=" + std::to_string(box) +
                                          "&slot=" + std::to_string(slot) + "&id=" + std::to_string(id)));
  }
  void Set(std::string_view key, const std::string& value) { ASSERT_TRUE(client_->Context().WriteSetting(key, value)); }

  // The service's own view of the account: its coins and the cards of its ExchangeBox.
  std::pair<int, std::multiset<int>> Service() {
    const std::string answer = ProfileAnswerOf(kPlayer);
    std::smatch match;
    static const std::regex money(R"re( money="(\d+)")re");
    const int coins = std::regex_search(answer, match, money) ? std::stoi(match[1]) : -1;
    return {coins, server::testing::GroupCards(answer, 0)};
  }

  std::shared_ptr<HistoryStore> store_;
};

TEST_F(HistoryE2e, RowsOfEachKindMatchWhatTheServiceDid) {
  app::Client& client = LogInWithHistory();
  const std::vector<int> targets = Targets();
  ASSERT_EQ(targets.size(), 3u);
  const int a = targets[0], b = targets[1], c = targets[2];
  for (int slot = 0; slot < 10; ++slot) Put(0, slot, 0);
  for (int slot = 0; slot < 20; ++slot) Put(1, slot, 0);
  for (int k = 0; k < 3; ++k) {
    Put(0, k, SourcesOf(a)[k]);
    Put(0, 3 + k, SourcesOf(b)[k]);
  }
  ASSERT_TRUE(Control("/test/money", std::string("qq=") + kPlayer + "&money=" + std::to_string(kStartMoney)));
  client.Context().refresh.Profile();
  Set(keys::kAutoCollect, "1");
  Set(keys::kAutoRefine, "1");
  Set(keys::kAutoBuy, "1");
  Set(keys::kRefineOrder, std::to_string(b) + "|" + std::to_string(c) + "|");

  // A refines now; each collect chains the order's head: B, then C with its sources bought.
  ASSERT_EQ(stoves::RefineCard(client.Stoves().Area(), a), stoves::RefineOutcome::kStarted);
  const std::string collectedC = "[取卡]您从炼卡炉取出【" + NameOf(c) + "】魔法卡片";
  RunSeconds(90, [&] {
    const auto lines = LogLinesFrom(0);
    return std::ranges::find(lines, collectedC) != lines.end();
  });
  const auto [coinsBeforeDraw, refined] = Service();
  ASSERT_EQ(refined, (std::multiset<int>{a, b, c}));
  ASSERT_TRUE(Control("/test/randchance", std::string("qq=") + kPlayer + "&randchance=1"));
  client.Context().refresh.Profile();
  client.Window().info.drawButton.Click();
  const auto [coins, held] = Service();
  ASSERT_EQ(held.size(), 4u);
  ASSERT_TRUE(store_->Flush());

  std::map<RowKind, std::vector<HistoryRow>> byKind;
  for (const HistoryRow& row : store_->ReadRows({})) {
    EXPECT_EQ(row.account, kPlayer);
    byKind[row.kind].push_back(row);
  }
  const auto cards = [&](RowKind kind) {
    std::multiset<int> ids;
    for (const HistoryRow& row : byKind[kind]) ids.insert(row.cardId);
    return ids;
  };
  // Every card the service now holds came out of a stove or a draw.
  EXPECT_EQ(cards(RowKind::kCollect), (std::multiset<int>{a, b, c}));
  std::multiset<int> drawn = held;
  for (const int id : {a, b, c}) drawn.erase(drawn.find(id));
  EXPECT_EQ(cards(RowKind::kDraw), drawn);
  EXPECT_EQ(cards(RowKind::kRefine), (std::multiset<int>{a, b, c}));
  for (const HistoryRow& refine : byKind[RowKind::kRefine]) {
    const std::vector<int> sources = SourcesOf(refine.cardId);
    EXPECT_EQ(refine.sources, sources);
    EXPECT_EQ(refine.bought, refine.cardId == c) << refine.cardId;
    // The time the service gave the refine (five seconds here), not the recipe's: stove use is
    // measured by what the stoves really did.
    EXPECT_EQ(refine.seconds, 5) << refine.cardId;
    EXPECT_NE(refine.seconds, text::ToInt64(gamedata::Catalogue().Recipe(refine.cardId).refineSeconds));
  }
  // The coins the service took are the coins of the purchases, one per source of C.
  const std::vector<int> sourcesOfC = SourcesOf(c);
  EXPECT_EQ(cards(RowKind::kPurchase), (std::multiset<int>{sourcesOfC.begin(), sourcesOfC.end()}));
  std::int64_t paid = 0;
  for (const HistoryRow& row : byKind[RowKind::kPurchase]) paid += row.coins;
  EXPECT_EQ(paid, kStartMoney - coins);
  EXPECT_EQ(coins, coinsBeforeDraw);
  for (const RowKind none : {RowKind::kSteal, RowKind::kSale, RowKind::kMove}) EXPECT_TRUE(byKind[none].empty());
  // The login's sample, with the profile as it then was.
  ASSERT_FALSE(byKind[RowKind::kSample].empty());
  EXPECT_GT(byKind[RowKind::kSample].front().level, 0);

  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  const HistoryCharts charts = store_->ReadCharts(kPlayer, ChartRange::kDay, now);
  ASSERT_FALSE(charts.perDay.empty());
  const DayCounts today = charts.perDay.back();
  EXPECT_EQ(today.refined, 3);
  EXPECT_EQ(today.collected, 3);
  EXPECT_EQ(today.bought, 3);
  EXPECT_EQ(today.drawn, 1);
  EXPECT_EQ(today.stolen, 0);
  EXPECT_FALSE(charts.profile.empty());
}

}  // namespace
}  // namespace tallowby::history
