// SPDX-License-Identifier: GPL-3.0-or-later
// The stoves left to themselves against the local game service: the stove timer collects ready
// cards and chains the next head of the refine or steal order, buying missing source cards at the
// market, while the service clock moves one second per tick. What the client logs and stores is
// checked against what the service holds afterwards: every coin and every card.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/catalogue_picks.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/history_sink.h"
#include "settings/settings_file.h"
#include "support/stove_service_fixture.h"
#include "support/service_support.h"
#include "text/encoding.h"
#include "text/text.h"
#include "ui/pages/stove_page.h"

namespace tallowby::stoves {
namespace {

using text::Gb;
namespace keys = settings::keys;
using server::testing::GroupCards;

// Lets the stove automation run against the local service and compares both sides afterwards: the
// client's log and stored orders with the service's own profile and stove answers. Targets picks
// cards whose recipes share no source, so a card used up can be traced to one refine. Each test
// logs in, empties the boxes, places known cards and writes the settings, then starts the first
// refine or steal from the recipe menu. From there RunSeconds moves time on, and each collect has
// to chain the next head of the order.
constexpr char kThief[] = "10001";
constexpr char kFriend[] = "20002";
constexpr int kRefineSeconds = 5;
// EmptyBoxes clears exactly these slot counts, so they have to cover both boxes; a card left in a
// higher slot would spoil the exact box comparisons.
constexpr int kExchangeSlots = 10;
constexpr int kSafeSlots = 20;
constexpr int kStartMoney = 1000;
// Must agree with the price \"10\" that Targets demands of market sources, since the final balance
// is worked out from it.
constexpr int kCardPrice = 10;

using testing::NameOf;
using testing::SourcesOf;

bool OfferedTheme(const gamedata::CardInfo& card) {
  return gamedata::Catalogue().Theme(text::ToInt64(card.themeId)).themeFlag == "0";
}

// `count` refinable cards priced `price`, of offered themes, whose recipes share no card; with
// `marketSources` every source is one the market sells for 10 coins.
std::vector<int> Targets(std::size_t count, const std::string& price, bool marketSources) {
  const gamedata::CardCatalogue& catalogue = gamedata::Catalogue();
  std::vector<int> targets;
  std::set<int> used;
  // Scans upwards from id 1, so the same catalogue gives the same cards. The result is shorter
  // than `count` when too few cards fit, which is why callers assert its size.
  for (int id = 1; id <= gamedata::CardCatalogue::kMaxRecipeId && targets.size() < count; ++id) {
    const gamedata::CardInfo& card = catalogue.Card(id);
    const std::vector<int> sources = SourcesOf(id);
    if (card.price != price || !OfferedTheme(card) || sources.size() != 3) continue;
    // A recipe that names one card twice is passed over: sources 4, 4, 5 make a set of two.
    if (std::set<int>(sources.begin(), sources.end()).size() != 3) continue;
    const bool fits = std::ranges::all_of(sources, [&](int source) {
      return !used.contains(source) && (!marketSources || catalogue.Card(source).price == "10");
    });
    if (!fits) continue;
    targets.push_back(id);
    // Sources are reserved only once a card is accepted, so a rejected card does not block later
    // ones.
    used.insert(sources.begin(), sources.end());
  }
  return targets;
}

// Every id is followed by a bar, the last one too: {7, 9} becomes \"7|9|\". No ids give the empty
// string, the value a finished order is compared with.
std::string Order(const std::vector<int>& ids) {
  std::string order;
  for (int id : ids) order += std::to_string(id) + "|";
  return order;
}

// What the service holds for an account, read from its own profile answer.
struct ServiceProfile {
  // Stays -1 when the answer has no money attribute, a value that no balance read from digits can
  // equal.
  int money = -1;
  // A multiset counts duplicate cards but ignores which slot each one lies in.
  std::multiset<int> exchangeBox;  // card ids, empty slots left out
  std::multiset<int> safeBox;
};

// One refining slot of a service stove answer.
struct ServiceStove {
  std::string element;  // card, stole or steal
  int slot = 0;
  int id = 0;
  std::string opuin;
  // Compares all four fields, so one vector comparison checks element, slot, card and the other
  // account together.
  bool operator==(const ServiceStove&) const = default;
};

class StoveAutomation : public e2e::StoveServiceFixture {
 protected:
  StoveAutomation() : StoveServiceFixture(kRefineSeconds) {}

  // Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function
  // that returns a client. After a failed login the test therefore runs on.
  app::Client& LogIn(const std::string& qq) {
    app::Client& client = NewClient();
    // The login script has to be in place before the creation sequence runs, as the login happens
    // inside it.
    loginScript = TypeLogin(qq, "secret", e2e::kCode);
    EXPECT_TRUE(client.RunCreationSequence());
    EXPECT_EQ(client.State().session.qq, qq);
    return client;
  }

