// SPDX-License-Identifier: GPL-3.0-or-later
#include "goal/goal_settings.h"

#include "gamedata/card_catalogue.h"
#include "gamedata/theme_progress.h"
#include "settings/ini_file.h"
#include "text/encoding.h"
#include "settings/settings_file.h"
#include "text/text.h"

namespace tallowby::goal {

// A key that is missing or holds no usable number gives theme id 0, which means no goal. The two
// switches are read on their own, so a stored theme can come back with the goal off.
StoredGoal ReadGoal(const settings::SettingsFile& file) {
  StoredGoal goal;
  goal.themeId = static_cast<int>(text::ToInt64(file.Read(keys::kGoalTheme)));
  goal.on = file.IsOn(keys::kGoalOn);
  goal.sell = file.IsOn(keys::kGoalSell);
  return goal;
}

bool WriteGoal(const settings::SettingsFile& file, const StoredGoal& goal) {
  // Each result is kept in its own variable so that a failed write does not skip the ones after
  // it. An id of 0 or less is stored as an empty value, which ReadGoal turns back into 0.
  const bool theme = file.Write(keys::kGoalTheme, goal.themeId > 0 ? text::Decimal(goal.themeId) : std::string());
  const bool on = file.Write(keys::kGoalOn, goal.on ? "1" : "0");
  // This write stands first in the chain because && would skip it if an earlier result were false.
  return file.Write(keys::kGoalSell, goal.sell ? "1" : "0") && on && theme;
}

std::optional<int> FindTheme(std::string_view typedUtf8, const gamedata::CardCatalogue& catalogue) {
  const std::string typed = text::Trim(typedUtf8);
  if (typed.empty()) return std::nullopt;
  const auto usable = [&](int id) { return !gamedata::ThemeCards(id, catalogue).empty(); };
  // One to three digits are taken as an id and never tried as a name: "12" means theme 12 or
  // nothing. Four digits or more are looked up as a name.
  if (typed.size() <= 3 && typed.find_first_not_of("0123456789") == std::string::npos) {
    const int id = static_cast<int>(text::ToInt64(typed));
    if (usable(id)) return id;
    return std::nullopt;
  }
  const std::string name = text::Utf8ToGb18030(typed);
  for (int id = 1; id <= gamedata::CardCatalogue::kMaxThemeId; ++id) {
    // The empty check keeps a failed conversion from matching a theme without a name. When two
    // themes share a name, the lowest id that has cards wins.
    if (!name.empty() && catalogue.Theme(id).name == name && usable(id)) return id;
  }
  return std::nullopt;
}

std::optional<std::int64_t> ParseKeepCoins(std::string_view value) {
  const std::string trimmed = text::Trim(value);
  if (trimmed.empty()) return 0;
  // More digits than any coin count: keeps the number from overflowing.
  if (trimmed.size() > 15) return std::nullopt;
  std::int64_t coins = 0;
  // "120" builds up as 1, 12, 120. A sign, a point or an inner blank is no digit, so "-5" and
  // "1.5" are refused whole.
  for (const char c : trimmed) {
    if (c < '0' || c > '9') return std::nullopt;
    coins = coins * 10 + (c - '0');
  }
  return coins;
}

std::int64_t ReadKeepCoins(const std::filesystem::path& iniFile, std::string* error) {
  if (iniFile.empty()) return 0;
  const std::string value = settings::IniFile(iniFile).ReadValue("goal", "keep-coins");
  const std::optional<std::int64_t> coins = ParseKeepCoins(value);
  if (coins) return *coins;
  // `error` is touched only for an unusable value, so a caller that reuses the string has to clear
  // it first.
  if (error != nullptr) {
    *error = iniFile.string() + ": [goal] keep-coins= is not a whole number of coins (0 or more); 0 is used";
  }
  return 0;
}

bool WriteKeepCoins(const std::filesystem::path& iniFile, std::int64_t coins) {
  // A negative floor is refused here because ParseKeepCoins could not read it back.
  if (iniFile.empty() || coins < 0) return false;
  return settings::IniFile(iniFile).WriteValue("goal", "keep-coins", text::Decimal(coins));
}

}  // namespace tallowby::goal
