// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Page 功能开关 as the editor of the account's switches: the page is loaded from the settings file
// each time it is selected and written back by 保存. The boxes with red captions (随机偷炉号,
// 自动取每天奖励) stand for features that do not exist; they are neither stored nor loaded.

#include <string_view>

namespace tallowby::ui {
class CheckBox;
struct SwitchesPage;
}  // namespace tallowby::ui

namespace tallowby::gamedata {
class GameContext;
}

namespace tallowby::stoves {

// Ticks each switch's box exactly when its key reads as 1 and shows 指定偷炉炼账号 in 编辑框1 and
// 指定小号 in 编辑框2, one number per line. Without a settings file every key reads as empty, so
// the boxes are cleared and the edit boxes emptied.
void LoadSwitches(ui::SwitchesPage& page, const gamedata::GameContext& context);

// Writes, in this order: the seven switches ("1" ticked, "0" not; 自动抽卡 the last of them), 指定偷炉炼账号 as typed, and,
// only while 自动购卡 is ticked, 指定小号 with its lines joined by ",". A write that does not reach
// the disk is reported in one activity log line. Without a settings file nothing happens.
void SaveSwitches(const ui::SwitchesPage& page, gamedata::GameContext& context);

// The box of the switch stored under `key` (GB18030, one of the seven switch keys); null for any
// other key.
[[nodiscard]] ui::CheckBox* SwitchBoxOf(ui::SwitchesPage& page, std::string_view key);

}  // namespace tallowby::stoves
