// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the profile answer: the profile values and the slots of both card boxes. No I/O and no
// window events, so the readers are tested on fixture answers and fuzzed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/answer_text.h"
#include "gamedata/box_state.h"
#include "gamedata/game_state.h"

namespace tallowby::gamedata {

// One slot of a box as the profile answer gives it; id 0 or -1 is an empty slot.
struct BoxCard {
  std::int64_t slot = 0;
  std::int64_t id = 0;
  std::int64_t status = 0;    // the element's `status` mark
  std::int64_t lockTime = 0;  // the element's `locktime` mark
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
[[nodiscard]] ProfileAnswer ReadProfileAnswer(std::string_view answer);
[[nodiscard]] BoxIndexAnswer ReadBoxIndexAnswer(std::string_view answer);

// The profile values of an answer (the first occurrence of each attribute counts).
[[nodiscard]] UserProfile ReadProfileValues(std::string_view answer);

// The text of one box group: from a fixed number of bytes past its opening tag (the service keeps
// the tag at a fixed length) up to its closing tag. Empty when the group is missing.
[[nodiscard]] std::string BoxGroupText(std::string_view answer, Box box);

// The slots of one box group of an answer, in answer order. `elementMarker` is the element
// searched for ("<card", or "<card slot" for the box index).
[[nodiscard]] std::vector<BoxCard> ReadBoxGroup(std::string_view answer, Box box, std::string_view elementMarker = "<card");

}  // namespace tallowby::gamedata
