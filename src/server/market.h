// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The NPC market's offer: 20 cards priced 10 per period of 300 s, drawn from the seed and the
// period number, so every run with the same seed shows the same market at the same time.

#include <cstdint>
#include <vector>

#include "server/catalogue.h"

namespace tallowby::server {

class MarketRotation {
 public:
  static constexpr std::int64_t kPeriodSeconds = 300;
  static constexpr int kOfferSize = 20;

  MarketRotation(const Catalogue& catalogue, std::uint64_t seed) : catalogue_(catalogue), seed_(seed) {}

  static std::int64_t PeriodOf(std::int64_t unixTime);
  // Seconds until the offer changes: 1 to 300.
  static std::int64_t SecondsLeft(std::int64_t unixTime);

  std::vector<int> Offer(std::int64_t period) const;
  std::vector<int> Current(std::int64_t unixTime) const { return Offer(PeriodOf(unixTime)); }
  std::vector<int> Next(std::int64_t unixTime) const { return Offer(PeriodOf(unixTime) + 1); }
  bool InCurrent(std::int64_t unixTime, int cardId) const;

 private:
  const Catalogue& catalogue_;
  std::uint64_t seed_;
};

// splitmix64: a small, fully specified generator, so the same seed gives the same game on every
// platform and library version.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // Uniform in [0, bound), bound > 0.
  std::uint64_t Below(std::uint64_t bound);

 private:
  std::uint64_t state_;
};

}  // namespace tallowby::server
