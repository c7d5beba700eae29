// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The theme goal: the player names a theme, and the account works towards holding every card of it
// without being watched. After every change the loop reports (a collect, a purchase, a draw, a read
// of the boxes or the stoves) the engine plans the whole set again from what the boxes and stoves
// hold now, so cards that arrived another way are used and a source that became unavailable is
// found another way or reported. It keeps RefineOrder equal to the plan's order, fills free stoves
// from its head (buying missing market cards only while the coins stay at or above the floor),
// keeps the ExchangeBox from filling with finished cards of the goal by moving them to the SafeBox,
// and tells the player once when the set is complete or when it cannot go on, and why.
//
// One engine per account, living on the account's loop; nothing here knows a window.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "goal/goal_state.h"
#include "stoves/refine_plan.h"

namespace tallowby::gamedata {
class GameContext;
}

namespace tallowby::goal {

// What the engine does to the account, installed by the front end's core (the same operations the
// pages use). One not installed is not done.
struct GoalActions {
  // Refines `cardId` in a free own stove, buying missing market cards as 自动购卡 allows; true
  // when the service took it.
  std::function<bool(int cardId)> refine;
  // Moves the card of ExchangeBox slot `slot` into the first empty SafeBox slot; true when it moved.
  std::function<bool(std::int64_t slot)> moveToSafeBox;
  // Sells the card of ExchangeBox slot `slot` (card `cardId`); true when it was sold.
  std::function<bool(std::int64_t slot, int cardId)> sell;
  // Reads the coin floor ([goal] keep-coins=) at the moment of use; negative for a value that
  // cannot be used (the goal then stops rather than spend). Not installed: no floor.
  std::function<std::int64_t()> keepCoins;
  // Stores `order` as RefineOrder the way the stove page does (and shows it there); false when it
  // did not reach the disk. Not installed: written to config.ini directly.
  std::function<bool(const std::string& order)> storeOrder;
};

class GoalEngine {
 public:
  // Makes itself the context's goal engine.
  GoalEngine(gamedata::GameContext& context, GoalActions actions);
  ~GoalEngine();
  GoalEngine(const GoalEngine&) = delete;
  GoalEngine& operator=(const GoalEngine&) = delete;

  // Makes `themeId` the account's goal, stores it in config.ini and starts working. False (with
  // the reason in Progress()) for a theme the catalogue does not know.
  bool Start(int themeId);
  // Stops working towards the goal and stores that; the theme stays chosen.
  void Stop();
  // After a login: takes up the goal config.ini holds, if it is on.
  void Resume();

  // Plans again and does what the plan says can be done now. The loop calls it after every
  // collect, purchase, draw and read of the boxes or the stoves; it does nothing while no goal
  // works, and nothing while it is running already (its own operations report changes too).
  void OnChanged();

  const GoalProgress& Progress() const { return progress_; }
  // The plan the progress was taken from (empty before the first plan).
  const stoves::SetPlan& Plan() const { return plan_; }

  // Whether a purchase of `price` coins may be made now: false while a goal works and the coins
  // would fall below the floor. Purchases of the account pass through here while a goal works.
  bool PurchaseAllowed(std::int64_t price) const;

 private:
  void Begin(int themeId, std::vector<int> cards);
  void Work();
  // Plans anew and sets the progress; false when the goal is reached or stopped, or the account's
  // state is not read yet.
  bool Replan();
  // One step of the plan that can be done now; false when there is none.
  bool Act();
  bool MakeRoom();
  bool BuyMissingSources(int cardId);
  bool Buy(int cardId);
  // Why full boxes stop the goal; empty when room can be made (or is there).
  std::string BlockedByRoom() const;
  std::int64_t KeepCoins() const;
  int HeldCount() const;
  bool InTheme(std::int64_t cardId) const;
  void Reached();
  void Halt(std::string reason, int card);
  void Publish();

  gamedata::GameContext& context_;
  GoalActions actions_;
  GoalProgress progress_;
  std::vector<int> cards_;  // the theme's cards
  stoves::SetPlan plan_;
  bool running_ = false;
};

}  // namespace tallowby::goal
