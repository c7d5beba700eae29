// SPDX-License-Identifier: GPL-3.0-or-later
// The goal engine's decisions on a hand-made account: the operations are fakes that change the
// account's state as the service would, so each case shows what the engine chose to do and what
// it told the player.

#include "goal/goal_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "goal/goal_settings.h"
#include "settings/scratch_dir.h"
#include "settings/settings_file.h"
#include "text/encoding.h"
#include "text/text.h"
#include "ui/controls.h"

namespace tallowby::goal {
namespace {

using gamedata::NoticeCause;
using State = GoalProgress::State;

// Theme 1: cards 1-3 sold for 10, 4 from 1+2+3. Theme 2: card 5 sold, card 6 neither sold nor
// refined, card 7 from 5+5+6. Theme 3: card 8 from another theme's cards.
gamedata::CardCatalogue SmallCatalogue() {
  gamedata::CardCatalogue catalogue;
  catalogue.SetTheme(1, {"T1", "0"});
  catalogue.SetTheme(2, {"T2", "0"});
  catalogue.SetTheme(3, {"T3", "0"});
  // An omitted recipe makes no SetRecipe call, so the card has no recipe at all. A price alone
  // does not make a card buyable for the engine: card 6 is listed at 30, yet the tests expect the
  // goal to stop on it.
  const auto card = [&](int id, const char* theme, const char* price, const char* recipe = "") {
    catalogue.SetCard(id, {"C" + std::to_string(id), theme, price});
    if (*recipe) catalogue.SetRecipe(id, {recipe, "100"});
  };
  card(1, "1", "10");
  card(2, "1", "10");
  card(3, "1", "10");
  card(4, "1", "20", "1,2,3");
  card(5, "2", "10");
  card(6, "2", "30");
  card(7, "2", "60", "5,5,6");
  card(8, "3", "10");
  return catalogue;
}

// Fixture in which the engine and its fake operations share context_.state. Each fake changes that
// state at once, so the engine's next decision sees the result, and notes the card in a vector
// whose order the tests compare.
class Engine : public ::testing::Test {
 protected:
  Engine() {
    context_.UseSettings(settings::SettingsFile(dir_.Path(), "10001"));
    gamedata::GameState& state = context_.state;
    state.boxes.read = true;
    state.profile.money = 1000;
    // Both box sizes must be set before SetBoxes runs, since it makes one row per slot from these
    // counts.
    state.profile.slotnu = 4;
    state.profile.coffernu = 2;
    SetBoxes({}, {});
    // The four stoves get a line and a slot but no card, so refine finds each of them empty at
    // first.
    for (int slot = 1; slot <= 4; ++slot) {
      gamedata::StoveRow row;
      row.line = slot;
      row.slot = slot;
      state.stoves.rows.push_back(row);
    }
    // The id is noted before a slot is looked for, so bought_ also holds purchases that a full
    // ExchangeBox refused. Coins leave the account only once the card has a slot.
    context_.buyCard = [this](const std::string&, const std::string& cardId) {
      const int id = static_cast<int>(text::ToInt64(cardId));
      bought_.push_back(id);
      if (!Place(context_.state.boxRows.exchange, id)) return gamedata::Purchase::kNotBought;
      context_.state.profile.money -= text::ToInt64(catalogue_.Card(id).price);
      return gamedata::Purchase::kBought;
    };
    // connections_ is the last member and so the first destroyed, while context_ and the raised_
    // vector used by the handler still exist.
    connections_ += context_.notices.raised.Connect([this](NoticeCause cause) { raised_.push_back(cause); });
  }

