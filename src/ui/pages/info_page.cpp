// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/info_page.h"

#include <initializer_list>

#include "text/encoding.h"

namespace tallowby::ui {

using text::Gb;

// Sets the fixed texts of the account summary page and hands its controls to the window layout.
// The constructor touches only this page's own members; Place then adds the groups to the tab page
// and the remaining controls to their group.
InfoPage::InfoPage() {
  infoGroup.SetCaption(Gb("我的信息"));
  userLabel.SetCaption(Gb("用户："));
  levelCaption.SetCaption(Gb("等级："));
  moneyCaption.SetCaption(Gb("金币："));
  expCaption.SetCaption(Gb("经验："));
  exchangeBoxCaption.SetCaption(Gb("换卡箱："));
  safeBoxCaption.SetCaption(Gb("保险箱："));
  drawButton.SetCaption(Gb("抽卡数："));
  // Milliseconds, since TimerBinding passes the interval to QTimer::start: one tick a second.
  selfRefreshTimer.SetInterval(1000);
  cardInfoGroup.SetCaption(Gb("我的卡片信息"));
  adGroup.SetCaption(Gb("广告招租"));
}

void InfoPage::Place(Placement& placement, TabControl& tabs, int page) {
  placement.Add(infoGroup, &tabs, page);
  // The list type is spelled out because a braced list of differing pointer types has no common
  // type to deduce.
  for (Control* c : std::initializer_list<Control*>{&avatar, &userLabel, &nickLabel, &levelCaption, &levelLabel,
                                                    &moneyCaption, &moneyLabel, &expCaption, &expLabel,
                                                    &exchangeBoxCaption, &exchangeBoxLabel, &safeBoxCaption,
                                                    &safeBoxLabel, &drawButton, &selfRefreshTimer}) {
    placement.Add(*c, &infoGroup);
  }
  placement.Add(cardInfoGroup, &tabs, page);
  placement.Add(activityLog, &cardInfoGroup);
  placement.Add(adGroup, &tabs, page);
}

}  // namespace tallowby::ui
