// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writers of the game endpoints' answers, one function per answer shape.
//
// The client tells many outcomes apart only by an answer's exact byte length, counted after the
// UTF-8 answer is converted to GB18030 for the endpoints it reads as text and as sent for the two
// it reads raw. So every writer either pads its message attribute to an exact length, or pads
// until its length is none of the lengths that mean something to the client.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue.h"
#include "server/store.h"

namespace tallowby::server::answers {

// Answer lengths with a meaning to the client.
inline constexpr std::size_t kBoxFull = 147;          // collect, pin, steal-collect, buy
inline constexpr std::size_t kStealBusy = 345;        // already refining in a friend's stove
inline constexpr std::size_t kStealClosed = 292;      // outside the stealing hours
inline constexpr std::size_t kMarketDone = 67;        // exchange and buy succeeded
inline constexpr std::size_t kNotInMarket = 83;       // exchange target not in the current market
inline constexpr std::size_t kStorageRefused = 155;   // box transfer refused (raw length)
inline constexpr std::size_t kDrawFailedMin = 160;    // a draw failed at this raw length or more
inline constexpr std::size_t kSpecialLengths[] = {67, 83, 147, 155, 292, 345};

enum class Measure { kGb18030, kRaw };

std::size_t MeasuredLength(std::string_view utf8, Measure measure);

// `head` + message + blanks + `tail`, exactly `length` bytes long in `measure`. The result is
// longer than asked only when the unpadded text already is (a fault the tests catch).
std::string PadToLength(std::string_view head, std::string_view message, std::string_view tail,
                        std::size_t length, Measure measure);

// `head` + message + blanks + `tail`, at least `minLength` raw bytes long and, in both measures,
// of none of the special lengths.
std::string PadAvoiding(std::string_view head, std::string_view message, std::string_view tail,
                        std::size_t minLength = 0);

// A plain action answer: <QQHOME code=".." message=".."/> (or with `children` inside), of no
// special length.
std::string Plain(int code, std::string_view message, std::string_view children = {});

// Fixed-length refusals and successes.
std::string BoxFull(std::string_view message);           // 147 in GB18030
std::string StealBusy();                                 // 345 in GB18030
std::string StealClosed();                               // 292 in GB18030
std::string MarketDone(std::string_view message);        // 67 in GB18030
std::string NotInMarket();                               // 83 in GB18030
std::string StorageRefused(std::string_view message);    // 155 raw
std::string StorageDone(Box from, int src, int dest, int cardId);  // never 155 raw

// The draw: success shorter than 160 raw bytes with `<card id="N" slot="S"`; failure longer.
std::string DrawDone(int cardId, int slot, int randchance);
std::string DrawRefused(std::string_view message);

// Selling: success holds "money" and not "message"; failure the other way round.
std::string SellDone(std::int64_t money, int earned, int cardId);
std::string SellRefused(std::string_view message);

// A game request without a valid session: no "QQHOME", "money" or "data", at least 160 bytes,
// of no special length.
std::string NoSession();

// The non-ASCII (and reserved ASCII) characters of a nick as "&#x" + 4 hex digits + ";".
std::string EncodeNick(std::string_view utf8);

struct ProfileView {
  const Account* account = nullptr;
  std::map<int, int> exchangeBox;  // slot -> card id
  std::map<int, int> safeBox;
  std::int64_t now = 0;
  std::string exch = "0,0,0,0";  // the ExchangeBox's exchange restriction
};
std::string Profile(const ProfileView& view, const Catalogue& catalogue);

// One line of the stove answer.
enum class StoveLineKind { kOwn, kFriendInMine, kMineInFriend };
struct StoveLine {
  StoveLineKind kind = StoveLineKind::kOwn;
  int slot = 0;
  int cardId = 0;  // 0: empty slot
  std::int64_t btime = 0;
  int times = 0;
  int type = 0;
  std::int64_t opuin = 0;  // the friend, for the two friend kinds
};
std::string Stove(std::int64_t qq, const std::vector<StoveLine>& lines, std::int64_t now);

std::string Market(const std::vector<int>& current, const std::vector<int>& next, std::int64_t secondsLeft,
                   const Catalogue& catalogue);

}  // namespace tallowby::server::answers