  // The callbacks hold this fixture's pointer, so an engine made with them must not outlive the
  // test. Local engines in the test bodies meet that.
  GoalActions Actions() {
    GoalActions actions;
    // Takes the first empty stove and removes one card per id in the recipe. With no empty stove
    // it returns false and leaves the boxes alone, though the attempt is still in refined_.
    actions.refine = [this](int card) {
      refined_.push_back(card);
      for (gamedata::StoveRow& row : context_.state.stoves.rows) {
        if (!row.Empty()) continue;
        row.cardId = card;
        row.secondsLeft = 100;
        // The sources leave the boxes.
        for (const std::string& id : text::Split(catalogue_.Recipe(card).requiredIds, ",")) Take(text::ToInt64(id));
        return true;
      }
      return false;
    };
    // The card is placed in the SafeBox before its old slot is cleared, so a full SafeBox leaves
    // it where it was. moved_ holds only moves that succeeded.
    actions.moveToSafeBox = [this](std::int64_t slot) {
      for (gamedata::BoxSlot& row : context_.state.boxRows.exchange) {
        if (row.slot != slot || row.Empty()) continue;
        if (!Place(context_.state.boxRows.safe, static_cast<int>(row.cardId))) return false;
        moved_.push_back(static_cast<int>(row.cardId));
        row.cardId = 0;
        return true;
      }
      return false;
    };
    // Slot and card must both match: a slot number whose card has changed since sells nothing. The
    // money stays as it was, so no test can rely on income from a sale.
    actions.sell = [this](std::int64_t slot, int card) {
      for (gamedata::BoxSlot& row : context_.state.boxRows.exchange) {
        if (row.slot == slot && row.cardId == card) {
          sold_.push_back(card);
          row.cardId = 0;
          return true;
        }
      }
      return false;
    };
    // Read anew at each call, so a test can change floor_ between two OnChanged calls on the same
    // engine.
    actions.keepCoins = [this] { return floor_; };
    return actions;
  }

  // Both boxes slot by slot: ExchangeBox slots 0..slotnu-1, SafeBox slots 0..coffernu-1.
  void SetBoxes(const std::vector<int>& exchange, const std::vector<int>& safe) {
    gamedata::GameState& state = context_.state;
    // Empties both boxes first, so no card of an earlier layout is left behind.
    state.boxRows = {};
    for (std::int64_t slot = 0; slot < state.profile.slotnu; ++slot) {
      state.boxRows.exchange.push_back(Slot(slot, exchange));
    }
    for (std::int64_t slot = 0; slot < state.profile.coffernu; ++slot) {
      state.boxRows.safe.push_back(Slot(slot, safe));
    }
  }

  // Slots beyond the end of the list are empty: {6, 6} with four slots gives 6, 6, 0, 0.
  static gamedata::BoxSlot Slot(std::int64_t slot, const std::vector<int>& cards) {
    gamedata::BoxSlot row;
    row.slot = slot;
    row.cardId = slot < static_cast<std::int64_t>(cards.size()) ? cards[static_cast<std::size_t>(slot)] : 0;
    return row;
  }

  static bool Place(std::vector<gamedata::BoxSlot>& rows, int id) {
    for (gamedata::BoxSlot& row : rows) {
      if (row.Empty()) {
        row.cardId = id;
        return true;
      }
    }
    return false;
  }

  // Removes one copy per call, from the ExchangeBox before the SafeBox. A recipe such as 5,5,6
  // therefore calls it twice for 5 and uses up two copies. An id found in neither box is passed
  // over.
  void Take(std::int64_t id) {
    for (auto* rows : {&context_.state.boxRows.exchange, &context_.state.boxRows.safe}) {
      for (gamedata::BoxSlot& row : *rows) {
        if (row.cardId == id) {
          row.cardId = 0;
          return;
        }
      }
    }
  }

  int Raised(NoticeCause cause) const { return static_cast<int>(std::count(raised_.begin(), raised_.end(), cause)); }
  std::string Reason(const GoalEngine& engine) const { return engine.Progress().reason; }

