// SPDX-License-Identifier: GPL-3.0-or-later
// A theme goal left to itself against the local game service with short refines: the client core
// plans the theme, buys, refines, collects and makes room in the boxes until the service holds
// every card of the theme, never spending below the coin floor, and tells the player once. With
// too few coins it stops at once and says why.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "gamedata/card_catalogue.h"
#include "gamedata/theme_progress.h"
#include "goal/goal_engine.h"
#include "goal/goal_settings.h"
#include "settings/settings_file.h"
#include "stoves/refine_plan.h"
#include "support/service_support.h"
#include "support/stove_service_fixture.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::goal {
namespace {

using server::testing::GroupCards;
using State = GoalProgress::State;

constexpr char kQq[] = "10001";
constexpr int kRefineSeconds = 2;
constexpr int kExchangeSlots = 10;
constexpr int kSafeSlots = 20;

class GoalRun : public e2e::StoveServiceFixture {
 protected:
  GoalRun() : StoveServiceFixture(kRefineSeconds) {}

  app::Client& LogIn() {
    app::ClientOptions options;
    options.iniFile = dir_.Path() / "tallowby.ini";
    app::Client& client = NewClient(std::move(options));
    loginScript = TypeLogin(kQq, "secret", e2e::kCode);
    EXPECT_TRUE(client.RunCreationSequence());
    connections_ += client.Context().notices.raised.Connect([this](gamedata::NoticeCause cause) {
      raised_.push_back(cause);
    });
    return client;
  }

  void Put(int box, int slot, int id) {
    ASSERT_TRUE(Control("/test/card", std::string("qq=") + kQq + "&box=" + std::to_string(box) +
                                          "&slot=" + std::to_string(slot) + "&id=" + std::to_string(id)));
  }
  void EmptyBoxes() {
    for (int slot = 0; slot < kExchangeSlots; ++slot) Put(0, slot, 0);
    for (int slot = 0; slot < kSafeSlots; ++slot) Put(1, slot, 0);
  }
  void SetMoney(int money) {
    ASSERT_TRUE(Control("/test/money", std::string("qq=") + kQq + "&money=" + std::to_string(money)));
  }
  void KeepCoins(std::int64_t coins) { ASSERT_TRUE(WriteKeepCoins(dir_.Path() / "tallowby.ini", coins)); }

  // The service's own view of the account.
  int ServiceMoney() {
    static const std::regex money(R"re( money="(\d+)")re");
    std::smatch match;
    const std::string answer = ProfileAnswerOf(kQq);
    return std::regex_search(answer, match, money) ? std::stoi(match[1]) : -1;
  }
  std::set<int> ServiceCards() {
    const std::string answer = ProfileAnswerOf(kQq);
    std::set<int> cards;
    for (int location : {0, 1}) {
      for (int id : GroupCards(answer, location)) cards.insert(id);
    }
    return cards;
  }

  int Raised(gamedata::NoticeCause cause) const {
    return static_cast<int>(std::count(raised_.begin(), raised_.end(), cause));
  }

  // The smallest theme of the service's catalogue with cards refined two levels deep.
  static int SmallTheme() {
    const gamedata::CardCatalogue& catalogue = gamedata::Catalogue();
    int best = 0;
    std::size_t bestSize = 0;
    for (int theme = 1; theme <= gamedata::CardCatalogue::kMaxThemeId; ++theme) {
      const std::vector<int> cards = gamedata::ThemeCards(theme, catalogue);
      if (cards.empty()) continue;
      if (best == 0 || cards.size() < bestSize) {
        best = theme;
        bestSize = cards.size();
      }
    }
    return best;
  }