  // Takes UTF-8 and converts it before storing. A failed ASSERT in this helper leaves only the
  // helper, not the test that called it.
  void Set(std::string_view key, const std::string& utf8) {
    ASSERT_TRUE(client_->Context().WriteSetting(key, Gb(utf8)));
  }
  // Box 0 is the ExchangeBox and box 1 the SafeBox; id 0 empties the slot.
  void Put(const std::string& qq, int box, int slot, int id) {
    ASSERT_TRUE(Control("/test/card", "qq=" + qq + "&box=" + std::to_string(box) + "&slot=" + std::to_string(slot) +
                                          "&id=" + std::to_string(id)));
  }
  // Both boxes emptied: the starting cards of a new account would blur what refining used.
  void EmptyBoxes(const std::string& qq) {
    for (int slot = 0; slot < kExchangeSlots; ++slot) Put(qq, 0, slot, 0);
    for (int slot = 0; slot < kSafeSlots; ++slot) Put(qq, 1, slot, 0);
  }

  // Picks the card in the recipe list (its theme chosen first) and chooses `item` of menu 炼卡.
  void ChooseOnRecipe(int card, const char* item) {
    ui::StovePage& page = client_->Window().stove;
    const std::string themeId = gamedata::Catalogue().Card(card).themeId;
    for (int index = 0; index < page.recipeThemeChooser.Count(); ++index) {
      if (std::to_string(page.recipeThemeChooser.ItemData(index)) == themeId) page.recipeThemeChooser.SetCurrentIndex(index);
    }
    for (int row = 0; row < page.recipeList.RowCount(); ++row) {
      if (page.recipeList.Cell(row, ui::RecipeColumn::kCardId) != std::to_string(card)) continue;
      page.recipeList.RightClick(row);
      page.refineMenu.Choose(item);
      // Leaving here reserves the failure below for a card that no row shows.
      return;
    }
    ADD_FAILURE() << "card " << card << " is not in the recipe list";
  }

  // Matches a whole line, not a part of one. `from` is a LogSize taken earlier, so older lines
  // cannot satisfy the check.
  bool Logged(std::size_t from, const std::string& line) const {
    const auto lines = LogLinesFrom(from);
    return std::ranges::find(lines, line) != lines.end();
  }

  ServiceProfile Profile(const std::string& qq) {
    const std::string answer = ProfileAnswerOf(qq);
    // The leading space keeps the pattern from matching inside a longer attribute name that ends
    // in money.
    static const std::regex money(R"re( money="(\d+)")re");
    std::smatch match;
    ServiceProfile profile;
    if (std::regex_search(answer, match, money)) profile.money = std::stoi(match[1]);
    profile.exchangeBox = GroupCards(answer, 0);
    profile.safeBox = GroupCards(answer, 1);
    return profile;
  }

  // The slots of the account's stove answer that hold a card.
  std::vector<ServiceStove> Stoves(const std::string& qq) {
    const std::string answer = StoveAnswerOf(qq);
    std::vector<ServiceStove> stoves;
    for (const std::string& line : text::Split(answer, "\n")) {
      for (const char* element : {"card", "stole", "steal"}) {
        // The space after the element name prevents a longer name with the same beginning from
        // matching.
        if (!line.starts_with(std::string("<") + element + " ")) continue;
        // The \"0\" in front lets std::stoi accept a missing attribute: nothing becomes \"0\", and
        // \"17\" becomes \"017\", still read as decimal 17. Slots with id 0 are then left out.
        const int id = std::stoi("0" + Attribute(line, "id"));
        if (id != 0) stoves.push_back({element, std::stoi("0" + Attribute(line, "slotid")), id, Attribute(line, "opuin")});
      }
    }
    return stoves;
  }