  testing::ScratchDir dir_;
  // The catalogue and the log come before context_, which is constructed from both.
  gamedata::CardCatalogue catalogue_ = SmallCatalogue();
  ui::EditBox log_{"log", {}, ui::EditBox::Kind::MultiLine};
  gamedata::GameContext context_{log_, catalogue_};
  std::int64_t floor_ = 0;
  std::vector<int> bought_, refined_, moved_, sold_;
  std::vector<NoticeCause> raised_;
  runtime::Connections connections_;
};

TEST_F(Engine, BuysTheSourcesRefinesAndBuysTheThemesMarketCardsLast) {
  GoalEngine engine(context_, Actions());
  EXPECT_EQ(context_.goalEngine, &engine);
  // This one call does the whole chain: buy 1, 2, 3, refine them into 4, buy 1, 2, 3 again and
  // move two cards. No OnChanged is needed in between.
  ASSERT_TRUE(engine.Start(1));
  EXPECT_EQ(refined_, std::vector<int>{4});
  // The sources of 4 first; the theme's own 1, 2 and 3 only once no refine is left to take them.
  EXPECT_EQ(bought_, (std::vector<int>{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(context_.Setting(settings::keys::kRefineOrder), "") << "the order holds what is still to refine";
  EXPECT_EQ(engine.Progress().state, State::kWorking);
  // Card 4 is still in its stove and does not count as held; the three in the boxes do. The 100
  // seconds are what the refine fake gives a stove.
  EXPECT_EQ(engine.Progress().held, 3);
  EXPECT_EQ(engine.Progress().secondsLeft, 100);
  EXPECT_EQ(engine.Progress().coinsToSpend, 0);
  EXPECT_EQ(context_.goal, engine.Progress()) << "what the snapshot carries";
  EXPECT_EQ(ReadGoal(*context_.settings), (StoredGoal{1, true, false}));

  // The ExchangeBox (4 slots) kept room for the collect: two of the theme's cards went to the SafeBox.
  EXPECT_EQ(moved_, (std::vector<int>{1, 2}));
  // 4 comes out of its stove: the set is complete.
  context_.state.stoves.rows[0].cardId = 0;
  // After the moves the ExchangeBox holds only card 3, so there is a free slot for 4.
  ASSERT_TRUE(Place(context_.state.boxRows.exchange, 4));
  engine.OnChanged();
  EXPECT_EQ(bought_.size(), 6u);
  EXPECT_EQ(engine.Progress().state, State::kReached);
  EXPECT_EQ(engine.Progress().held, 4);
  // More changes after the set is complete must not raise the notice again. Reaching the goal also
  // switches the stored goal off.
  engine.OnChanged();
  engine.OnChanged();
  EXPECT_EQ(Raised(NoticeCause::kGoalReached), 1);
  EXPECT_FALSE(ReadGoal(*context_.settings).on);
}

TEST_F(Engine, StopsNamingACardWithNeitherRecipeNorPriceAndTellsItOnce) {
  GoalEngine engine(context_, Actions());
  // Start returns true although the goal stops at once: its result says that the theme was
  // accepted, not that the goal can be reached.
  ASSERT_TRUE(engine.Start(2));
  EXPECT_EQ(engine.Progress().state, State::kStopped);
  EXPECT_EQ(engine.Progress().reasonCard, 6);
  EXPECT_NE(Reason(engine).find("C6"), std::string::npos) << text::Gb18030ToUtf8(Reason(engine));
  for (int i = 0; i < 3; ++i) engine.OnChanged();
  EXPECT_EQ(Raised(NoticeCause::kGoalStopped), 1);
  EXPECT_NE(context_.notices.Describe(NoticeCause::kGoalStopped).find("C6"), std::string::npos);
  // Card 5 could have been bought for 10, but no coin is spent on a set that cannot be completed.
  EXPECT_TRUE(bought_.empty() && refined_.empty());

  // The card arrives another way (two draws: one for the set, one for 7): the goal goes on by itself.
  SetBoxes({6, 6}, {});
  engine.OnChanged();
  EXPECT_EQ(engine.Progress().state, State::kWorking);
  EXPECT_FALSE(context_.notices.Active(NoticeCause::kGoalStopped));
  // Card 7 uses one of the two 6s, together with two 5s, and the other 6 stays for the set.
  EXPECT_EQ(refined_, std::vector<int>{7});
}

TEST_F(Engine, NeverBuysBelowTheCoinFloor) {
  floor_ = 990;  // 10 coins to spend; theme 1 needs 60
  GoalEngine engine(context_, Actions());
  ASSERT_TRUE(engine.Start(1));
  EXPECT_EQ(engine.Progress().state, State::kStopped);
  EXPECT_TRUE(bought_.empty());
  // The reason is in GB18030, so it is converted before it is compared with this file's UTF-8
  // text. Plain ASCII such as C6 or keep-coins can be searched for without that.
  EXPECT_NE(text::Gb18030ToUtf8(Reason(engine)).find("金币不够"), std::string::npos);
  EXPECT_TRUE(engine.PurchaseAllowed(10)) << "a stopped goal holds no purchase back";

  floor_ = 940;  // just enough for the plan: it works, and purchases are held to the floor
  engine.OnChanged();
  EXPECT_EQ(engine.Progress().state, State::kWorking);
  EXPECT_EQ(bought_.size(), 6u);
  // Six cards at 10 take 1000 down to 940. Landing exactly on the floor is allowed.
  EXPECT_EQ(context_.state.profile.money, floor_);
  // From 945, a price of 5 leaves 940, which is the floor; a price of 10 would leave 935, below
  // it.
  context_.state.profile.money = 945;
  EXPECT_TRUE(engine.PurchaseAllowed(5));
  EXPECT_FALSE(engine.PurchaseAllowed(10));

  floor_ = -1;  // an unreadable keep-coins=: nothing is spent
  engine.OnChanged();
  EXPECT_EQ(engine.Progress().state, State::kStopped);
  EXPECT_NE(Reason(engine).find("keep-coins"), std::string::npos);
}

TEST_F(Engine, MakesRoomByMovingGoalCardsAndSellsOnlyOtherCardsWhenTicked) {
  struct Case {
    const char* what;
    std::vector<int> exchange, safe;
    bool sell;
    std::vector<int> moved, sold;
    State state;
  };
  // Theme 1 with its card 4 refining: the boxes hold theme cards (1, 2) and 8 of another theme.
  const std::vector<Case> cases = {
      {"goal cards go to the SafeBox", {8, 1, 8, 2}, {}, false, {1, 2}, {}, State::kWorking},
      {"a full SafeBox, selling off: stopped", {8, 1, 8, 2}, {3, 3}, false, {}, {}, State::kStopped},
      {"a full SafeBox, selling on: other cards sold", {8, 1, 8, 2}, {3, 3}, true, {}, {8}, State::kWorking},
      {"full of goal cards: stopped", {1, 2, 1, 2}, {3, 3}, true, {}, {}, State::kStopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    moved_.clear();
    sold_.clear();
    SetBoxes(c.exchange, c.safe);
    // With 4 already in a stove the engine has to keep room for collecting it, which is what makes
    // a full ExchangeBox matter here.
    context_.state.stoves.rows[0].cardId = 4;
    context_.state.stoves.rows[0].secondsLeft = 50;
    // Start takes only a theme, so the selling switch has to be stored beforehand. The goal is
    // stored as off, and Start turns it on.
    ASSERT_TRUE(WriteGoal(*context_.settings, {1, false, c.sell}));
    GoalEngine engine(context_, Actions());
    ASSERT_TRUE(engine.Start(1));
    EXPECT_EQ(moved_, c.moved);
    EXPECT_EQ(sold_, c.sold);
    EXPECT_EQ(engine.Progress().state, c.state) << text::Gb18030ToUtf8(Reason(engine));
    engine.Stop();
    EXPECT_EQ(engine.Progress().state, State::kOff);
  }
}

TEST_F(Engine, ResumesTheStoredGoalAfterALoginAndRefusesAnUnknownTheme) {
  // Stored before the engine exists, because Resume is given no theme and has to find it in the
  // settings.
  ASSERT_TRUE(WriteGoal(*context_.settings, {1, true, false}));
  GoalEngine engine(context_, Actions());
  engine.Resume();
  EXPECT_EQ(engine.Progress().themeId, 1);
  EXPECT_EQ(engine.Progress().state, State::kWorking);

  GoalEngine other(context_, Actions());
  // Theme 9 is not in the catalogue. The refusal comes before anything is written, so the stored
  // theme 1 survives.
  EXPECT_FALSE(other.Start(9));
  EXPECT_EQ(other.Progress().state, State::kOff);
  EXPECT_EQ(ReadGoal(*context_.settings).themeId, 1) << "nothing stored for a theme that does not exist";
}

}  // namespace
}  // namespace tallowby::goal
