// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two card orders (自炉炼卡顺序, 偷炉炼卡顺序) as the stove page edits them: the stored order is
// card ids each followed by "|" ("85|86|"), the edit boxes 自顺编辑框 and 偷顺编辑框 show it as card
// names, one per line. The readers turn one form into the other; LoadOrders and GenerateOrders move
// the orders between the settings file and the edit boxes.

#include <string>
#include <string_view>
#include <vector>

namespace tallowby::ui {
struct StovePage;
}

namespace tallowby::gamedata {
struct CardInfo;
class CardCatalogue;
class GameContext;
}  // namespace tallowby::gamedata

namespace tallowby::stoves {

// The names of an order, each followed by "\r\n". The order is split at "|" (the empty piece after
// the final "|" is none); a piece is read as a number the way an order's head is read ("85x" is 85).
// A piece that names no card of the catalogue (not a number, 0, beyond 1..600, or an id the
// catalogue has no name for) shows nothing, not even an empty line. No I/O, no events.
[[nodiscard]] std::string OrderToNames(std::string_view order, const gamedata::CardCatalogue& catalogue);

// What NamesToOrder made of a names text.
struct NamesOrder {
  std::string order;                   // ids, each followed by "|"
  std::vector<std::string> unmatched;  // names that match no card, in order, each once
  bool operator==(const NamesOrder&) const = default;
};

// The order of a names text whose lines are already joined by "|" (the way GenerateOrders hands
// them over). Each piece gives the lowest card id whose catalogue name equals it byte for byte, so
// two cards of one name always store the lower id, and a name given twice gives its id twice.
// Empty pieces (blank lines) are skipped. A piece that matches no card is skipped and listed in
// `unmatched`, so the order never holds an id that could not be shown again. No I/O, no events.
[[nodiscard]] NamesOrder NamesToOrder(std::string_view names, const gamedata::CardCatalogue& catalogue);

// 偷顺编辑框 and 自顺编辑框 from the stored orders of the account (empty without a settings file).
void LoadOrders(ui::StovePage& stove, const gamedata::GameContext& context);

// 加入炼卡(自): appends the card's name to 自顺编辑框; nothing for no card (an empty name would only
// be dropped again).
void AddToRefineOrder(ui::StovePage& stove, const gamedata::CardInfo& card);
// 加入偷炉(自): appends the card's name to 偷顺编辑框 when it is a card a friend's stove refines
// (price 40); tells the player otherwise.
void AddToStealOrder(ui::StovePage& stove, const gamedata::CardInfo& card);

// Stores the two edit boxes as orders (偷炉炼卡顺序 first, then 自炉炼卡顺序) and shows "生成成功".
// Names that match no card are left out and named in one activity log line. A write that does not
// reach the disk is reported in one activity log line instead of the success message. Without a
// settings file (no account logged in) nothing happens.
void GenerateOrders(ui::StovePage& stove, gamedata::GameContext& context);

// Stores `order` (ids, each followed by "|") as the account's RefineOrder and shows it in
// 自顺编辑框 the way LoadOrders would; 偷顺编辑框 and the stored StealOrder stay as they are. False,
// with one activity log line, when the write did not reach the disk; false without a settings file.
[[nodiscard]] bool StoreRefineOrder(ui::StovePage& stove, gamedata::GameContext& context, std::string_view order);

}  // namespace tallowby::stoves
