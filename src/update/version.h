// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the update host's version text means: the same program and version (nothing to do), no
// answer at all (the host is unreachable), or an offer; and whether an offer is a newer version.
//
// A version text is the program's name, " v" and a version number: decimal parts joined by dots
// ("Tallowby魔卡 v1.4", "… v1.10", "… v2"). Numbers compare part by part as numbers (1.10 is newer
// than 1.9), a missing part counting as 0 (1.4 and 1.4.0 are the same version).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallowby::update {

enum class VersionAnswer {
  Current,     // byte for byte the running program's own version text
  NoAnswer,    // empty: no network, host down
  Different,   // anything else, a line end or a letter case included
};

VersionAnswer ClassifyVersionAnswer(std::string_view answer, std::string_view runningVersionText);

struct VersionText {
  std::string name;                   // before the last " v"
  std::vector<std::uint32_t> number;  // at least one part
};

// Nothing unless the whole text has that form (no line end, no blank, no empty part, parts of at
// most nine digits).
std::optional<VersionText> ParseVersionText(std::string_view text);

// True when both texts parse, name the same program, and the offered number is higher.
bool IsNewerVersion(std::string_view offered, std::string_view running);

}  // namespace tallowby::update
