// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the operations tell the account's history: typed facts, at the moment the service carried
// something out. The context holds a sink that does nothing until a front end installs the real
// one, so an operation calls it unconditionally and a test without history sees no difference.

#include <cstdint>
#include <vector>

namespace tallowby::gamedata {

struct GameState;

// A card taken out of a stove.
struct CollectFact {
  std::int32_t cardId = 0;
  std::int64_t slot = 0;      // the stove slot id
  bool stolen = false;        // the card came out of a friend's stove
  std::int64_t waited = 0;    // seconds the card had been ready before it was collected
};

// A refine started: in an own stove, or in a friend's (a steal).
struct RefineFact {
  std::int32_t cardId = 0;
  bool steal = false;
  std::vector<std::int32_t> sources;  // the recipe's cards the refine used
  bool bought = false;                // some source was bought for this refine
  std::int64_t refineSeconds = 0;     // the stove's time for it as read after the start (else the recipe's)
};

// A card bought at the market or sold from the ExchangeBox.
struct TradeFact {
  std::int32_t cardId = 0;
  bool sale = false;
  std::int64_t coins = 0;  // the card's price
};

struct MoveFact {
  std::int32_t cardId = 0;
  bool toSafeBox = false;  // else from the SafeBox into the ExchangeBox
};

class HistorySink {
 public:
  virtual ~HistorySink() = default;
  virtual void Collected(const CollectFact&) {}
  virtual void RefineStarted(const RefineFact&) {}
  virtual void Traded(const TradeFact&) {}
  virtual void Drawn(std::int32_t /*cardId*/) {}
  virtual void Moved(const MoveFact&) {}
  // The profile and the boxes were read; the sink samples them as often as it keeps samples.
  virtual void ProfileRead(const GameState&) {}
};

}  // namespace tallowby::gamedata
