// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/game_state.h"

namespace tallowby::gamedata {

std::string_view ToText(BoxFull full) {
  switch (full) {
    case BoxFull::kNo:
      return "0";
    case BoxFull::kYes:
      return "1";
    // Leaves the switch for the empty text below, which a value outside the enumerators also gets.
    case BoxFull::kUnknown:
      break;
  }
  return "";
}

}  // namespace tallowby::gamedata