  static std::string Attribute(const std::string& line, const std::string& name) {
    // With the space in front and the equals sign and quote behind, a search for id does not stop
    // inside slotid.
    const std::string key = " " + name + "=\"";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size();
    return line.substr(from, line.find('"', from) - from);
  }

};

// Keeps the stove facts the operations report for the history.
struct StoveFacts : gamedata::HistorySink {
  void Collected(const gamedata::CollectFact& fact) override {
    facts.push_back(std::string(fact.stolen ? "collect stolen " : "collect own ") + std::to_string(fact.cardId));
  }
  void RefineStarted(const gamedata::RefineFact& fact) override {
    facts.push_back(std::string(fact.steal ? "steal " : "refine ") + std::to_string(fact.cardId) +
                    (fact.bought ? " bought" : ""));
  }
  std::vector<std::string> facts;
};

// Keeps the order of `cards`, so comparing the log also checks the order of the purchases.
std::vector<std::string> Bought(const std::vector<int>& cards) {
  std::vector<std::string> lines;
  for (int card : cards) lines.push_back("[购卡]你成功购买【" + NameOf(card) + "】魔法卡片");
  return lines;
}

// Only A is started by hand. B and C must follow from the collects before them, and together the
// three cover a partly missing, a complete and a wholly missing set of sources.
TEST_F(StoveAutomation, RefinesTheWholeOrderUnattendedBuyingWhatIsMissing) {
  LogIn(kThief);
  const std::vector<int> targets = Targets(3, "20", true);
  ASSERT_EQ(targets.size(), 3u) << "the catalogue needs three cards refined from market cards";
  const int a = targets[0], b = targets[1], c = targets[2];
  const std::vector<int> sa = SourcesOf(a), sb = SourcesOf(b), sc = SourcesOf(c);

  // A lacks its last source, B has all three (one in the SafeBox), C has none.
  EmptyBoxes(kThief);
  ASSERT_TRUE(Control("/test/money", std::string("qq=") + kThief + "&money=" + std::to_string(kStartMoney)));
  Put(kThief, 0, 0, sa[0]);
  Put(kThief, 0, 1, sa[1]);
  Put(kThief, 0, 2, sb[0]);
  Put(kThief, 0, 3, sb[1]);
  Put(kThief, 1, 0, sb[2]);
  Set(keys::kAutoCollect, "1");
  Set(keys::kAutoRefine, "1");
  Set(keys::kAutoBuy, "1");
  Set(keys::kRefineOrder, Order(targets));

  std::vector<std::string> orders{Setting(keys::kRefineOrder)};
  // Records the stored order only when it differs from the last one noted, so `orders` ends up as
  // the sequence of its changes.
  const auto noteOrder = [&] {
    if (Setting(keys::kRefineOrder) != orders.back()) orders.push_back(Setting(keys::kRefineOrder));
  };
  afterEachSecond_ = noteOrder;
  const std::size_t logStart = LogSize();
  ChooseOnRecipe(a, ui::RefineMenuItem::kRefine);
  // Catches the change made by the menu click itself, before the first second has run.
  noteOrder();
  const std::string collectedC = "[取卡]您从炼卡炉取出【" + NameOf(c) + "】魔法卡片";
  // Collecting C is the last step of the chain. Three refines of 5 seconds need about 15, so 60 is
  // only a limit for a chain that has stalled.
  RunSeconds(60, [&] { return Logged(logStart, collectedC); });

  std::vector<std::string> expected = Bought({sa[2]});
  expected.push_back("[炼卡]你增加要练【" + NameOf(a) + "】卡片到炼炉！");
  expected.push_back("[取卡]您从炼卡炉取出【" + NameOf(a) + "】魔法卡片");
  expected.push_back("[炼卡]你增加要练【" + NameOf(b) + "】卡片到炼炉！");
  expected.push_back("[取卡]您从炼卡炉取出【" + NameOf(b) + "】魔法卡片");
  for (const std::string& line : Bought(sc)) expected.push_back(line);
  expected.push_back("[炼卡]你增加要练【" + NameOf(c) + "】卡片到炼炉！");
  expected.push_back(collectedC);
  EXPECT_EQ(LogLinesFrom(logStart), expected);
  EXPECT_EQ(orders, (std::vector<std::string>{Order({a, b, c}), Order({b, c}), Order({c}), ""}))
      << "each head leaves the stored order once its refine was sent";

  // The condition never holds, so all 8 seconds pass, longer than one refine; an unwanted extra
  // refine would show in the log or the stoves.
  RunSeconds(kRefineSeconds + 3, [] { return false; });
  EXPECT_EQ(LogLinesFrom(logStart), expected) << "an empty order: nothing more is refined";
  const ServiceProfile after = Profile(kThief);
  // One card was bought for A and three for C: 1000 - 4 * 10 = 960.
  EXPECT_EQ(after.money, kStartMoney - kCardPrice * 4) << "four source cards bought";
  EXPECT_EQ(after.exchangeBox, (std::multiset<int>{a, b, c})) << "every source used, every target collected";
  EXPECT_TRUE(after.safeBox.empty());
  EXPECT_TRUE(Stoves(kThief).empty());
  EXPECT_EQ(client_->Window().stove.stoveTimer.Interval(), 1000);
}

TEST_F(StoveAutomation, StealsInTheFriendsStoveAndChainsTheStealOrderUntilTheHoursClose) {
  ASSERT_TRUE(Control("/test/account", std::string("qq=") + kFriend + "&password=friend"));
  LogIn(kThief);
  // The test keeps its own shared pointer to read the facts at the end. The sink is set before the
  // first steal so that this steal is recorded too.
  const auto history = std::make_shared<StoveFacts>();
  client_->Context().history = history;
  // Source prices do not matter here, because all nine sources are put into the boxes and
  // automatic buying is not turned on.
  const std::vector<int> targets = Targets(3, "40", false);
  ASSERT_EQ(targets.size(), 3u);
  const int w = targets[0], x = targets[1], y = targets[2];
  const std::vector<int> sw = SourcesOf(w), sx = SourcesOf(x), sy = SourcesOf(y);

  EmptyBoxes(kThief);
  // W's sources fill ExchangeBox slots 0 to 2 and X's slots 3 to 5, while Y's lie in the SafeBox.
  // What is left in each box later tells which steal used its cards.
  for (int k = 0; k < 3; ++k) {
    Put(kThief, 0, k, sw[k]);
    Put(kThief, 0, 3 + k, sx[k]);
    Put(kThief, 1, k, sy[k]);
  }
  Set(keys::kAutoCollect, "1");
  Set(keys::kAutoSteal, "1");
  Set(keys::kUseStealFriend, "1");
  Set(keys::kStealFriend, kFriend);
  Set(keys::kStealOrder, Order({x, y}));
  const std::string stoleFrom = std::string("[成功]你偷得好友【") + kFriend + "】的炉来炼制【";
  const std::string takenFrom = std::string("[偷卡]您从") + kFriend + "炼卡炉取出【";

  const std::size_t logStart = LogSize();
  ChooseOnRecipe(w, ui::RefineMenuItem::kSteal);
  EXPECT_EQ(LogLinesFrom(logStart), std::vector<std::string>{stoleFrom + NameOf(w) + "】卡片"});
  EXPECT_EQ(Stoves(kFriend), (std::vector<ServiceStove>{{"stole", 5, w, kThief}}));
  EXPECT_EQ(Setting(keys::kStealOrder), Order({x, y})) << "the menu's steal leaves the order alone";

  // The probe sees the friend's stove taken and stops the second steal before any request.
  const std::size_t probeStart = LogSize();
  ChooseOnRecipe(x, ui::RefineMenuItem::kSteal);
  EXPECT_EQ(LogLinesFrom(probeStart),
            std::vector<std::string>{"[失败]魔法学院规定同时只能偷一个炉子，您已经偷一个了，等炼完再偷别的吧~"});
  EXPECT_EQ(Profile(kThief).exchangeBox, (std::multiset<int>{sx.begin(), sx.end()})) << "X's sources untouched";

  const std::size_t chainStart = LogSize();
  // The order shrinks to Y only when X has been taken off it, so this waits for both the collect
  // of W and the steal that follows.
  RunSeconds(30, [&] { return Setting(keys::kStealOrder) == Order({y}); });
  EXPECT_EQ(LogLinesFrom(chainStart),
            (std::vector<std::string>{takenFrom + NameOf(w) + "】魔法卡片", stoleFrom + NameOf(x) + "】卡片"}))
      << "the collect from the friend's stove chains the order's head";
  EXPECT_EQ(Stoves(kFriend), (std::vector<ServiceStove>{{"stole", 5, x, kThief}}));

  // 23:00 on the service: the ready card still comes home, the next steal is refused.
  SetClock(NoonToday() + 11 * 3600);
  // Noon plus 11 hours is 23:00, past the closing hour. The jump also carries X well beyond its 5
  // seconds, so the next collect finds it ready.
  const std::size_t lateStart = LogSize();
  const std::string refused = "[失败]魔法学院允许的偷炉时间是每天早8点到晚22点，早8点再来吧";
  RunSeconds(kRefineSeconds + 3, [&] { return Logged(lateStart, refused); });
  EXPECT_EQ(LogLinesFrom(lateStart), (std::vector<std::string>{takenFrom + NameOf(x) + "】魔法卡片", refused}));
  EXPECT_EQ(Setting(keys::kStealOrder), Order({y})) << "a refused steal keeps its head";
  EXPECT_TRUE(Stoves(kFriend).empty());
  const ServiceProfile after = Profile(kThief);
  EXPECT_EQ(after.exchangeBox, (std::multiset<int>{w, x}));
  EXPECT_EQ(after.safeBox, (std::multiset<int>{sy.begin(), sy.end()})) << "the refused steal used no card";
  // X is stolen once in this list although it was tried twice: the attempt stopped by the probe
  // left no fact, and neither did the refused steal of Y.
  EXPECT_EQ(history->facts, (std::vector<std::string>{"steal " + std::to_string(w), "collect stolen " + std::to_string(w),
                                                      "steal " + std::to_string(x), "collect stolen " + std::to_string(x)}))
      << "only what the service carried out is history";
}

}  // namespace
}  // namespace tallowby::stoves
