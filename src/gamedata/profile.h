#pragma once
// Reading the account's profile and its two card boxes from the profile endpoint, and filling the
// main window's profile labels and box lists from them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/answer_text.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/game_state.h"
#include "ui/main_window.h"

namespace tallowby::gamedata {

// Re-reads the profile and both boxes: fills 超级列表框3 (ExchangeBox) and 超级列表框2 (SafeBox),
// sorted by card id, highest first, sets the 我的信息 labels and the draw button's caption, and
// updates the profile, the box counts and ExchangeBoxFull in `state`.
//
// An answer without the profile root (no answer, an expired login, an error page) changes nothing
// shown or stored and writes one line to the activity log instead.
void RefreshProfile(ui::MainWindow& window, GameState& state, const CardCatalogue& catalogue = Catalogue());

// Re-reads both boxes into the hidden slot index 超级列表框5: ExchangeBox slots first, then SafeBox
// slots, unsorted, with "0"/"1" naming the box in column 4.
void RefreshBoxIndex(ui::MainWindow& window, const GameState& state, const CardCatalogue& catalogue = Catalogue());

// One slot of a box as the profile answer gives it; id 0 or -1 is an empty slot.
struct BoxCard {
  std::int64_t slot = 0;
  std::int64_t id = 0;
  bool operator==(const BoxCard&) const = default;
};

enum class Box { Exchange, Safe };

// The profile values of an answer (the first occurrence of each attribute counts).
UserProfile ReadProfileValues(std::string_view answer);

// The slots of one box group of an answer, in answer order. `elementMarker` is the element
// searched for ("<card", or "<card slot" for the box index). The group starts a fixed number of
// bytes past its opening tag, which the service keeps at a fixed length. Lets pending window
// events run once per element read.
std::vector<BoxCard> ReadBoxGroup(std::string_view answer, Box box, std::string_view elementMarker = "<card");


}  // namespace tallowby::gamedata
