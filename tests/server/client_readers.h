// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The client's ways of reading the service's answers, written from their published description
// (byte positions, markers and fixed offsets), so the tests can check that what the service
// sends reads back as the state it holds.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallowby::server::testing {

// Value of attribute `name`: from after `name="` up to the next quote followed by a blank.
std::string AttributeValue(std::string_view text, std::string_view name, int start = 1, bool ignoreCase = false);

struct BoxSlot {
  int slot = 0;
  int id = 0;
  bool operator==(const BoxSlot&) const = default;
};

// The slots of one card group of a profile answer, read from the group's tag + 55 (ExchangeBox)
// or + 44 (SafeBox) up to "</cardGroup>".
std::vector<BoxSlot> ReadBoxGroup(std::string_view gb, int location);

// The exchange restriction: from "exch" + 6 up to the next `">`.
std::string ReadExch(std::string_view gb);

// The nick as the client decodes it (hex references to GBK), in UTF-8.
std::string DecodeNick(std::string_view value);

struct StoveRow {
  std::string element;  // "card", "stole" or "steal"
  int slotid = 0;
  std::int64_t btime = 0;
  int times = 0;
  int id = 0;
  int type = 0;
  std::int64_t opuin = 0;
  bool operator==(const StoveRow&) const = default;
};

std::int64_t ReadCurrtime(std::string_view gb);
// Slot lines among lines 4..n-2 of the answer split at LF.
std::vector<StoveRow> ReadStoveRows(std::string_view gb);
// "1" when the friend's stealable slot 5 is free in this answer, else "0".
std::string ProbeFriendStove(std::string_view gb);

struct MarketRead {
  std::vector<int> current;
  std::vector<int> next;
  std::int64_t countdown = 0;
};
MarketRead ReadMarket(std::string_view gb);

// The card id of a draw answer shorter than 160 bytes: from `<card id="` + 10 up to `" slot=`.
int ReadDrawnCard(std::string_view raw);

}  // namespace tallowby::server::testing
