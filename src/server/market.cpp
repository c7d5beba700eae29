// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/market.h"

#include <algorithm>
#include <utility>

namespace tallowby::server {

// Produces the repeatable random numbers and, from them, the market's offer for a period. Time is
// first turned into a period number, which is mixed with the seed to start a fresh generator, so
// an offer depends on no earlier call.
std::uint64_t SplitMix64::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t SplitMix64::Below(std::uint64_t bound) {
  // The limit is a multiple of bound, which keeps the remainders even: for 10, the top six values
  // are redrawn.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  for (;;) {
    const std::uint64_t value = Next();
    if (value < limit) return value % bound;
  }
}

std::int64_t MarketRotation::PeriodOf(std::int64_t unixTime) {
  std::int64_t period = unixTime / kPeriodSeconds;
  // Rounds down for times before 1970: -1 / 300 is 0, corrected to -1.
  if (unixTime % kPeriodSeconds < 0) --period;
  return period;
}

std::int64_t MarketRotation::SecondsLeft(std::int64_t unixTime) {
  return (PeriodOf(unixTime) + 1) * kPeriodSeconds - unixTime;
}

std::vector<int> MarketRotation::Offer(std::int64_t period) const {
  std::vector<int> pool = catalogue_.MarketCards();
  SplitMix64 random(seed_ ^ (static_cast<std::uint64_t>(period) * 0xD1B54A32D192ED03ULL));
  const std::size_t count = std::min<std::size_t>(kOfferSize, pool.size());
  for (std::size_t i = 0; i < count; ++i) {
    // A partial shuffle: each pick comes from the entries not yet taken, so no pool entry is used
    // twice.
    const std::size_t j = i + random.Below(pool.size() - i);
    std::swap(pool[i], pool[j]);
  }
  pool.resize(count);
  return pool;
}

bool MarketRotation::InCurrent(std::int64_t unixTime, int cardId) const {
  const auto offer = Current(unixTime);
  return std::find(offer.begin(), offer.end(), cardId) != offer.end();
}

}  // namespace tallowby::server
