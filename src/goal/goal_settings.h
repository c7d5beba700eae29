// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a goal is kept. The theme and whether the goal runs belong to the account and live in its
// config.ini (keys in the file's encoding, beside the switches), so a goal survives a restart. The
// coin floor is one setting of the whole program: [goal] keep-coins= of tallowby.ini.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tallowby::settings {
class SettingsFile;
}
namespace tallowby::gamedata {
class CardCatalogue;
}

namespace tallowby::goal {

namespace keys {
inline constexpr std::string_view kGoalTheme = "\xC4\xBF\xB1\xEA\xCC\xD7\xD7\xB0";  // 目标套装
inline constexpr std::string_view kGoalOn = "\xC4\xBF\xB1\xEA\xBF\xAA\xC6\xF4";     // 目标开启
inline constexpr std::string_view kGoalSell = "\xC4\xBF\xB1\xEA\xC2\xF4\xBF\xA8";   // 目标卖卡
}  // namespace keys

// The account's goal as config.ini holds it.
struct StoredGoal {
  int themeId = 0;  // 0: none (a missing, empty or unreadable value)
  bool on = false;  // 目标开启 is "1"
  // 目标卖卡 is "1": when both boxes are full, ExchangeBox cards the goal does not need may be sold
  // to make room. Off unless the player ticks it.
  bool sell = false;
  bool operator==(const StoredGoal&) const = default;
};

[[nodiscard]] StoredGoal ReadGoal(const settings::SettingsFile& file);
// Writes both keys; false when either did not reach the disk.
[[nodiscard]] bool WriteGoal(const settings::SettingsFile& file, const StoredGoal& goal);

// The theme a player names: its id (digits), or its name as the catalogue gives it, typed in UTF-8
// (surrounding blanks ignored). Nothing for a theme the catalogue does not name or that has no cards.
[[nodiscard]] std::optional<int> FindTheme(std::string_view typedUtf8, const gamedata::CardCatalogue& catalogue);

// [goal] keep-coins= of tallowby.ini: the coins no purchase of a goal may go below. Missing or
// empty: 0. A value that is no non-negative whole number gives nullopt (the caller says so and
// keeps the floor it had, or 0).
[[nodiscard]] std::optional<std::int64_t> ParseKeepCoins(std::string_view value);
// The floor from the file; 0 for a missing file, section or key, and for a value that cannot be
// used (with one line in `error` when it is given).
[[nodiscard]] std::int64_t ReadKeepCoins(const std::filesystem::path& iniFile, std::string* error = nullptr);
// Writes [goal] keep-coins= (every other line of the file kept); false when it could not.
[[nodiscard]] bool WriteKeepCoins(const std::filesystem::path& iniFile, std::int64_t coins);

}  // namespace tallowby::goal
