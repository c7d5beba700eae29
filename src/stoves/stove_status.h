#pragma once
// The stove list 超级列表框_我的炼炉: one row per stove slot of the account, read from the stove
// answer of the game service, and the friend probe that tells whether a friend's stove slot 5 is
// free. Collecting, refining, stealing and the stove timer read and write these rows by the
// column indices below.

#include <string>
#include <string_view>

#include "gamedata/card_catalogue.h"
#include "gamedata/game_state.h"
#include "ui/controls.h"
#include "ui/main_window.h"

namespace tallowby::stoves {

// Columns of the stove list, in the order the main window adds them.
enum StoveColumn : int {
  kIndex = 0,       // 序: number of the answer line holding the slot, minus 3
  kSlot = 1,        // 炉: slot number
  kCardName = 2,    // 卡片名称, with "(友)"/"(偷)" for friend rows; "空" for an empty slot
  kThemeName = 3,   // 所属套装
  kRemaining = 4,   // 剩余时间: duration text, "请取卡", or empty
  kCardId = 5,      // ID
  kThemeId = 6,     // 所属套装ID
  kTime = 7,        // time: remaining seconds, negative once overdue
  kOpuin = 8,       // opuin: "0" for an own card in an own stove, else the friend's number
  kType = 9,        // type
  kQuka = 10,       // quka: "1" once collecting this row failed for a full box
  kKind = 11,       // 分类: a StoveRowKind code; empty for an empty slot
};

// Codes of column 分类.
struct StoveRowKind {
  static constexpr char kOwn[] = "0";             // own card in an own stove (<card>)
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

// Re-reads the account's stoves into 超级列表框_我的炼炉 and then sets 炼炉时钟 to 1000 ms.
//
// Lets pending window events run before each examined answer line, so a nested handler may change
// the list meanwhile; every cell is written through the list's bounds-checked writes.
//
// - A card id outside the catalogue shows an empty card name (friend rows keep their "(友)"/"(偷)"
//   marker) and an empty theme name and theme id; a theme id outside the catalogue shows an empty
//   theme name.
// - An answer without a readable server time (no `currtime="` or nothing closing it with `">`) is
//   unusable, as no remaining time can be computed from it: the list is left empty, as for a
//   failed request, and the timer is set all the same.
void RefreshStoveStatus(ui::MainWindow& window, const gamedata::GameState& state,
                        const gamedata::CardCatalogue& catalogue = gamedata::Catalogue());

// "1" when the friend's stealable slot 5 is free, "0" when a friend's card already refines there.
std::string ProbeFriendStove(std::string_view friendQq);

}  // namespace tallowby::stoves
