// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Refining and stealing: three source cards from the boxes (bought at the market when missing and
// allowed) go into an own stove, or into a friend's stove, to make the target card.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/box_state.h"
#include "stoves/stove_area.h"

namespace tallowby::stoves {

// A purchase that reports success but never shows up in the boxes would make refining buy and
// retry for ever; after this many rounds that bought cards it stops and says so.
inline constexpr int kMaxPurchaseRounds = 3;

// What came of a refine or a steal.
enum class RefineOutcome {
  kNotStarted,     // nothing went into a stove: refused, skipped, or a source card missing
  kStarted,        // the service took the refine or the steal
  kBoughtSources,  // missing source cards were bought (and the retry the switches allow made or skipped)
};

// Refines `target` in an own stove.
[[nodiscard]] RefineOutcome RefineCard(const StoveArea& area, std::int32_t target);

// Refines `target` in the stove of `friendQq`. The refusal for a second friend's stove is a message
// box for the user; a steal the timer started logs it and raises a notice instead, so no modal
// box stops the unattended work until someone clicks it.
[[nodiscard]] RefineOutcome StealStove(const StoveArea& area, std::int32_t target, std::int32_t friendQq,
                                       StartedBy startedBy = StartedBy::kUser);

// The box a source card is taken from; the service names them "0" and "1".
enum class SourceBox { kExchange, kSafe };

// Where a source card of a recipe lies: its box and slot; nothing found when the card is in
// neither box.
struct SourceSlot {
  bool found = false;
  SourceBox box = SourceBox::kExchange;
  std::int64_t slot = 0;
  bool operator==(const SourceSlot&) const = default;
};

// For each recipe id, the first slot of the boxes holding that card (its id written in decimal as
// the recipe writes it): ExchangeBox slots come first, so an ExchangeBox card is taken before the
// same card in the SafeBox. Empty slots hold nothing.
[[nodiscard]] std::vector<SourceSlot> FindSources(const gamedata::BoxesState& boxes,
                                                  const std::vector<std::string>& recipeIds);

// Drops the head of the order stored under `key` when it still is `head` (a nested operation may
// have dropped it meanwhile). False when there was nothing to drop or the write failed.
bool DropOrderHeadIf(gamedata::GameContext& context, std::string_view key, std::int32_t head);

}  // namespace tallowby::stoves
