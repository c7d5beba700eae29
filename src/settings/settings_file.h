// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The per-account settings file: config.ini in the account's folder, one section named by the
// account's QQ number text. Consumers read their key from the file at the moment of use; the
// controls of the main window only edit it. The file is parsed again only when it changed on disk
// (see IniFile), so a read per timer tick costs one stat.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/ini_file.h"

namespace tallowby::settings {

inline constexpr std::string_view kSettingsFileName = "config.ini";

// Key names, GBK bytes.
namespace keys {
inline constexpr std::string_view kAutoCollect = "\xD7\xD4\xB6\xAF\xC8\xA1\xBF\xA8";              // 自动取卡
inline constexpr std::string_view kAutoSteal = "\xD7\xD4\xB6\xAF\xCD\xB5\xC2\xAF";                // 自动偷炉
inline constexpr std::string_view kAutoRefine = "\xD7\xD4\xB6\xAF\xC1\xB6\xBF\xA8";               // 自动炼卡
inline constexpr std::string_view kAutoBuy = "\xD7\xD4\xB6\xAF\xB9\xBA\xBF\xA8";                  // 自动购卡
inline constexpr std::string_view kAutoDraw = "\xD7\xD4\xB6\xAF\xB3\xE9\xBF\xA8";                 // 自动抽卡
inline constexpr std::string_view kUseStealFriend = "\xD6\xB8\xB6\xA8\xCD\xB5\xC2\xAF\xBA\xC5";   // 指定偷炉号
inline constexpr std::string_view kStealFriend =                                                  // 指定偷炉炼账号
    "\xD6\xB8\xB6\xA8\xCD\xB5\xC2\xAF\xC1\xB6\xD5\xCB\xBA\xC5";
inline constexpr std::string_view kUseExchangeAccount = "\xD6\xB8\xB6\xA8\xBB\xBB\xBF\xA8\xBA\xC5";  // 指定换卡号
inline constexpr std::string_view kSecondaryAccounts = "\xD6\xB8\xB6\xA8\xD0\xA1\xBA\xC5";            // 指定小号
inline constexpr std::string_view kRefineOrder = "\xD7\xD4\xC2\xAF\xC1\xB6\xBF\xA8\xCB\xB3\xD0\xF2";  // 自炉炼卡顺序
inline constexpr std::string_view kStealOrder = "\xCD\xB5\xC2\xAF\xC1\xB6\xBF\xA8\xCB\xB3\xD0\xF2";   // 偷炉炼卡顺序
}  // namespace keys

class SettingsFile {
 public:
  // `accountFolder` is the account's folder (see app/account_paths.h); `qq` the QQ number text as
  // the login used it, GBK bytes.
  SettingsFile(const std::filesystem::path& accountFolder, std::string qq);

  const std::filesystem::path& Path() const { return file_.Path(); }
  const std::string& Section() const { return qq_; }
  bool Exists() const { return file_.Exists(); }

  // Missing file, section or key: the empty text.
  std::string Read(std::string_view key) const;
  // False when the value did not reach the disk (the file then keeps its old content).
  [[nodiscard]] bool Write(std::string_view key, std::string_view value) const;
  // A switch is on only when its value converts to the integer 1 ("1", "01", " 1"), so an
  // empty or missing value is off.
  bool IsOn(std::string_view key) const;

  // The five defaults of a new account, in one atomic write: 自动取卡 = "0", 自动偷炉 = "0", then
  // the empty text for 偷炉炼卡顺序, 指定偷炉号 and 指定偷炉炼账号.
  [[nodiscard]] bool WriteDefaultSettings() const;

  // Told once per version of config.ini that is refused for being larger than IniFile::kMaxBytes.
  void OnTooLarge(IniFile::TooLargeHandler handler) const { file_.OnTooLarge(std::move(handler)); }

 private:
  IniFile file_;
  std::string qq_;
};

// Card orders (自炉炼卡顺序, 偷炉炼卡顺序): decimal card ids, each followed by "|", e.g. "101|205|".
// The head is the text before the first "|" read as an integer (0 when it is not a number); an
// order without "|" has no head.
std::optional<int> OrderHead(std::string_view order);
// The text after the first "|"; an order without "|" has no head to drop and comes back unchanged.
std::string DropOrderHead(std::string_view order);

}  // namespace tallowby::settings
