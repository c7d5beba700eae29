// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/version.h"

#include <algorithm>
#include <cstddef>

namespace tallowby::update {
namespace {

// Sorts the host's answer against the running version text and decides whether an offered version
// is higher. ParseVersionText cuts a text at its last mark and hands the rest to ParseNumber,
// which splits it at the dots. IsNewerVersion does this for both texts, requires equal names and
// compares the numbers; a text that does not parse makes it answer false.
constexpr std::string_view kVersionMark = " v";
// Nine digits reach 999999999 at most, which fits in 32 bits; ten could overflow the value in
// ParseNumber.
constexpr std::size_t kMaxPartDigits = 9;

std::optional<std::vector<std::uint32_t>> ParseNumber(std::string_view text) {
  std::vector<std::uint32_t> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // An empty part is what "1..2", a dot at either end or an empty text leads to.
    if (part.empty() || part.size() > kMaxPartDigits) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    parts.push_back(value);
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

std::uint32_t PartOr0(const std::vector<std::uint32_t>& number, std::size_t index) {
  return index < number.size() ? number[index] : 0;
}

}  // namespace

VersionAnswer ClassifyVersionAnswer(std::string_view answer, std::string_view runningVersionText) {
  // Tested before the empty case, so two empty texts count as Current.
  if (answer == runningVersionText) return VersionAnswer::Current;
  if (answer.empty()) return VersionAnswer::NoAnswer;
  return VersionAnswer::Different;
}

std::optional<VersionText> ParseVersionText(std::string_view text) {
  // The last mark counts: "A v2 v1.4" has the name "A v2" and the number 1.4.
  const std::size_t mark = text.rfind(kVersionMark);
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;
  auto number = ParseNumber(text.substr(mark + kVersionMark.size()));
  if (!number) return std::nullopt;
  return VersionText{std::string(text.substr(0, mark)), std::move(*number)};
}

bool IsNewerVersion(std::string_view offered, std::string_view running) {
  const auto offer = ParseVersionText(offered);
  const auto own = ParseVersionText(running);
  if (!offer || !own || offer->name != own->name) return false;
  const std::size_t parts = std::max(offer->number.size(), own->number.size());
  for (std::size_t i = 0; i < parts; ++i) {
    const std::uint32_t a = PartOr0(offer->number, i);
    const std::uint32_t b = PartOr0(own->number, i);
    // The first part that differs decides: 2.0 against 1.9.5 ends at 2 > 1.
    if (a != b) return a > b;
  }
  return false;
}

}  // namespace tallowby::update
