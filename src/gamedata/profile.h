#pragma once
// The account's profile and its two card boxes, read from the profile endpoint: the pure readers
// of the answer, the fills of the pages, and the refreshes that request, read and fill.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/answer_text.h"
#include "gamedata/game_state.h"

namespace tallowby::ui {
class ListView;
struct AnalysisPage;
struct BoxesPage;
struct InfoPage;
struct SafeBoxPage;
}  // namespace tallowby::ui

namespace tallowby::gamedata {

class CardCatalogue;
class GameContext;

// One slot of a box as the profile answer gives it; id 0 or -1 is an empty slot.
struct BoxCard {
  std::int64_t slot = 0;
  std::int64_t id = 0;
  bool operator==(const BoxCard&) const = default;
};

enum class Box { Exchange, Safe };

// What a profile answer holds. An answer without the profile root (no answer, an expired login,
// an error page) is not read any further.
struct ProfileAnswer {
  bool hasRoot = false;
  UserProfile profile;
  std::vector<BoxCard> exchangeBox;
  std::vector<BoxCard> safeBox;
  bool operator==(const ProfileAnswer&) const = default;
};

// Both boxes as the box index reads them (element marker "<card slot").
struct BoxIndexAnswer {
  std::vector<BoxCard> exchangeBox;
  std::vector<BoxCard> safeBox;
  bool operator==(const BoxIndexAnswer&) const = default;
};

// The readers: no I/O and no window events. `answer` is GB18030 text.
ProfileAnswer ReadProfileAnswer(std::string_view answer);
BoxIndexAnswer ReadBoxIndexAnswer(std::string_view answer);

// The profile values of an answer (the first occurrence of each attribute counts).
UserProfile ReadProfileValues(std::string_view answer);

// The slots of one box group of an answer, in answer order. `elementMarker` is the element
// searched for ("<card", or "<card slot" for the box index). The group starts a fixed number of
// bytes past its opening tag, which the service keeps at a fixed length.
std::vector<BoxCard> ReadBoxGroup(std::string_view answer, Box box, std::string_view elementMarker = "<card");

// The pages the profile fills: the 我的信息 labels and the draw button, and the two box lists.
struct ProfilePages {
  ui::InfoPage& info;
  ui::BoxesPage& boxes;
  ui::SafeBoxPage& safeBox;
};

// Fills both box lists (sorted by card id, highest first), the labels and the draw button from a
// read answer, and stores the profile, the box counts and the full flag in `state`. Lets pending
// window events run before each occupied row is filled.
void ShowProfile(const ProfilePages& pages, const ProfileAnswer& answer, GameState& state,
                 const CardCatalogue& catalogue);

// Re-reads the profile and both boxes and shows them. An answer without the profile root changes
// nothing shown or stored and writes one line to the activity log instead. Pending window events
// run once per card element read and before each occupied row is filled.
void RefreshProfile(const ProfilePages& pages, GameContext& context);

// Re-reads both boxes into the hidden slot index 超级列表框5: ExchangeBox slots first, then
// SafeBox slots, unsorted, with "0"/"1" naming the box in its last column.
void RefreshBoxIndex(ui::AnalysisPage& analysis, GameContext& context);

}  // namespace tallowby::gamedata
