// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's pages over HTTP: what is served before a login and what is not, the types, tags and
// headers a browser goes by, the page's own addresses, and the catalogue the pages choose from.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <regex>
#include <string>

#include "gamedata/card_catalogue.h"
#include "panel/fake_accounts.h"
#include "panel/panel_server.h"
#include "panel/web_assets.h"
#include "panel/web_password.h"
#include "support/json_value.h"
#include "text/encoding.h"
#include "transport/form_encode.h"

namespace tallowby::panel {
namespace {

using namespace std::chrono_literals;
using tallowby::testing::JsonValue;
using tallowby::testing::ParseJson;
using testing::FakeAccounts;
using testing::MakeSnapshot;

// Runs the panel on a loopback port and checks its pages, its catalogue and its session answer as
// a browser would meet them, before and after a login. A test calls Start first, then LogIn where
// it needs a session; LogIn leaves the cookie in the fixture and Get sends it from then on. The
// test of the page files is apart from this: it reads the built-in assets directly and starts no
// server.
constexpr char kPassword[] = "open sesame";

class PanelPages : public ::testing::Test {
 protected:
  // One theme, 7, with four cards, the last made from the other three. The Chinese names go in
  // through text::Gb and are expected back as plain literals in the JSON, so their conversion is
  // tested along the way. The card named as a tag is there for the escaping check.
  PanelPages() {
    accounts_.Add("10001", RunState::kLoggedIn, MakeSnapshot("10001", 1));
    catalogue_.SetTheme(7, {text::Gb("龙之谷"), "0"});
    catalogue_.SetCard(101, {text::Gb("火龙"), "7", "10"});
    catalogue_.SetCard(102, {text::Gb("冰龙"), "7", "10"});
    catalogue_.SetCard(103, {"<b>", "7", "40"});
    catalogue_.SetCard(104, {text::Gb("龙王"), "7", "40"});
    catalogue_.SetRecipe(104, {"101,102,103", "3600"});
  }

  // The options hold a pointer to the catalogue, not a copy. The client is made last because the
  // port is known only once the server has started.
  void Start(bool withPassword = true) {
    PanelOptions options;
    options.listen = {"127.0.0.1", 0};
    if (withPassword) options.passwordHash = HashWebPassword(kPassword, 1000);
    options.catalogue = &catalogue_;
    options.eventPoll = 20ms;
    server_ = std::make_unique<PanelServer>(accounts_, options);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
    client_->set_read_timeout(10s);
  }

  // Until LogIn has filled the cookie, requests go out without one, which is how the tests ask as
  // a stranger.
  httplib::Result Get(const std::string& path, httplib::Headers headers = {}) {
    if (!cookie_.empty()) headers.emplace("Cookie", cookie_);
    return client_->Get(path.c_str(), headers);
  }

