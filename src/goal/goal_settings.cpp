// SPDX-License-Identifier: GPL-3.0-or-later
#include "goal/goal_settings.h"

#include "settings/ini_file.h"
#include "settings/settings_file.h"
#include "text/text.h"

namespace tallowby::goal {

StoredGoal ReadGoal(const settings::SettingsFile& file) {
  StoredGoal goal;
  goal.themeId = static_cast<int>(text::ToInt64(file.Read(keys::kGoalTheme)));
  goal.on = file.IsOn(keys::kGoalOn);
  goal.sell = file.IsOn(keys::kGoalSell);
  return goal;
}

bool WriteGoal(const settings::SettingsFile& file, const StoredGoal& goal) {
  const bool theme = file.Write(keys::kGoalTheme, goal.themeId > 0 ? text::Decimal(goal.themeId) : std::string());
  const bool on = file.Write(keys::kGoalOn, goal.on ? "1" : "0");
  return file.Write(keys::kGoalSell, goal.sell ? "1" : "0") && on && theme;
}

std::optional<std::int64_t> ParseKeepCoins(std::string_view) { return 0; }

std::int64_t ReadKeepCoins(const std::filesystem::path&, std::string*) { return 0; }

bool WriteKeepCoins(const std::filesystem::path&, std::int64_t) { return false; }

}  // namespace tallowby::goal
