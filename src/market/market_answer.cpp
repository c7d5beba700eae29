// SPDX-License-Identifier: GPL-3.0-or-later
#include "market/market_answer.h"

#include <optional>

#include "text/text.h"

namespace tallowby::market {
namespace {

using text::Find;
using text::FindNoCase;
using text::kNotFound;

// The id of the first record after position `after`, or nothing when none can be read.
std::optional<std::string> IdAfter(std::string_view answer, int after) {
  const int quotedId = FindNoCase(answer, "\"id\"", after + 1);
  if (quotedId == kNotFound) return std::nullopt;
  const int comma = Find(answer, ",", quotedId);
  if (comma == kNotFound) return std::nullopt;
  return text::Between(answer, quotedId + 5, comma);  // past "\"id\":"
}

std::vector<std::string> ReadCurrent(std::string_view answer) {
  std::vector<std::string> ids;
  for (int record = FindNoCase(answer, "data"); record != kNotFound; record = FindNoCase(answer, "}", record + 1)) {
    const auto id = IdAfter(answer, record);
    if (!id || static_cast<int>(ids.size()) >= kCurrentMarketRows || text::StartsWith(*id, "KET")) break;
    ids.push_back(*id);
  }
  return ids;
}

std::vector<std::string> ReadNext(std::string_view answer) {
  std::vector<std::string> ids;
  for (int record = FindNoCase(answer, "],["); record != kNotFound; record = FindNoCase(answer, "},", record + 1)) {
    const auto id = IdAfter(answer, record);
    if (!id || static_cast<int>(ids.size()) >= kNextMarketRows) break;
    ids.push_back(*id);
  }
  return ids;
}

std::int64_t ReadCountdown(std::string_view answer) {
  static constexpr std::string_view kMarker = "\"time\":";
  const int marker = Find(answer, kMarker);
  if (marker == kNotFound) return 0;
  const int valueStart = marker + static_cast<int>(kMarker.size());
  const int comma = Find(answer, ",", marker);
  // A value that closes the answer has no "," after it; its leading digits still count.
  return text::ToInt64(comma == kNotFound ? text::From(answer, valueStart) : text::Between(answer, valueStart, comma));
}

}  // namespace

MarketAnswer ReadMarketAnswer(std::string_view answer) {
  return {ReadCurrent(answer), ReadNext(answer), ReadCountdown(answer)};
}

}  // namespace tallowby::market
