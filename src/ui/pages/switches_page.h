// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Page 功能开关 of 高级选择夹1: the per-account switches, the stealing account and the secondary
// accounts, with the buttons that save them.

#include "ui/controls.h"

namespace tallowby::ui {

// Holds the controls of the switches page, each built with its control name and its rectangle as
// x, y, width, height. The constructor adds the captions, and Place assigns the parents. Copying
// is deleted, so the addresses given to Placement keep naming the one page object.
struct SwitchesPage {
  SwitchesPage();
  SwitchesPage(const SwitchesPage&) = delete;
  SwitchesPage& operator=(const SwitchesPage&) = delete;
  void Place(Placement& placement, TabControl& tabs, int page);

  GroupBox switchGroup{"分组框5", {25, 8, 310, 240}};
  CheckBox autoDrawBox{"选择框1", {7, 16, 80, 24}};
  CheckBox autoCollectBox{"选择框2", {8, 46, 80, 24}};
  CheckBox exchangeAccountBox{"选择框8", {103, 48, 80, 24}};
  CheckBox autoStealBox{"选择框3", {8, 76, 80, 24}};
  CheckBox autoRefineBox{"选择框4", {8, 106, 80, 24}};
  CheckBox autoBuyBox{"选择框7", {104, 104, 80, 24}};
  CheckBox stealAccountBox{"选择框5", {8, 136, 80, 24}};
  EditBox stealAccountEdit{"编辑框1", {96, 137, 96, 20}};
  CheckBox randomStealBox{"选择框6", {8, 166, 80, 24}};
  CheckBox dailyRewardBox{"选择框9", {8, 200, 111, 24}};
  // MultiLine makes BindEdit choose a QPlainTextEdit, which takes several lines, where the other
  // kinds get a QLineEdit.
  EditBox secondaryAccountsEdit{"编辑框2", {191, 16, 104, 88}, EditBox::Kind::MultiLine};
  Button clearSwitchesButton{"按钮3", {72, 264, 64, 24}};
  Button saveSwitchesButton{"按钮4", {200, 264, 64, 24}};
  GroupBox switchAdGroup{"分组框8", {25, 296, 310, 168}};
  Label redCaptionNote{"标签8", {79, 32, 176, 24}};
};

}  // namespace tallowby::ui
