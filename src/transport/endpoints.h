// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The game service's index: endpoint names under /cgi-bin/ of the card-game host, and the fixed
// paths of the other hosts.

namespace tallowby::transport::endpoint {

// Holds the fixed request texts for the service, in two forms. The card names are bare and
// RawGameRequest puts kCgiPrefix before them, while the constants after that prefix are whole
// paths with their own leading slash, as HostUrl adds nothing between host and path.
inline constexpr char kUserInfoGet[] = "card_user_infoget";
inline constexpr char kStoveShow[] = "card_stove_refinedcard_show";
inline constexpr char kStoveRefine[] = "card_stove_refine";
inline constexpr char kStoveSteal[] = "card_stove_steal";
inline constexpr char kStoveGet[] = "card_stove_refinedcard_get";
inline constexpr char kStovePin[] = "card_stove_pin";
inline constexpr char kStoveStealCardGet[] = "card_stove_stealcard_get";
// Carries its own query and ends at an open "timestamp=", so the value has to be appended directly
// to it.
inline constexpr char kMarketRead[] = "card_market_npc_exchange_read?type=0&step=1&timestamp=";
inline constexpr char kMarketExchange[] = "card_market_npc_exchange";
inline constexpr char kMarketBuy[] = "card_market_npc_buy";
inline constexpr char kMarketSell[] = "card_market_npc_sell";
inline constexpr char kStorageExchange[] = "card_user_storage_exchange";
inline constexpr char kRandomGet[] = "card_user_random_get";

// Needs both slashes, since the name follows directly: "/cgi-bin/card_stove_pin".
inline constexpr char kCgiPrefix[] = "/cgi-bin/";
inline constexpr char kCaptchaPath[] = "/getimage";
inline constexpr char kLoginPath[] = "/login";
inline constexpr char kCatalogPath[] = "/card/mk/card_info.js";
inline constexpr char kMallPath[] = "/card/index.html?g_secFrame=2&mallno=210020000&mallid=0&mallsn=1900";
inline constexpr char kVersionPath[] = "/up.php";

}  // namespace tallowby::transport::endpoint
