// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/login_window.h"

#include "text/encoding.h"

namespace tallowby::ui {

// Gives the controls their captions, then registers them with the window: the group box first and
// without a parent, the rest as its children.
LoginWindow::LoginWindow() : Window("LoginWindow", {50, 50, 315, 187}) {
  using text::Gb;
  SetCaption(Gb("QQTallowby魔法卡片登录    Orvelle制作"));
  accountLabel.SetCaption(Gb("QQ帐号"));
  passwordLabel.SetCaption(Gb("QQ密码"));
  saveAccount.SetCaption(Gb("保存帐号"));
  codeLabel.SetCaption(Gb("验证码"));
  captcha.SetCanvas(true);
  login.SetCaption(Gb("登录"));
  quit.SetCaption(Gb("退出"));
  clear.SetCaption(Gb("清空"));

  Register(frame);
  // A new member needs an entry in this list too, since nothing else in the class registers it.
  for (Control* c : std::initializer_list<Control*>{&accountLabel, &account, &passwordLabel, &password, &saveAccount,
                                                    &codeLabel, &code, &captcha, &login, &quit, &clear}) {
    Register(*c, &frame);
  }
}

}  // namespace tallowby::ui
