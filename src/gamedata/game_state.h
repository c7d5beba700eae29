// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The records every game operation shares for the whole process: who is logged in, the account's
// profile values and what the last profile read found in its boxes.

#include <cstdint>
#include <string>
#include <string_view>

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

struct GameState {
  GameSession session;
  UserProfile profile;
  std::int64_t exchangeBoxCount = 0;  // occupied ExchangeBox slots at the last profile read
  std::int64_t safeBoxCount = 0;
  BoxFull exchangeBoxFull = BoxFull::kUnknown;
};

}  // namespace tallowby::gamedata
