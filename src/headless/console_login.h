// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The login window's dialogue on a terminal: the account (given, chosen from the saved ones, or
// typed), the password (filled in for a saved account, else typed with echo off), and the captcha
// code read from the image written to a file. It works the login window's model exactly as a
// person works its view, so the login controller behind it is the window's own.

#include <filesystem>
#include <optional>
#include <string>

namespace tallowby::ui {
class LoginWindow;
}

namespace tallowby::headless {

class Prompter;

struct LoginPrompt {
  std::optional<std::string> account;  // UTF-8; asked for when absent
  bool saveAccount = false;
  // Where the captcha image is written (the extension follows the image's kind).
  std::filesystem::path captchaStem;
};

enum class LoginOutcome { kLoggedIn, kInputEnded };

// "captcha.gif" for a GIF, ".png", ".jpg"; ".img" for anything else.
std::string CaptchaExtension(const std::string& imageBytes);

// Runs the dialogue until the login succeeds (the window closes) or the input ends.
LoginOutcome RunConsoleLogin(ui::LoginWindow& window, Prompter& console, const LoginPrompt& prompt);

}  // namespace tallowby::headless
