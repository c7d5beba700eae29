// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The account's stoves row by row as the stove list shows them: what the last stove read found,
// the countdown the stove timer keeps, and the mark of a collect already sent. The stove area
// writes it; the timer, collecting, refining and every consumer outside the window read it here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallowby::gamedata {

// Whose card refines in whose stove.
enum class StoveRowKind {
  kOwn,               // own card in an own stove (<card>)
  kFriendInOwnStove,  // a friend's card in an own stove (<stole>)
  kOwnInFriendStove,  // own card in a friend's stove (<steal>)
};

struct StoveRow {
  std::int64_t line = 0;       // the row's number as the list's first column shows it
  std::int64_t slot = 0;       // the stove slot id
  StoveRowKind kind = StoveRowKind::kOwn;
  std::string opuin;           // the friend's number for friend rows; "0" for own cards; empty for an empty slot
  std::int32_t cardId = 0;     // 0: an empty slot
  std::int64_t themeId = 0;    // 0 when the catalogue does not know the card
  std::int64_t startTime = 0;  // the service's btime
  std::int64_t refineSeconds = 0;  // the refine's whole duration (a friend's card counts its extra time)
  // Seconds left as the stove timer counts them down; nothing for an empty slot. Zero or less: done.
  std::optional<std::int64_t> secondsLeft;
  bool ready = false;          // the list shows 请取卡: the card can be collected
  // A collect of this row was sent and refused for a full card box (the list's quka mark): the
  // stove timer does not try it again before the stoves are read anew.
  bool collectSent = false;
  std::string type;            // the answer's type mark, as written
  bool Empty() const { return cardId == 0; }
  bool operator==(const StoveRow&) const = default;
};

struct StovesState {
  // The service's clock at the last stove read; nothing before a usable read.
  std::optional<std::int64_t> serverTime;
  std::vector<StoveRow> rows;
  bool operator==(const StovesState&) const = default;
};

}  // namespace tallowby::gamedata