  // Needs a server started with the password. The password has a space, so it is form-encoded
  // before it goes into the body.
  void LogIn() {
    const auto res = client_->Post("/api/login", "password=" + transport::FormEncode(kPassword),
                                   "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const std::string set = res->get_header_value("Set-Cookie");
    // Keeps only the name and value: "a=b; Path=/" becomes "a=b". Without a semicolon find gives
    // npos and the whole header is kept.
    cookie_ = set.substr(0, set.find(';'));
  }

  // The server is declared after the accounts and the catalogue it refers to, so it is destroyed
  // before them.
  FakeAccounts accounts_;
  gamedata::CardCatalogue catalogue_;
  std::unique_ptr<PanelServer> server_;
  std::unique_ptr<httplib::Client> client_;
  std::string cookie_;
};

TEST_F(PanelPages, PagesLoadBeforeALoginWithTheirTypesAndTheGuardsHeaders) {
  Start();
  const struct {
    std::string path;
    std::string type;
    std::string starts;
  } cases[] = {
      {"/", "text/html; charset=utf-8", "<!doctype html>"},
      {"/accounts/10001", "text/html; charset=utf-8", "<!doctype html>"},
      // A notice's link: the captcha page of its account.
      {"/accounts/10001/captcha", "text/html; charset=utf-8", "<!doctype html>"},
      {"/app.js", "text/javascript; charset=utf-8", "// SPDX"},
      {"/app.css", "text/css; charset=utf-8", "/* SPDX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto res = Get(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
    // Searching backwards from position 0 can match only at the very start, so 0 means the body
    // begins with the expected text.
    EXPECT_EQ(res->body.rfind(c.starts, 0), 0u) << res->body.substr(0, 80);
    EXPECT_EQ(res->get_header_value("X-Frame-Options"), "DENY");
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
    const std::string policy = res->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("default-src 'self'"), std::string::npos) << policy;
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
    // Rules out both 'unsafe-inline' and 'unsafe-eval' anywhere in the policy.
    EXPECT_EQ(policy.find("unsafe"), std::string::npos) << policy;
    EXPECT_FALSE(res->get_header_value("ETag").empty());
    // With no-cache a browser may keep the file but must ask again before using it, which is what
    // the ETag is for.
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-cache");
  }
  // What the pages show still needs the login.
  const auto api = Get("/api/accounts");
  ASSERT_TRUE(api);
  EXPECT_EQ(api->status, 401);
}

TEST_F(PanelPages, AReloadWithTheSameTagGetsNoBodyAndAChangedFileANewTag) {
  Start();
  const auto first = Get("/app.js");
  ASSERT_TRUE(first);
  const std::string tag = first->get_header_value("ETag");
  // The quotes belong to the tag and must go back unchanged in If-None-Match. A weak tag would
  // begin with W/ instead.
  ASSERT_EQ(tag.front(), '"');
  const auto again = Get("/app.js", {{"If-None-Match", tag}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
  EXPECT_TRUE(again->body.empty());
  const auto stale = Get("/app.js", {{"If-None-Match", "\"an older build\""}});
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 200);
  EXPECT_EQ(stale->body, first->body);
  // Every file has a tag of its own.
  EXPECT_NE(Get("/app.css")->get_header_value("ETag"), tag);
}

TEST_F(PanelPages, OtherAddressesAreNoPageAndAForeignHostGetsNone) {
  Start();
  // Near misses of real addresses: a longer or shorter extension, an account that is no number,
  // extra segments, and an id of 21 digits, more than 64 bits can hold.
  for (const char* path : {"/app.jsx", "/missing.js", "/index.htm", "/accounts/abc", "/accounts/10001/log",
                           "/accounts/10001/captcha/x", "/accounts/123456789012345678901", "/web/app.js"}) {
    SCOPED_TRACE(path);
    const auto res = Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(res->body.find("<!doctype"), std::string::npos);
  }
  // The same address answers 200 under the panel's own host, so the 403 comes from the Host header
  // alone.
  const auto foreign = Get("/", {{"Host", "evil.example:80"}});
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  EXPECT_EQ(foreign->body.find("<!doctype"), std::string::npos);
  // A POST to a page is no way around the token.
  const auto post = client_->Post("/", "x=1", "application/x-www-form-urlencoded");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 401);
}

// The policy forbids inline script, inline handlers and outside sources: a page that used any
// would not work at all in a browser that keeps to it.
TEST(PanelPageFiles, HoldNoInlineScriptNoHandlersAndNoOutsideSource) {
  const WebAsset* index = FindWebAsset("/index.html");
  ASSERT_NE(index, nullptr);
  const std::string html(index->bytes);
  const std::regex script(R"(<script\b([^>]*)>)", std::regex::icase);
  int scripts = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), script); it != std::sregex_iterator(); ++it) {
    ++scripts;
    // The captured attributes must name a script by a path from the root, as in src="/app.js". An
    // inline script tag has no such attribute and fails here.
    EXPECT_TRUE(std::regex_search((*it)[1].str(), std::regex(R"(\bsrc="/[a-z]+\.js")"))) << it->str();
  }
  // Without this count a page with no script tag would pass, as the loop would check nothing.
  EXPECT_EQ(scripts, 1);
  for (const WebAsset& asset : WebAssets()) {
    SCOPED_TRACE(std::string(asset.path));
    const std::string text(asset.bytes);
    // Matches a space, a word beginning with "on", an equals sign and a quote, as in
    // onclick="go()". The quote is required, so a script's "const once = f()" is not taken for a
    // handler.
    EXPECT_FALSE(std::regex_search(text, std::regex(R"(\son[a-z]+\s*=\s*["'])", std::regex::icase)));
    EXPECT_EQ(text.find("style=\""), std::string::npos);
    EXPECT_EQ(text.find("http://"), std::string::npos);
    EXPECT_EQ(text.find("https://"), std::string::npos);
    EXPECT_EQ(text.find("eval("), std::string::npos);
    EXPECT_EQ(text.find("innerHTML"), std::string::npos) << "texts go in as textContent";
  }
}

TEST_F(PanelPages, TheCatalogueNamesThemesAndCardsWithTheirRecipesAfterALogin) {
  Start();
  const auto before = Get("/api/catalogue");
  ASSERT_TRUE(before);
  EXPECT_EQ(before->status, 401);
  LogIn();
  const auto res = Get("/api/catalogue");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  // Checked on the raw body, because parsing undoes the escape: the same name is expected back as
  // "<b>" further down.
  EXPECT_EQ(res->body.find('<'), std::string::npos) << "a name with markup is escaped: " << res->body;
  const auto json = ParseJson(res->body);
  ASSERT_TRUE(json) << res->body;
  const JsonValue& themes = (*json)["themes"];
  ASSERT_EQ(themes.Size(), 1u);
  EXPECT_EQ(themes[0]["id"].Int(), 7);
  EXPECT_EQ(themes[0]["name"].String(), "龙之谷");
  const JsonValue& cards = (*json)["cards"];
  ASSERT_EQ(cards.Size(), 4u);
  // The cards come in order of id, so index 0 is card 101, index 2 is 103 and index 3 is 104.
  EXPECT_EQ(cards[0]["name"].String(), "火龙");
  EXPECT_EQ(cards[0]["price"].Int(), 10);
  EXPECT_EQ(cards[0]["recipe"].Size(), 0u);
  EXPECT_EQ(cards[2]["name"].String(), "<b>");
  const JsonValue& king = cards[3];
  EXPECT_EQ(king["id"].Int(), 104);
  EXPECT_EQ(king["theme"].Int(), 7);
  // The catalogue was given the recipe as the text "101,102,103"; the answer has it as three
  // numbers, in the same order.
  ASSERT_EQ(king["recipe"].Size(), 3u);
  EXPECT_EQ(king["recipe"][0].Int(), 101);
  EXPECT_EQ(king["recipe"][2].Int(), 103);
  EXPECT_EQ(king["seconds"].Int(), 3600);
}

TEST_F(PanelPages, TheSessionSaysWhetherAPasswordIsAsked) {
  Start();
  EXPECT_EQ(Get("/api/session")->status, 401);
  LogIn();
  EXPECT_EQ(Get("/api/session")->body, "{\"password\":true}");
  // The first server is gone before the second starts, and the cookie is cleared so that the 200
  // below owes nothing to the earlier login.
  server_.reset();
  cookie_.clear();
  Start(false);
  const auto open = Get("/api/session");
  ASSERT_TRUE(open);
  EXPECT_EQ(open->status, 200);
  EXPECT_EQ(open->body, "{\"password\":false}");
}

}  // namespace
}  // namespace tallowby::panel
