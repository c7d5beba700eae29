// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/switches_page.h"

#include <initializer_list>

#include "text/encoding.h"

namespace tallowby::ui {

using text::Gb;

// Labels the switches and lays out their page. The constructor sets the captions; the two edit
// boxes get none, as they hold account numbers entered at run time. Place puts the switches and
// edit boxes into the switch group, and the buttons and the second group straight onto the tab
// page.
SwitchesPage::SwitchesPage() {
  switchGroup.SetCaption(Gb("功能开关"));
  autoDrawBox.SetCaption(Gb("自动抽卡"));
  autoCollectBox.SetCaption(Gb("自动取卡"));
  exchangeAccountBox.SetCaption(Gb("指定换卡号"));
  autoStealBox.SetCaption(Gb("自动偷炉"));
  autoRefineBox.SetCaption(Gb("自动炼卡"));
  autoBuyBox.SetCaption(Gb("自动购卡"));
  stealAccountBox.SetCaption(Gb("指定偷炉号"));
  randomStealBox.SetCaption(Gb("随机偷炉号"));
  dailyRewardBox.SetCaption(Gb("自动取每天奖励"));
  clearSwitchesButton.SetCaption(Gb("清空"));
  saveSwitchesButton.SetCaption(Gb("保存"));
  switchAdGroup.SetCaption(Gb("广告招租"));
  redCaptionNote.SetCaption(Gb("以上红色字表示的未开放功能"));
}

void SwitchesPage::Place(Placement& placement, TabControl& tabs, int page) {
  placement.Add(switchGroup, &tabs, page);
  for (Control* c : std::initializer_list<Control*>{&autoDrawBox, &autoCollectBox, &exchangeAccountBox, &autoStealBox,
                                                    &autoRefineBox, &autoBuyBox, &stealAccountBox, &stealAccountEdit,
                                                    &randomStealBox, &dailyRewardBox, &secondaryAccountsEdit}) {
    placement.Add(*c, &switchGroup);
  }
  // The parent is the tab page, not switchGroup: that group ends at y 8 + 240 = 248, and the
  // buttons start at y 264.
  placement.Add(clearSwitchesButton, &tabs, page);
  placement.Add(saveSwitchesButton, &tabs, page);
  placement.Add(switchAdGroup, &tabs, page);
  placement.Add(redCaptionNote, &switchAdGroup);
}

}  // namespace tallowby::ui
