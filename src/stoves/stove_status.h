// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stove list 超级列表框_我的炼炉: one row per stove slot of the account, filled from the stove
// answer, and the friend probe that tells whether a friend's stove slot 5 is free. Collecting,
// refining, stealing and the stove timer read and write these rows by the columns of the stove
// page (ui::StoveColumn).

#include <string>
#include <string_view>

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
struct StoveRowKind {
  static constexpr char kOwn[] = "0";               // own card in an own stove (<card>)
  static constexpr char kFriendInOwnStove[] = "1";  // a friend's card in an own stove (<stole>)
  static constexpr char kOwnInFriendStove[] = "2";  // own card in a friend's stove (<steal>)
};

// The copy of one stove row that collecting acts on. All texts, as the cells hold them.
struct CurrentStoveRow {
  std::string slot;       // 炉
  std::string opuin;      // opuin
  std::string kind;       // 分类
  std::string remaining;  // 剩余时间
  std::string cardId;     // ID
  std::string rowIndex;   // the row's 0-based index as decimal text
  bool operator==(const CurrentStoveRow&) const = default;
};

// Copies row `row` of the stove list. A row that does not exist (no selection: -1, or a row a
// nested refresh removed) gives empty cells; rowIndex is still `row` in decimal.
CurrentStoveRow CurrentStoveRowFrom(const ui::ListView& list, int row);

// Appends a row per slot of a read answer to the (emptied) stove list. Lets pending window events
// run before each examined answer line, so a nested handler may change the list meanwhile; every
// cell is written through the list's bounds-checked writes.
//
// - A card id outside the catalogue shows an empty card name (friend rows keep their "(友)"/"(偷)"
//   marker) and an empty theme name and theme id; a theme id outside the catalogue shows an empty
//   theme name.
// - An answer without a server time shows no rows.
void ShowStoveList(ui::ListView& list, const StoveAnswer& answer, const gamedata::CardCatalogue& catalogue);

// Re-reads the account's stoves into 超级列表框_我的炼炉 and then sets 炼炉时钟 to 1000 ms, also
// when the answer was unusable (the list is then left empty, as for a failed request).
void RefreshStoveStatus(ui::StovePage& stove, gamedata::GameContext& context);

// "1" when the friend's stealable slot 5 is free, "0" when a friend's card already refines there.
// Lets pending window events run before the request.
std::string ProbeFriendStove(std::string_view friendQq);

}  // namespace tallowby::stoves
