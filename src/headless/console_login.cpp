// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/console_login.h"

#include <fstream>

#include "headless/prompter.h"
#include "text/encoding.h"
#include "text/text.h"
#include "ui/login_window.h"

namespace tallowby::headless {
namespace {

// Writes the captcha beside the data and says where; false (said too) when it cannot be written.
bool WriteCaptcha(const std::string& image, const std::filesystem::path& stem, Prompter& console) {
  if (image.empty()) {
    console.Print("验证码图片没有取到（网络或服务出错）。");
    return false;
  }
  std::filesystem::path file = stem;
  file += CaptchaExtension(image);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) {
    console.Print("验证码图片不能写入 " + file.string());
    return false;
  }
  console.Print("验证码图片: " + file.string());
  return true;
}

// The account: given on the command line, chosen from the saved ones by number, or typed.
std::optional<std::string> AskAccount(ui::LoginWindow& window, Prompter& console, const LoginPrompt& prompt) {
  if (prompt.account) return text::Utf8ToGb18030(*prompt.account);
  const int saved = window.account.Count();
  if (saved > 0) {
    console.Print("保存的帐号:");
    for (int i = 0; i < saved; ++i) {
      console.Print("  " + std::to_string(i + 1) + ") " + text::Gb18030ToUtf8(window.account.ItemText(i)));
    }
  }
  for (;;) {
    const auto answer = console.Ask(saved > 0 ? "QQ帐号（或保存帐号的序号）: " : "QQ帐号: ");
    if (!answer) return std::nullopt;
    const std::string typed = text::Trim(*answer);
    if (typed.empty()) continue;
    if (saved > 0 && typed.size() <= 3) {
      const long long index = text::ToInt64(typed);
      if (index >= 1 && index <= saved) return window.account.ItemText(static_cast<int>(index - 1));
    }
    return text::Utf8ToGb18030(typed);
  }
}

// Puts the account into the window as the view would: a saved one is chosen from the list (which
// fills its password in), any other is typed into the edit part.
void EnterAccount(ui::LoginWindow& window, const std::string& account) {
  for (int i = 0; i < window.account.Count(); ++i) {
    if (window.account.ItemText(i) == account) {
      window.account.ChooseItem(i);
      return;
    }
  }
  window.account.SetText(account);
}

}  // namespace

std::string CaptchaExtension(const std::string& imageBytes) {
  if (imageBytes.starts_with("GIF8")) return ".gif";
  if (imageBytes.starts_with("\x89PNG")) return ".png";
  if (imageBytes.starts_with("\xFF\xD8\xFF")) return ".jpg";
  return ".img";
}

LoginOutcome RunConsoleLogin(ui::LoginWindow& window, Prompter& console, const LoginPrompt& prompt) {
  const auto account = AskAccount(window, console, prompt);
  if (!account) return LoginOutcome::kInputEnded;
  window.saveAccount.SetChecked(prompt.saveAccount);
  while (!window.Closed()) {
    window.password.SetText("");
    window.code.SetText("");
    EnterAccount(window, *account);
    if (window.password.Text().empty()) {
      const auto password = console.Ask("密码: ", true);
      if (!password) return LoginOutcome::kInputEnded;
      window.password.SetText(text::Utf8ToGb18030(*password));
    }
    // No usable captcha: ask for a new one, as a click on the picture does.
    while (!WriteCaptcha(window.captcha.Picture(), prompt.captchaStem, console)) {
      if (!console.Ask("按回车重新获取验证码: ")) return LoginOutcome::kInputEnded;
      window.captcha.PressLeftButton();
    }
    const auto code = console.Ask("验证码: ");
    if (!code) return LoginOutcome::kInputEnded;
    const std::string typed = text::Utf8ToGb18030(text::Trim(*code));
    if (typed.empty()) {
      // An empty line asks for another picture.
      window.captcha.PressLeftButton();
      continue;
    }
    // Four characters log in by themselves, as in the window; anything else needs 登录.
    window.code.SetText(typed);
    if (!window.Closed() && typed.size() != 4) window.login.Click();
  }
  return LoginOutcome::kLoggedIn;
}

}  // namespace tallowby::headless
