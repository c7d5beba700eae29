// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The game's mall page (/card/index.html) as the web window shows it: the account of the session
// with its coins, both card boxes and the NPC market, with buttons that act through the service's
// own game endpoints. Without a valid session it asks the user to log in.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue.h"
#include "server/store.h"

namespace tallowby::server {

// The page's title, the same whether or not a session is known.
inline constexpr char kMallPageTitle[] = "魔法卡片商城";

// The page's script and style, served as files of their own.
inline constexpr char kMallScriptPath[] = "/card/mall.js";
inline constexpr char kMallStylePath[] = "/card/mall.css";
// The page's Content-Security-Policy: its own script, style and requests only, in no frame, and
// its forms post to the service alone.
inline constexpr char kMallPagePolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; form-action 'self'; "
    "frame-ancestors 'none'; base-uri 'none'";

// What the page shows of one account, read under the service's lock.
struct MallView {
  Account account;
  std::map<int, int> exchangeBox;  // slot -> card id
  std::map<int, int> safeBox;
  std::vector<int> market;  // the card ids on offer now
  std::int64_t marketSecondsLeft = 0;
};

// The text with &, <, >, " and ' written as character references, for element text and quoted
// attribute values alike.
std::string HtmlEscape(std::string_view utf8);

// The whole page, UTF-8. No view: the page that asks for a login.
std::string MallPage(const std::optional<MallView>& view, const Catalogue& catalogue);

// The contents of kMallScriptPath and kMallStylePath, UTF-8.
std::string MallScript();
std::string MallStyle();

}  // namespace tallowby::server
