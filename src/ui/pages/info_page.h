// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Page 我的信息 of 高级选择夹1: the account summary, the draw button, the self-refresh timer and
// the activity log.

#include "ui/controls.h"

namespace tallowby::ui {

struct InfoPage {
  InfoPage();
  InfoPage(const InfoPage&) = delete;
  InfoPage& operator=(const InfoPage&) = delete;
  void Place(Placement& placement, TabControl& tabs, int page);

  GroupBox infoGroup{"分组框1", {25, 4, 310, 100}};
  PictureBox avatar{"图片框1", {8, 14, 50, 80}};
  Label userLabel{"标签2", {68, 24, 32, 18}};
  Label nickLabel{"我的信息名称", {106, 24, 141, 18}};
  Label levelCaption{"标签1", {249, 24, 30, 18}};
  Label levelLabel{"我的信息等级", {286, 24, 15, 18}};
  Label moneyCaption{"标签5", {68, 48, 32, 18}};
  Label moneyLabel{"我的信息金币", {105, 48, 54, 18}};
  Label expCaption{"标签4", {161, 49, 32, 18}};
  Label expLabel{"我的信息经验", {197, 48, 90, 18}};
  Label exchangeBoxCaption{"标签6", {68, 72, 48, 18}};
  Label exchangeBoxLabel{"我的信息换卡箱", {116, 72, 34, 18}};
  Label safeBoxCaption{"标签7", {150, 72, 42, 18}};
  // 39 wide, up to the draw button: "20/20" needs more than the 29 that fit the narrower digits of
  // the Windows fonts.
  Label safeBoxLabel{"我的信息保险箱", {199, 72, 39, 18}};
  Button drawButton{"抽卡次数按钮", {239, 69, 64, 24}};
  Timer selfRefreshTimer{"自我刷新时钟"};
  GroupBox cardInfoGroup{"分组框2", {25, 108, 310, 252}};
  EditBox activityLog{"信息提示编辑框", {7, 20, 296, 224}, EditBox::Kind::MultiLine};
  GroupBox adGroup{"分组框3", {25, 367, 310, 100}};
};

}  // namespace tallowby::ui
