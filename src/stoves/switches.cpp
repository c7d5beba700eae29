// SPDX-License-Identifier: GPL-3.0-or-later
#include "stoves/switches.h"

#include <string>
#include <string_view>
#include <vector>

#include "gamedata/game_context.h"
#include "settings/settings_file.h"
#include "text/encoding.h"
#include "text/text.h"
#include "ui/pages/switches_page.h"

namespace tallowby::stoves {
namespace {

using text::Gb;

// In the settings value the accounts stand in one line joined by commas, in the edit box one to a
// line: "1001,1002" loads as "1001\r\n1002", and saving swaps the two separators back.
constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kAccountSeparator = ",";

// Ties a settings key to a pointer to member instead of to a live box, so the table can be a
// constant and serves whichever page is passed in. Loading, saving and the lookup by key all walk
// this one table.
struct SwitchBox {
  std::string_view key;
  ui::CheckBox ui::SwitchesPage::*box;
};

// The stored switches in the order they are saved (自动抽卡 last: it came after the others).
constexpr SwitchBox kSwitchBoxes[] = {
    {settings::keys::kAutoCollect, &ui::SwitchesPage::autoCollectBox},
    {settings::keys::kAutoSteal, &ui::SwitchesPage::autoStealBox},
    {settings::keys::kAutoRefine, &ui::SwitchesPage::autoRefineBox},
    {settings::keys::kUseStealFriend, &ui::SwitchesPage::stealAccountBox},
    {settings::keys::kAutoBuy, &ui::SwitchesPage::autoBuyBox},
    {settings::keys::kUseExchangeAccount, &ui::SwitchesPage::exchangeAccountBox},
    {settings::keys::kAutoDraw, &ui::SwitchesPage::autoDrawBox},
};

}  // namespace

void LoadSwitches(ui::SwitchesPage& page, const gamedata::GameContext& context) {
  for (const SwitchBox& entry : kSwitchBoxes) (page.*entry.box).SetChecked(context.IsOn(entry.key));
  page.stealAccountEdit.SetText(context.Setting(settings::keys::kStealFriend));
  page.secondaryAccountsEdit.SetText(
      text::ReplaceAll(context.Setting(settings::keys::kSecondaryAccounts), kAccountSeparator, kLineBreak));
}

void SaveSwitches(const ui::SwitchesPage& page, gamedata::GameContext& context) {
  if (!context.settings) return;
  // Failed keys are gathered so that one failure neither stops the writes after it nor gives a log
  // line of its own.
  std::vector<std::string> notStored;
  const auto write = [&](std::string_view key, std::string_view value) {
    if (!context.WriteSetting(key, value)) notStored.emplace_back(key);
  };
  for (const SwitchBox& entry : kSwitchBoxes) write(entry.key, (page.*entry.box).Checked() ? "1" : "0");
  write(settings::keys::kStealFriend, page.stealAccountEdit.Text());
  // While the box is not ticked the stored list stays as it was, and the next load puts it back
  // over whatever was typed.
  if (page.autoBuyBox.Checked()) {
    write(settings::keys::kSecondaryAccounts,
          text::ReplaceAll(page.secondaryAccountsEdit.Text(), kLineBreak, kAccountSeparator));
  }
  if (notStored.empty()) return;
  std::string names;
  // The keys are GB18030 already, so only the UTF-8 literals around them go through Gb.
  for (const std::string& key : notStored) names += Gb("【") + key + Gb("】");
  context.log.Append(Gb("[信息]无法写入设置文件config.ini，") + names + Gb("没有保存。\r\n"));
}

ui::CheckBox* SwitchBoxOf(ui::SwitchesPage& page, std::string_view key) {
  for (const SwitchBox& entry : kSwitchBoxes) {
    // Points into the caller's page, so it is valid only as long as that page.
    if (entry.key == key) return &(page.*entry.box);
  }
  return nullptr;
}

}  // namespace tallowby::stoves
