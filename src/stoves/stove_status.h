// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stove list 超级列表框_我的炼炉 and the typed stoves it shows (the game context's
// state.stoves): one row per stove slot of the account, read from the stove answer, and the friend
// probe that tells whether a friend's stove slot 5 is free. Collecting, refining, stealing and the
// stove timer act on the typed rows; the list shows them by the columns of the stove page
// (ui::StoveColumn), row for row.

#include <string>
#include <string_view>

#include "gamedata/stove_state.h"
#include "stoves/stove_answer.h"

namespace tallowby::ui {
class ListView;
struct StovePage;
}  // namespace tallowby::ui

namespace tallowby::gamedata {
class CardCatalogue;
class GameContext;
}  // namespace tallowby::gamedata

namespace tallowby::stoves {

// Codes of the stove list's column 分类.
struct StoveKindCode {
  static constexpr char kOwn[] = "0";               // own card in an own stove (<card>)
  static constexpr char kFriendInOwnStove[] = "1";  // a friend's card in an own stove (<stole>)
  static constexpr char kOwnInFriendStove[] = "2";  // own card in a friend's stove (<steal>)
};

// The copy of one stove row that collecting acts on.
struct CurrentStoveRow {
  gamedata::StoveRow row;  // an empty slot's row when there was no row at that index
  int index = -1;          // the row's 0-based index in the list
  bool operator==(const CurrentStoveRow&) const = default;
};

// The typed row shown at list row `row`; nothing for a row that does not exist (no selection: -1,
// or a row a nested refresh removed), which reads as an empty slot would.
[[nodiscard]] const gamedata::StoveRow* StoveRowAt(const gamedata::StovesState& stoves, int row);
[[nodiscard]] gamedata::StoveRow* StoveRowAt(gamedata::StovesState& stoves, int row);

// Copies row `row` of the stoves. A row that does not exist gives an empty slot's row; index is
// still `row`.
[[nodiscard]] CurrentStoveRow CurrentStoveRowFrom(const gamedata::StovesState& stoves, int row);

// Replaces the stove list and `shown` with the rows of a read answer (StovesFrom). Lets pending
// window events run before each examined answer line, and adds the row of a slot line to both at
// once, so a nested handler always finds list and typed rows alike; a refresh run in those events
// shows its newer answer in full and this fill stops. Every cell is written through the list's
// bounds-checked writes.
//
// - A card id outside the catalogue shows an empty card name (friend rows keep their "(友)"/"(偷)"
//   marker) and an empty theme name and theme id; a theme id outside the catalogue shows an empty
//   theme name.
// - The remaining time shows "请取卡" once the card is ready, is left empty for the stove timer's
//   next tick when the refine starts this very second or ends this very second, and otherwise
//   shows the seconds left.
// - An answer without a server time shows no rows.
void ShowStoveList(ui::ListView& list, gamedata::StovesState& shown, const StoveAnswer& answer,
                   const gamedata::CardCatalogue& catalogue);

// Shows the countdown of typed row `row` (its secondsLeft) in the list's row `row`.
void ShowCountdown(ui::ListView& list, const gamedata::StovesState& stoves, int row);

// Marks row `row` as refused for a full box (collectRefused), in the typed row and the list; a row
// that does not exist is left alone.
void MarkCollectRefused(ui::ListView& list, gamedata::StovesState& stoves, int row);

// Re-reads the account's stoves into state.stoves and 超级列表框_我的炼炉 and then sets 炼炉时钟 to
// 1000 ms, also when the answer was unusable (both are then left empty). When no answer came at
// all (a network fault) both keep what was read last, the rows go on counting down, and the
// context's retry pause starts: a failing peer is not asked again every second.
void RefreshStoveStatus(ui::StovePage& stove, gamedata::GameContext& context);

// Whether a friend's stealable stove slot 5 is free.
enum class FriendSlot { kFree, kTaken };

// Lets pending window events run before the request.
[[nodiscard]] FriendSlot ProbeFriendStove(std::string_view friendQq);

}  // namespace tallowby::stoves
