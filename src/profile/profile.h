// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The account's profile and its two card boxes: the fills of the pages from a read answer, and
// the refreshes that request, read and fill.

#include "gamedata/game_state.h"
#include "profile/profile_answer.h"

namespace tallowby::ui {
struct AnalysisPage;
struct BoxesPage;
struct InfoPage;
struct SafeBoxPage;
}  // namespace tallowby::ui

namespace tallowby::gamedata {

class CardCatalogue;
class GameContext;

// The pages the profile fills: the 我的信息 labels and the draw button, and the two box lists.
struct ProfilePages {
  ui::InfoPage& info;
  ui::BoxesPage& boxes;
  ui::SafeBoxPage& safeBox;
};

// Fills both box lists (sorted by card id, highest first), the labels and the draw button from a
// read answer, and stores the profile, both boxes, the box counts and the full flag in `state`.
// Lets pending window events run before each occupied row is filled. `state.boxRows` follows the
// lists row for row throughout (a row shows its card once its cells are set), and the draws left
// change together with the draw button's caption, once the fill is complete.
void ShowProfile(const ProfilePages& pages, const ProfileAnswer& answer, GameState& state,
                 const CardCatalogue& catalogue);

// Re-reads the profile and both boxes and shows them. An answer that is not the service's whole
// profile (no profile root, its own error, a cut-off answer) changes nothing shown or stored and
// writes one line to the activity log instead. A read that finds room in the ExchangeBox clears
// the full-box notice and emits the context's exchangeBoxHasRoom. Pending window events
// run once per card element read and before each occupied row is filled.
void RefreshProfile(const ProfilePages& pages, GameContext& context);

// Re-reads both boxes into the hidden slot index 超级列表框5: ExchangeBox slots first, then
// SafeBox slots, unsorted, with "0"/"1" naming the box in its last column. An answer that is not
// the service's whole profile leaves the index as it was, logs one line saying what came back
// and returns false: refining must not take an unread box for an empty one.
[[nodiscard]] bool RefreshBoxIndex(ui::AnalysisPage& analysis, GameContext& context);

}  // namespace tallowby::gamedata
