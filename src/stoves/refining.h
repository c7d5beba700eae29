// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Refining and stealing: three source cards from the boxes (bought at the market when missing and
// allowed) go into an own stove, or into a friend's stove, to make the target card.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stoves/stove_area.h"

namespace tallowby::stoves {

// A purchase that reports success but never shows up in the boxes would make refining buy and
// retry for ever; after this many rounds that bought cards it stops and says so.
inline constexpr int kMaxPurchaseRounds = 3;

// Refines `target` in an own stove. "1" when the refine request was sent, "3" when missing source
// cards were bought (and the retry made or skipped), "0" otherwise.
std::string RefineCard(const StoveArea& area, std::int32_t target);

// Refines `target` in the stove of `friendQq`. "1" when the steal was accepted, "3" when missing
// source cards were bought, "0" otherwise. The refusal for a second friend's stove is a message
// box for the user; a steal the timer started logs it and raises a notice instead, so no modal
// box stops the unattended work until someone clicks it.
std::string StealStove(const StoveArea& area, std::int32_t target, std::int32_t friendQq,
                       StartedBy startedBy = StartedBy::kUser);

// Where a source card of a recipe lies: its slot, its box ("0" ExchangeBox, "1" SafeBox) and the
// id found there (empty when the card is in neither box).
struct SourceSlot {
  std::string slot;
  std::string box;
  std::string foundId;
  bool operator==(const SourceSlot&) const = default;
};

// For each recipe id, the first row of the box index holding it: ExchangeBox rows come first, so
// an ExchangeBox card is taken before the same card in the SafeBox.
std::vector<SourceSlot> FindSources(const ui::ListView& boxIndex, const std::vector<std::string>& recipeIds);

// Drops the head of the order stored under `key` when it still is `head` (a nested operation may
// have dropped it meanwhile). False when there was nothing to drop or the write failed.
bool DropOrderHeadIf(gamedata::GameContext& context, std::string_view key, std::int32_t head);

}  // namespace tallowby::stoves
