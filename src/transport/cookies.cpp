// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/cookies.h"

#include "text/text.h"
#include "transport/http_client.h"

namespace tallowby::transport {

namespace {

// Turns the store's text lines into cookie records and picks those whose domain fits a host.
// CookiesFor reads the lines, passes each through ParseCookieLine and keeps what
// CookieDomainMatches accepts; nothing is cached, so each call sees the store as it is then.
constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";
constexpr std::size_t kFields = 7;

}  // namespace

std::optional<StoredCookie> ParseCookieLine(std::string_view line) {
  StoredCookie cookie;
  std::string_view domain = line.substr(0, line.find('\t'));
  // Tested before the plain "#", which would otherwise discard HttpOnly cookies as comment lines.
  if (domain.starts_with(kHttpOnlyPrefix)) {
    cookie.httpOnly = true;
    line.remove_prefix(kHttpOnlyPrefix.size());
  } else if (domain.starts_with('#')) {
    return std::nullopt;
  }
  const std::vector<std::string> fields = text::Split(line, "\t");
  // An empty value still counts, since Split keeps the piece after the last tab; a blank line
  // gives no pieces and is refused.
  if (fields.size() != kFields) return std::nullopt;
  cookie.domain = fields[0];
  // The stored domain has no dot, because CookieDomainMatches adds its own.
  if (cookie.domain.starts_with('.')) cookie.domain.erase(0, 1);
  if (cookie.domain.empty() || fields[5].empty()) return std::nullopt;
  cookie.includeSubdomains = fields[1] == "TRUE";
  cookie.path = fields[2].empty() ? "/" : fields[2];
  cookie.secure = fields[3] == "TRUE";
  cookie.expires = text::ToInt64(fields[4]);
  cookie.name = fields[5];
  cookie.value = fields[6];
  return cookie;
}

bool CookieDomainMatches(const StoredCookie& cookie, std::string_view host) {
  const std::string domain = text::ToLowerAscii(cookie.domain);
  const std::string name = text::ToLowerAscii(host);
  if (name == domain) return true;
  // The added dot keeps the match on a label boundary: "a.example.com" fits "example.com", but
  // "badexample.com" does not.
  return cookie.includeSubdomains && name.size() > domain.size() && name.ends_with("." + domain);
}

std::vector<StoredCookie> CookiesFor(std::string_view host) {
  std::vector<StoredCookie> cookies;
  for (const std::string& line : CookieStoreLines()) {
    if (auto cookie = ParseCookieLine(line); cookie && CookieDomainMatches(*cookie, host)) {
      cookies.push_back(std::move(*cookie));
    }
  }
  return cookies;
}

}  // namespace tallowby::transport
