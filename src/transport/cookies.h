// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cookies of the current store (http_client.h) as another HTTP stack of this process needs them: the web
// window's browser engine gets the cookies a request to the static host would carry, so the game's
// pages there open as the logged-in account.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallowby::transport {

struct StoredCookie {
  std::string domain;  // without a leading dot
  bool includeSubdomains = false;
  std::string path;
  bool secure = false;
  bool httpOnly = false;
  std::int64_t expires = 0;  // Unix seconds; 0 for a cookie that ends with the session
  std::string name;
  std::string value;
};

// One line of the Netscape cookie-file layout (seven fields separated by tabs; a domain led by
// "#HttpOnly_" marks an HttpOnly cookie). Nothing for a line that is not a cookie.
std::optional<StoredCookie> ParseCookieLine(std::string_view line);

// Whether a request to `host` (a name or address, no port; letter case ignored) carries the
// cookie: the host is the cookie's domain, or a name under it when the cookie includes
// subdomains.
bool CookieDomainMatches(const StoredCookie& cookie, std::string_view host);

// The cookies of the current store that a request to `host` would carry.
std::vector<StoredCookie> CookiesFor(std::string_view host);

}  // namespace tallowby::transport
