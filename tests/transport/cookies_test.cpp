// SPDX-License-Identifier: GPL-3.0-or-later
// The process-wide cookie store as the web window's browser gets it: the stored lines read back
// as cookies, and the choice of those a request to one host would carry.

#include "transport/cookies.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <string>

#include "support/local_http_server.h"
#include "transport/http_client.h"

namespace tallowby::transport {
namespace {

// Checks cookie handling in three steps: parsing a stored line, matching a cookie's domain to a
// host, and reading back what a real HTTP answer left in the store. The first two are pure table
// tests. The last shares process-wide state, so it clears the store before and after its work.
TEST(CookieLine, ReadsTheNetscapeLayoutAndRefusesWhatIsNoCookie) {
  struct Case {
    const char* line;
    std::optional<StoredCookie> cookie;
  };
  // A line needs seven tab-separated fields with a non-empty domain and name. The value may be
  // empty, but its tab must be there: "empty" followed by a tab parses, while the line ending at
  // "name" is refused. The #HttpOnly_ prefix becomes a flag instead of making the line a comment,
  // and the leading dot of .qq.com is dropped.
  const Case kCases[] = {
      {"127.0.0.1\tFALSE\t/\tFALSE\t0\tuin\to0000010001",
       StoredCookie{"127.0.0.1", false, "/", false, false, 0, "uin", "o0000010001"}},
      {"#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tskey\t@abc",
       StoredCookie{"127.0.0.1", false, "/", false, true, 0, "skey", "@abc"}},
      {".qq.com\tTRUE\t/cgi-bin\tTRUE\t1999999999\tpt\tx=y",
       StoredCookie{"qq.com", true, "/cgi-bin", true, false, 1999999999, "pt", "x=y"}},
      {"host\tFALSE\t/\tFALSE\t0\tempty\t", StoredCookie{"host", false, "/", false, false, 0, "empty", ""}},
      {"# Netscape HTTP Cookie File", std::nullopt},
      {"host\tFALSE\t/\tFALSE\t0\tname", std::nullopt},
      {"host\tFALSE\t/\tFALSE\t0\t\tvalue", std::nullopt},
      {"\tFALSE\t/\tFALSE\t0\tname\tvalue", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : kCases) {
    const auto cookie = ParseCookieLine(c.line);
    ASSERT_EQ(cookie.has_value(), c.cookie.has_value()) << c.line;
    // Both sides are empty here, as the assertion above has shown, so there is nothing to
    // dereference.
    if (!cookie) continue;
    EXPECT_EQ(cookie->domain, c.cookie->domain) << c.line;
    EXPECT_EQ(cookie->includeSubdomains, c.cookie->includeSubdomains) << c.line;
    EXPECT_EQ(cookie->path, c.cookie->path) << c.line;
    EXPECT_EQ(cookie->secure, c.cookie->secure) << c.line;
    EXPECT_EQ(cookie->httpOnly, c.cookie->httpOnly) << c.line;
    EXPECT_EQ(cookie->expires, c.cookie->expires) << c.line;
    EXPECT_EQ(cookie->name, c.cookie->name) << c.line;
    EXPECT_EQ(cookie->value, c.cookie->value) << c.line;
  }
}

TEST(CookieDomain, AHostGetsItsOwnCookiesAndThoseOfDomainsAboveItThatIncludeSubdomains) {
  struct Case {
    const char* domain;
    bool includeSubdomains;
    const char* host;
    bool matches;
  };
  constexpr Case kCases[] = {
      {"127.0.0.1", false, "127.0.0.1", true},
      {"127.0.0.1", false, "127.0.0.2", false},
      {"game.qq.com", false, "GAME.qq.com", true},
      {"qq.com", false, "imgcache.qq.com", false},
      {"qq.com", true, "imgcache.qq.com", true},
      {"qq.com", true, "qq.com", true},
      {"qq.com", true, "notqq.com", false},
      {"qq.com", true, "qq.com.evil.example", false},
  };
  for (const Case& c : kCases) {
    StoredCookie cookie;
    cookie.domain = c.domain;
    cookie.includeSubdomains = c.includeSubdomains;
    cookie.name = "n";
    EXPECT_EQ(CookieDomainMatches(cookie, c.host), c.matches) << c.domain << " " << c.host;
  }
}

TEST(CookieStore, HandsOverTheCookiesALoginAnswerSetForItsHost) {
  // Cookies left by an earlier test in the same process would upset the count of two below.
  ClearCookies();
  testing::LocalHttpServer login([](httplib::Server& s) {
    s.Post("/login", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "uin=o0000010001; Path=/");
      // set_header adds a second Set-Cookie header and does not replace the first, so both cookies
      // reach the client.
      res.set_header("Set-Cookie", "skey=@AbC123; Path=/; HttpOnly");
      res.set_content("ok", "text/plain");
    });
  });
  ASSERT_EQ(Request(login.Url("/login"), "POST", "", "u=10001"), "ok");

  std::vector<StoredCookie> cookies = CookiesFor("127.0.0.1");
  // Sorting by name frees the checks from the store's order and puts skey at index 0 and uin at 1.
  std::sort(cookies.begin(), cookies.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  // Must be an ASSERT, since the lines after it index both elements.
  ASSERT_EQ(cookies.size(), 2U);
  EXPECT_EQ(cookies[0].name, "skey");
  EXPECT_EQ(cookies[0].value, "@AbC123");
  EXPECT_TRUE(cookies[0].httpOnly);
  EXPECT_EQ(cookies[1].name, "uin");
  EXPECT_EQ(cookies[1].value, "o0000010001");
  EXPECT_FALSE(cookies[1].httpOnly);
  EXPECT_TRUE(CookiesFor("example.com").empty());

  // Also leaves the shared store empty for whichever test runs next.
  ClearCookies();
  EXPECT_TRUE(CookiesFor("127.0.0.1").empty());
}

}  // namespace
}  // namespace tallowby::transport
