// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The login window's controls: account, password, captcha, and the buttons.

#include "ui/controls.h"

namespace tallowby::ui {

class LoginWindow : public Window {
 public:
  LoginWindow();

  GroupBox frame{"分组框2", {7, 6, 297, 144}};
  Label accountLabel{"标签QQ账号", {9, 17, 40, 20}};
  ComboBox account{"组合框QQ账号", {53, 18, 140, 20}};  // editable, the saved accounts in its list
  Label passwordLabel{"标签QQ密码", {9, 49, 40, 20}};
  EditBox password{"编辑框QQ密码", {53, 48, 140, 20}, EditBox::Kind::Password};
  CheckBox saveAccount{"保存帐号框", {201, 47, 80, 24}};
  Label codeLabel{"标签QQ验证码", {9, 78, 40, 20}};
  EditBox code{"编辑框验证码", {53, 78, 76, 20}};
  PictureBox captcha{"画板验证码", {169, 78, 112, 48}};  // canvas: a left click fetches a new captcha
  Button login{"按钮1", {13, 104, 60, 24}};
  Button quit{"按钮2", {88, 104, 60, 24}};
  Button clear{"登陆按钮", {205, 16, 60, 24}};  // no operation
};

}  // namespace tallowby::ui