  std::vector<gamedata::NoticeCause> raised_;
  runtime::Connections connections_;
};

TEST_F(GoalRun, CompletesAThemeUnattendedAboveTheCoinFloorAndSaysSoOnce) {
  LogIn();
  const int theme = SmallTheme();
  ASSERT_NE(theme, 0);
  const std::vector<int> cards = gamedata::ThemeCards(theme, gamedata::Catalogue());
  // A few cards of the theme to start from: its first market card and its first refined one.
  EmptyBoxes();
  std::vector<int> start;
  for (int id : cards) {
    const bool market = gamedata::Catalogue().Card(id).price == "10";
    if ((market && start.empty()) || (!market && start.size() == 1)) start.push_back(id);
  }
  ASSERT_EQ(start.size(), 2u);
  Put(0, 0, start[0]);
  Put(1, 0, start[1]);
  // A card of another theme in the ExchangeBox: the goal leaves it alone.
  int stranger = 0;
  for (int id = 1; id <= gamedata::CardCatalogue::kMaxCardId && stranger == 0; ++id) {
    if (!gamedata::Catalogue().Card(id).name.empty() && std::ranges::find(cards, id) == cards.end()) stranger = id;
  }
  Put(0, 1, stranger);

  constexpr int kFloor = 500;
  KeepCoins(kFloor);
  // What the plan will spend, and 40 coins to spare above the floor.
  client_->Context().refresh.Profile();
  const stoves::SetPlan plan =
      stoves::PlanRefineSet(cards, stoves::HoldingsFrom(client_->State()), gamedata::Catalogue());
  ASSERT_TRUE(plan.Ok());
  ASSERT_GT(plan.coins, 0);
  SetMoney(static_cast<int>(kFloor + plan.coins + 40));
  client_->Context().refresh.Profile();

  ASSERT_TRUE(client_->Goal().Start(theme));
  EXPECT_EQ(client_->Goal().Progress().state, State::kWorking);
  EXPECT_EQ(client_->Goal().Progress().needed, static_cast<int>(cards.size()));
  const StoredGoal stored = ReadGoal(*client_->Context().settings);
  EXPECT_EQ(stored.themeId, theme);

  int lowest = ServiceMoney();
  afterEachSecond_ = [&] { lowest = std::min(lowest, ServiceMoney()); };
  RunSeconds(600, [&] { return client_->Goal().Progress().state != State::kWorking; });
  ASSERT_EQ(client_->Goal().Progress().state, State::kReached)
      << text::Gb18030ToUtf8(client_->Goal().Progress().reason) << "\n"
      << text::Gb18030ToUtf8(client_->Window().info.activityLog.Text());

  const std::set<int> held = ServiceCards();
  for (int id : cards) EXPECT_TRUE(held.contains(id)) << "card " << id << " of the theme";
  EXPECT_TRUE(held.contains(stranger)) << "a card the goal does not need is kept (selling is off)";
  EXPECT_GE(lowest, kFloor) << "the coins never went below the floor";
  EXPECT_EQ(ServiceMoney(), kFloor + 40) << "the plan's coins, no more";
  EXPECT_EQ(client_->Goal().Progress().held, static_cast<int>(cards.size()));

  // Time goes on: the notice is not told again, and nothing more is bought.
  RunSeconds(10, [] { return false; });
  EXPECT_EQ(Raised(gamedata::NoticeCause::kGoalReached), 1);
  EXPECT_EQ(Raised(gamedata::NoticeCause::kGoalStopped), 0);
  EXPECT_EQ(ServiceMoney(), kFloor + 40);
  EXPECT_FALSE(ReadGoal(*client_->Context().settings).on) << "a reached goal does not start again after a restart";
  EXPECT_EQ(client_->Context().snapshots.Latest()->goal->state, State::kReached);
}

TEST_F(GoalRun, TooFewCoinsAboveTheFloorStopWithTheReasonAndBuyNothing) {
  LogIn();
  const int theme = SmallTheme();
  EmptyBoxes();
  KeepCoins(100);
  SetMoney(130);  // 30 coins above the floor: not enough for a theme
  client_->Context().refresh.Profile();

  ASSERT_TRUE(client_->Goal().Start(theme));
  RunSeconds(5, [] { return false; });
  const GoalProgress& progress = client_->Goal().Progress();
  EXPECT_EQ(progress.state, State::kStopped);
  EXPECT_NE(text::Gb18030ToUtf8(progress.reason).find("金币不够"), std::string::npos)
      << text::Gb18030ToUtf8(progress.reason);
  EXPECT_EQ(Raised(gamedata::NoticeCause::kGoalStopped), 1) << "told once, not every second";
  EXPECT_NE(text::Gb18030ToUtf8(client_->Context().notices.Describe(gamedata::NoticeCause::kGoalStopped)).find("金币不够"),
            std::string::npos);
  EXPECT_EQ(ServiceMoney(), 130);
  EXPECT_TRUE(ServiceCards().empty());

  // Coins arrive: the goal takes up its work again by itself.
  SetMoney(5000);
  client_->Context().refresh.Profile();
  RunSeconds(3, [] { return false; });
  EXPECT_EQ(client_->Goal().Progress().state, State::kWorking);
  EXPECT_LT(ServiceMoney(), 5000) << "it buys again";
}

}  // namespace
}  // namespace tallowby::goal
