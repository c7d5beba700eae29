// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The game as the account's areas last read it, in typed form: who is logged in, the profile, both
// boxes, the stoves and the market. Each part has one owning area that writes it (the profile and
// the boxes: the profile area; the stoves: the stove area; the market: the market area); every
// other area and every consumer outside the window reads it here, never from a list cell.

#include <cstdint>
#include <string>
#include <string_view>

#include "gamedata/box_state.h"
#include "gamedata/market_state.h"
#include "gamedata/stove_state.h"

namespace tallowby::gamedata {

// The login state. The cookies are not here: they live in the HTTP client's cookie store.
struct GameSession {
  std::string qq;        // the account box's text exactly as typed (spaces kept)
  std::string password;  // trimmed; used only to save the account
};

struct UserProfile {
  std::string nick;
  std::int64_t lv = 0;
  std::string sex;
  std::int64_t money = 0;
  std::int64_t exp = 0;
  std::int64_t slotnu = 0;    // ExchangeBox slots
  std::int64_t coffernu = 0;  // SafeBox slots
  std::int64_t randchance = 0;
  bool operator==(const UserProfile&) const = default;
};

// Whether the ExchangeBox is full: unknown before the first profile read, then set by each read
// and by purchases.
enum class BoxFull { kUnknown, kNo, kYes };

// The flag's text form: "" unknown, "0" not full, "1" full.
std::string_view ToText(BoxFull full);

// What came of a purchase: the card is in the ExchangeBox, or it is not (the market has said why in
// the activity log).
enum class Purchase { kBought, kNotBought };

struct GameState {
  GameSession session;
  UserProfile profile;
  std::int64_t exchangeBoxCount = 0;  // occupied ExchangeBox slots at the last profile read
  std::int64_t safeBoxCount = 0;
  BoxFull exchangeBoxFull = BoxFull::kUnknown;
  BoxesState boxes;
  BoxListRows boxRows;  // the box lists' rows as the window shows them
  StovesState stoves;
  MarketOffer market;
};

}  // namespace tallowby::gamedata
