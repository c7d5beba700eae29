// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/panel_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gamedata/notices.h"
#include "panel/fake_accounts.h"
#include "panel/raw_connection.h"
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

// The space has to survive form encoding, so a successful login also shows that the panel decodes
// the form body before it checks the password.
constexpr char kPassword[] = "open sesame";

// A clock the test moves by hand.
struct FakeClock {
  // Atomic because the test thread moves it while the server's own threads read it through the
  // function below.
  std::atomic<std::int64_t> seconds{0};
  // The function returned holds a pointer to this object, so the clock must outlive a server that
  // was given it. With seconds at 0 it reads as the epoch of steady_clock.
  PanelClock Function() {
    return [this] { return std::chrono::steady_clock::time_point(std::chrono::seconds(seconds.load())); };
  }
  // Time stands still between calls, so waits of minutes can be tested to the second without
  // sleeping.
  void Advance(std::chrono::seconds by) { seconds += by.count(); }
};

using transport::FormEncode;

// A browser's view of the panel: its cookie and token, and a Host it may lie about.
class Browser {
 public:
  // The default Host carries the port, as a browser sends it for a port other than 80. The read
  // timeout turns a request that hangs into an empty result, not a test that never ends.
  explicit Browser(int port) : port_(port), client_("127.0.0.1", port) {
    client_.set_read_timeout(10s);
    host_ = "127.0.0.1:" + std::to_string(port);
  }

  // Headers in `extra` win over the defaults, which is how a test sends a false Host for a single
  // request.
  httplib::Result Get(const std::string& path, httplib::Headers extra = {}) {
    return Keep(client_.Get(path.c_str(), Headers(std::move(extra))));
  }
  // The token is added only when the caller allows it, a login has supplied one and `extra` does
  // not name the header. An explicit empty X-CSRF-Token therefore goes out empty; httplib's
  // headers are a multimap, and adding to it blindly would send the header twice.
  httplib::Result Post(const std::string& path, const std::string& form, httplib::Headers extra = {},
                       bool withToken = true) {
    httplib::Headers headers = Headers(std::move(extra));
    if (withToken && !csrf.empty() && headers.count("X-CSRF-Token") == 0) headers.emplace("X-CSRF-Token", csrf);
    return Keep(client_.Post(path.c_str(), headers, form, "application/x-www-form-urlencoded"));
  }
  // Logs in; the answer's status.
  int Login(const std::string& password) {
    // Sent without a token, since the token comes from the answer to this very request. Post has
    // already stored the cookie by the time it returns.
    const auto res = Post("/api/login", "password=" + FormEncode(password), {}, false);
    // 0 is no HTTP status, so a lost connection cannot pass for an expected answer.
    if (!res) return 0;
    // A refused login leaves the earlier token as it was. A 200 whose body does not parse empties
    // it, and later posts then go out without one.
    if (res->status == 200) {
      const auto json = ParseJson(res->body);
      csrf = json ? (*json)["csrf"].String() : "";
    }
    return res->status;
  }

  std::string csrf;
  // Public so that a test can put back a cookie that the server has already ended.
  std::string cookie;  // "tallowby_sid=…"
  std::string host_;
  // The whole header, attributes included, because `cookie` keeps just the name and value.
  std::string lastSetCookie;

 private:
  httplib::Headers Headers(httplib::Headers extra) const {
    if (extra.count("Host") == 0) extra.emplace("Host", host_);
    // With no cookie the header is left out altogether, which is how a browser that has not logged
    // in looks to the server.
    if (!cookie.empty() && extra.count("Cookie") == 0) extra.emplace("Cookie", cookie);
    return extra;
  }
  // Both Get and Post pass through here, so a cookie set by a logout replaces the old one just as
  // one set by a login does.
  httplib::Result Keep(httplib::Result res) {
    if (res && res->has_header("Set-Cookie")) {
      lastSetCookie = res->get_header_value("Set-Cookie");
      // Cuts at the first semicolon: "tallowby_sid=ab; Path=/" becomes "tallowby_sid=ab". Without
      // a semicolon find gives npos and the whole value is kept.
      cookie = lastSetCookie.substr(0, lastSetCookie.find(';'));
    }
    return res;
  }

  int port_;
  httplib::Client client_;
};

// Runs a real server on loopback over fake accounts and a hand-moved clock. A test calls Start
// first, because LoggedIn and the port come from server_, then sends requests through a Browser
// and looks at the answers, at Logged and at the calls the fake accounts recorded.
class PanelTest : public ::testing::Test {
 protected:
  PanelTest() {
    accounts_.Add("10001", RunState::kLoggedIn,
                  MakeSnapshot("10001", 3,
                               {{5, text::Gb("[12:00:05]第五行")},
                                {6, "[12:00:06]six"},
                                {7, "[12:00:07]\"<script>alert(1)</script>"},
                                {8, "[12:00:08]eight"},
                                {9, "[12:00:09]nine"}}));
    accounts_.Add("10002", RunState::kWaitingForCaptcha, MakeSnapshot("10002", 1));
    // No snapshot at all: the panel has to list this account and answer for its log with nothing
    // but its number and state.
    accounts_.Add("10003", RunState::kStarting, nullptr);
  }

  // Starts the panel on a free loopback port with the password set (or none).
  void Start(bool withPassword = true) {
    // ASSERT needs a function that returns void, and it leaves this function alone: after a failed
    // start the test body still goes on.
    PanelOptions options;
    // Port 0 lets the system pick a free one, so tests can run side by side; server_->Port() tells
    // which it was.
    options.listen = {"127.0.0.1", 0};
    if (withPassword) options.passwordHash = HashWebPassword(kPassword, 1000);
    options.hosts = {"panel.example.org"};
    options.clock = clock_.Function();
    options.log = [this](const std::string& line) {
      // The server logs from its own threads while the test reads the lines, hence the lock here
      // and in Logged.
      const std::lock_guard lock(logMutex_);
      logged_.push_back(line);
    };
    // Short intervals, so that an event, a keep-alive comment or the end of a session shows up
    // well inside the 5 s an EventStream waits.
    options.eventPoll = 20ms;
    options.eventKeepAlive = 200ms;
    server_ = std::make_unique<PanelServer>(accounts_, options);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    ASSERT_GT(server_->Port(), 0);
  }

  // Each call is a new browser with a session of its own. It uses EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  Browser LoggedIn() {
    Browser browser(server_->Port());
    EXPECT_EQ(browser.Login(kPassword), 200);
    return browser;
  }

  // Returns a copy made under the lock, so a test may index into it while the server goes on
  // logging.
  std::vector<std::string> Logged() {
    const std::lock_guard lock(logMutex_);
    return logged_;
  }

  // The clock and the accounts are declared before server_ and so are destroyed after it, as the
  // server uses both until it is gone.
  FakeClock clock_;
  FakeAccounts accounts_;
  std::unique_ptr<PanelServer> server_;
  std::mutex logMutex_;
  std::vector<std::string> logged_;
};

// A missing or malformed answer fails the test here and yields an empty value, so the caller can
// go on to index it without dereferencing nothing.
JsonValue Json(const httplib::Result& res) {
  EXPECT_TRUE(res);
  if (!res) return {};
  std::string error;
  const auto json = ParseJson(res->body, &error);
  EXPECT_TRUE(json) << error << ": " << res->body;
  return json ? *json : JsonValue{};
}

TEST(PanelAddress, ParsesAddressAndPort) {
  const struct {
    std::string text;
    bool ok;
    std::string address;
    int port;
  } cases[] = {
      {"8080", true, "127.0.0.1", 8080},
      {"0.0.0.0:8080", true, "0.0.0.0", 8080},
      {"[::1]:9000", true, "::1", 9000},
      {"localhost:0", true, "localhost", 0},
      {"65536", false, "", 0},
      {"http", false, "", 0},
      {":8080", false, "", 0},
      {"::1:8080", false, "", 0},
      {"[::1]", false, "", 0},
      {"[nope]:80", false, "", 0},
      {"", false, "", 0},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto parsed = ParseWebAddress(c.text, &error);
    // ASSERT, not EXPECT, because `parsed` is dereferenced below when the case expects a value.
    ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(parsed->address, c.address) << c.text;
    EXPECT_EQ(parsed->port, c.port) << c.text;
  }
  for (const char* loopback : {"127.0.0.1", "127.8.9.10", "::1", "localhost", "LocalHost"}) {
    EXPECT_TRUE(IsLoopbackAddress(loopback)) << loopback;
  }
  for (const char* other : {"0.0.0.0", "128.0.0.1", "::", "192.168.1.2", "localhost.example.org", "::ffff:127.0.0.1"}) {
    EXPECT_FALSE(IsLoopbackAddress(other)) << other;
  }
}

// The same options are changed step by step and each server is built from their state at that
// moment. No password is accepted on loopback alone, and the refusal has to tell the user which
// switch or setting to use.
TEST_F(PanelTest, RefusesToStartWithoutPasswordOffLoopback) {
  PanelOptions options;
  options.listen = {"0.0.0.0", 0};
  PanelServer open(accounts_, options);
  std::string error;
  EXPECT_FALSE(open.Start(&error));
  EXPECT_NE(error.find("--set-web-password"), std::string::npos) << error;

  // A password that is set but not a readable hash must stop the start, and with another message
  // than a missing one.
  options.passwordHash = "not a hash";
  PanelServer broken(accounts_, options);
  EXPECT_FALSE(broken.Start(&error));
  EXPECT_NE(error.find("[web] password="), std::string::npos) << error;

  options.passwordHash = HashWebPassword(kPassword, 1000);
  PanelServer guarded(accounts_, options);
  EXPECT_TRUE(guarded.Start(&error)) << error;

  options.passwordHash.clear();
  options.listen = {"127.0.0.1", 0};
  PanelServer local(accounts_, options);
  EXPECT_TRUE(local.Start(&error)) << error;
}

// Five wrong guesses are free of delay, the fifth starts a wait of 60 s, and the next wrong one
// after it doubles that to 120 s. The wait hangs on the fake clock, so the exact seconds can be
// checked.
TEST_F(PanelTest, WrongPasswordsMakeTheAddressWaitLongerEachTime) {
  Start();
  Browser browser(server_->Port());
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(browser.Login("guess " + std::to_string(i)), 401) << i;
  ASSERT_EQ(Logged().size(), 5u);
  EXPECT_NE(Logged()[0].find("127.0.0.1"), std::string::npos) << Logged()[0];
  // The fourth failure is logged without a wait, which pins the threshold at the fifth.
  EXPECT_EQ(Logged()[3].find("waits"), std::string::npos) << Logged()[3];
  EXPECT_NE(Logged()[4].find("waits 60 s"), std::string::npos) << Logged()[4];

  // Waiting: even the right password is not looked at, and nothing more is logged.
  auto res = browser.Post("/api/login", std::string("password=") + "open%20sesame", {}, false);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 429);
  EXPECT_EQ(res->get_header_value("Retry-After"), "60");
  EXPECT_TRUE(Json(res).Has("error"));
  EXPECT_EQ(Logged().size(), 5u);

  // 60 - 45 leaves 15 s. The attempt refused a moment ago did not start the wait anew, or this
  // would be 60 again.
  clock_.Advance(45s);
  res = browser.Post("/api/login", "password=guess", {}, false);
  EXPECT_EQ(res->get_header_value("Retry-After"), "15");

  // 45 + 16 = 61 s, just past the wait, so the guess is looked at again and answered 401 instead
  // of 429.
  clock_.Advance(16s);
  EXPECT_EQ(browser.Login("guess 6"), 401);
  ASSERT_EQ(Logged().size(), 6u);
  EXPECT_NE(Logged()[5].find("waits 120 s"), std::string::npos) << Logged()[5];
  EXPECT_EQ(browser.Login(kPassword), 429);

  // One second past the 120 s wait, so the right password is looked at again.
  clock_.Advance(121s);
  EXPECT_EQ(browser.Login(kPassword), 200);
  EXPECT_EQ(browser.Login("after a success"), 401) << "a success starts the count afresh";
}

TEST_F(PanelTest, RefusedPostsDoNothing) {
  Start();
  // A captcha has to be waiting: without one the answer would be refused with 409, and the 403s
  // below would not show that the request checks did it.
  accounts_.SetCaptcha("10002", "GIF89a");
  Browser browser = LoggedIn();
  const std::string own = "http://127.0.0.1:" + std::to_string(server_->Port());
  const struct {
    const char* what;
    httplib::Headers headers;
    // True lets Browser add its valid token, unless the row brings its own, so that such a row
    // fails for its header alone.
    bool withToken;
  } refused[] = {
      {"no token", {}, false},
      {"another session's token", {{"X-CSRF-Token", std::string(64, 'a')}}, true},
      {"an empty token", {{"X-CSRF-Token", ""}}, true},
      {"another origin", {{"Origin", "http://evil.example"}}, true},
      {"the origin null", {{"Origin", "null"}}, true},
      {"the origin on another port", {{"Origin", "http://127.0.0.1:1"}}, true},
      {"a foreign Host", {{"Host", "evil.example:" + std::to_string(server_->Port())}}, true},
      {"a foreign Host with its origin",
       {{"Host", "evil.example"}, {"Origin", "http://evil.example"}},
       true},
  };
  for (const auto& c : refused) {
    const auto res = browser.Post("/api/accounts/10002/captcha", "code=AB12", c.headers, c.withToken);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, 403) << c.what;
    EXPECT_TRUE(Json(res).Has("error")) << c.what;
  }
  // The status is not enough: the account must not have been asked either.
  EXPECT_TRUE(accounts_.Calls().empty());

  const auto logout = browser.Post("/api/logout", "", {}, false);
  EXPECT_EQ(logout->status, 403) << "logging out is a change too";

  // The same post with the panel's own origin goes through, so the refusals above come from what
  // each row changed.
  const auto res = browser.Post("/api/accounts/10002/captcha", "code=AB12", {{"Origin", own}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(accounts_.Calls(), std::vector<std::string>{"captcha 10002 AB12"});
}

TEST_F(PanelTest, EveryAnswerRefusesFramesAndSniffing) {
  Start();
  Browser browser = LoggedIn();
  // Has no session: it gets 401 for reading accounts and also for logging out without a token, so
  // the session is looked at before the token.
  Browser stranger(server_->Port());
  Browser foreign(server_->Port());
  // This browser has no session either, yet its answer is 403 and not 401: the Host is checked
  // before the session.
  foreign.host_ = "attacker.example";
  const struct {
    const char* what;
    Browser* browser;
    std::string method;
    std::string path;
    int status;
  } cases[] = {
      {"accounts", &browser, "GET", "/api/accounts", 200},
      {"an unknown page", &browser, "GET", "/nothing/here", 404},
      {"an unknown account", &browser, "GET", "/api/accounts/99999", 404},
      {"a malformed account", &browser, "GET", "/api/accounts/12a", 400},
      {"no captcha", &browser, "GET", "/api/accounts/10001/captcha", 404},
      {"not logged in", &stranger, "GET", "/api/accounts", 401},
      {"a foreign host", &foreign, "GET", "/api/accounts", 403},
      {"a wrong password", &stranger, "POST", "/api/login", 401},
      {"no token", &stranger, "POST", "/api/logout", 401},
  };
  for (const auto& c : cases) {
    const auto res = c.method == "GET" ? c.browser->Get(c.path) : c.browser->Post(c.path, "password=x", {}, false);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what << ": " << res->body;
    EXPECT_EQ(res->get_header_value("X-Frame-Options"), "DENY") << c.what;
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << c.what;
    EXPECT_EQ(res->get_header_value("Referrer-Policy"), "no-referrer") << c.what;
    const std::string csp = res->get_header_value("Content-Security-Policy");
    EXPECT_NE(csp.find("default-src 'self'"), std::string::npos) << c.what;
    EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << c.what;
    EXPECT_EQ(csp.find("unsafe-inline"), std::string::npos) << c.what;
    // rfind from position 0 is a prefix test, so a charset after the media type is allowed.
    EXPECT_EQ(res->get_header_value("Content-Type").rfind("application/json", 0), 0u) << c.what;
    if (c.status >= 400) {
      EXPECT_TRUE(Json(res)["error"].IsString()) << c.what << ": " << res->body;
    }
  }
}

// Guards against DNS rebinding, where a foreign name is made to resolve to the panel's address:
// the browser then sends that name as Host. Reads are refused as well as changes, which is why a
// plain GET is enough here.
TEST_F(PanelTest, HostHeaderMustNameThePanel) {
  Start();
  Browser browser = LoggedIn();
  // The port is part of the match for loopback names: with port 5000, "localhost:15000" is
  // refused. The name from options.hosts passes with 443 or with no port, since a proxy's port
  // differs from the panel's.
  const std::string port = std::to_string(server_->Port());
  const struct {
    std::string host;
    int status;
  } cases[] = {
      {"127.0.0.1:" + port, 200},
      {"localhost:" + port, 200},
      {"LOCALHOST:" + port, 200},
      {"panel.example.org", 200},      // [web] hosts= behind a proxy
      {"panel.example.org:443", 200},
      {"127.0.0.1", 403},              // another port's origin
      {"localhost:1" + port, 403},
      {"rebind.attacker.example:" + port, 403},
      {"panel.example.org.attacker.example", 403},
      {"", 403},
  };
  for (const auto& c : cases) {
    const auto res = browser.Get("/api/accounts", {{"Host", c.host}});
    ASSERT_TRUE(res) << c.host;
    EXPECT_EQ(res->status, c.status) << c.host;
  }
}

TEST_F(PanelTest, SessionEndsAtLogoutAndAfterIdleTime) {
  Start();
  Browser browser = LoggedIn();
  EXPECT_EQ(browser.cookie.rfind("tallowby_sid=", 0), 0u);
  EXPECT_EQ(browser.cookie.size(), std::string("tallowby_sid=").size() + 64);
  EXPECT_NE(browser.lastSetCookie.find("; HttpOnly"), std::string::npos) << browser.lastSetCookie;
  EXPECT_NE(browser.lastSetCookie.find("; SameSite=Strict"), std::string::npos) << browser.lastSetCookie;
  EXPECT_NE(browser.lastSetCookie.find("; Path=/"), std::string::npos) << browser.lastSetCookie;
  EXPECT_EQ(browser.csrf.size(), 64u);

  // Each request keeps it alive; 30 minutes without one end it.
  clock_.Advance(29min);
  EXPECT_EQ(browser.Get("/api/accounts")->status, 200);
  clock_.Advance(29min);
  EXPECT_EQ(browser.Get("/api/accounts")->status, 200);
  clock_.Advance(29min);
  // This post at minute 29 is refused for its missing token and must not renew the session: 29 + 1
  // makes the full 30 minutes since the last accepted request.
  EXPECT_EQ(browser.Post("/api/accounts/10002/captcha", "code=AB12", {}, false)->status, 403);
  clock_.Advance(1min);
  EXPECT_EQ(browser.Get("/api/accounts")->status, 401) << "a refused request is no use of the session";
  // With a captcha waiting, the 401 below can come from nothing but the ended session.
  accounts_.SetCaptcha("10002", "GIF89a");
  EXPECT_EQ(browser.Post("/api/accounts/10002/captcha", "code=AB12")->status, 401);

  Browser again = LoggedIn();
  // Saved before the logout, because the Set-Cookie of its answer overwrites the browser's copy.
  const std::string ended = again.cookie;
  const std::string token = again.csrf;
  EXPECT_NE(ended, browser.cookie) << "a new login, a new session";
  EXPECT_EQ(again.Post("/api/logout", "")->status, 200);
  EXPECT_NE(again.lastSetCookie.find("Max-Age=0"), std::string::npos) << again.lastSetCookie;
  again.cookie = ended;  // a browser that kept the old cookie
  // The server itself has to forget the session; clearing the cookie in the browser would not stop
  // a copy of it.
  EXPECT_EQ(again.Get("/api/accounts")->status, 401);
  EXPECT_EQ(again.Post("/api/accounts/10002/captcha", "code=AB12", {{"X-CSRF-Token", token}})->status, 401);
  EXPECT_TRUE(accounts_.Calls().empty());
}

TEST_F(PanelTest, WithoutPasswordLoopbackReadsFreelyButChangesNeedAToken) {
  Start(/*withPassword=*/false);
  accounts_.SetCaptcha("10002", "GIF89a");
  Browser browser(server_->Port());
  EXPECT_EQ(browser.Get("/api/accounts")->status, 200);
  // No login yet, so `csrf` is empty and Browser sends no token. That is what lets another site's
  // page change nothing here, although reading needs no login.
  EXPECT_EQ(browser.Post("/api/accounts/10002/captcha", "code=AB12")->status, 403);
  EXPECT_TRUE(accounts_.Calls().empty());
  // With no password set, an empty one logs in, and the answer carries the token that the next
  // post needs.
  ASSERT_EQ(browser.Login(""), 200);
  EXPECT_EQ(browser.Post("/api/accounts/10002/captcha", "code=AB12")->status, 200);
  EXPECT_EQ(accounts_.Calls().size(), 1u);
}

TEST_F(PanelTest, AccountsAreTheirSnapshotsWithNumberAndState) {
  Start();
  Browser browser = LoggedIn();
  // The fixture's accounts come back in the order in which they were added, which the indexes
  // below rely on.
  const JsonValue all = Json(browser.Get("/api/accounts"));
  ASSERT_EQ(all.Size(), 3u);
  EXPECT_EQ(all[0]["qq"].String(), "10001");
  EXPECT_EQ(all[0]["state"].String(), "loggedIn");
  EXPECT_EQ(all[0]["version"].Int(), 3);
  EXPECT_EQ(all[0]["log"]["lines"][0]["text"].String(), "[12:00:05]第五行") << "UTF-8 from GB18030";
  EXPECT_EQ(all[0]["log"]["lines"][2]["text"].String(), "[12:00:07]\"<script>alert(1)</script>");
  EXPECT_EQ(all[1]["state"].String(), "waitingForCaptcha");
  EXPECT_EQ(all[2]["qq"].String(), "10003");
  EXPECT_EQ(all[2]["state"].String(), "starting");
  EXPECT_FALSE(all[2].Has("version")) << "no snapshot published yet";

  const JsonValue one = Json(browser.Get("/api/accounts/10002"));
  EXPECT_EQ(one["qq"].String(), "10002");
  EXPECT_EQ(one["version"].Int(), 1);
  // A number that is malformed gives 400 and one that is well formed but unknown gives 404.
  // "1%200" decodes to "1 0", and thirty digits are too long for an account number.
  const struct {
    std::string path;
    int status;
  } errors[] = {
      {"/api/accounts/99999", 404},
      {"/api/accounts/10o01", 400},
      {"/api/accounts/1%200", 400},
      {"/api/accounts/" + std::string(30, '1'), 400},
      {"/api/accounts/99999/log", 404},
      {"/api/accounts/x/log", 400},
  };
  for (const auto& e : errors) {
    const auto res = browser.Get(e.path);
    ASSERT_TRUE(res) << e.path;
    EXPECT_EQ(res->status, e.status) << e.path << ": " << res->body;
  }
}

// `since` is exclusive: 7 gives 8 and 9. A reader can therefore pass the last number it has seen
// and get neither a gap nor a repeat among the lines still held.
TEST_F(PanelTest, LogPagesBySequenceNumber) {
  Start();
  Browser browser = LoggedIn();
  const struct {
    std::string query;
    std::vector<std::int64_t> seqs;
  } cases[] = {
      {"", {5, 6, 7, 8, 9}},
      {"?since=0", {5, 6, 7, 8, 9}},
      {"?since=2", {5, 6, 7, 8, 9}},  // older lines are no longer held
      {"?since=7", {8, 9}},
      {"?since=9", {}},
      {"?since=400", {}},
  };
  for (const auto& c : cases) {
    const JsonValue log = Json(browser.Get("/api/accounts/10001/log" + c.query));
    // `last` is 9 even when no line is returned, so it does not depend on the query.
    EXPECT_EQ(log["last"].Int(), 9) << c.query;
    std::vector<std::int64_t> seqs;
    for (std::size_t i = 0; i < log["lines"].Size(); ++i) seqs.push_back(log["lines"][i]["seq"].Int());
    EXPECT_EQ(seqs, c.seqs) << c.query;
  }
  const JsonValue tail = Json(browser.Get("/api/accounts/10001/log?since=6"));
  EXPECT_EQ(tail["lines"][0]["text"].String(), "[12:00:07]\"<script>alert(1)</script>");
  EXPECT_EQ(Json(browser.Get("/api/accounts/10003/log"))["last"].Int(), 0);
  // The last of these does not fit a 64-bit integer: it must be refused, not wrapped or clamped to
  // some valid number.
  for (const char* bad : {"?since=-1", "?since=abc", "?since=", "?since=99999999999999999999999"}) {
    const auto res = browser.Get(std::string("/api/accounts/10001/log") + bad);
    ASSERT_TRUE(res) << bad;
    EXPECT_EQ(res->status, 400) << bad;
  }
}

TEST_F(PanelTest, CaptchaImageAndAnswer) {
  Start();
  Browser browser = LoggedIn();
  // The length is given because the bytes contain zeros: built from the literal alone, the string
  // would stop after 7 of the 10 bytes.
  const std::string gif = std::string("GIF89a\x01\x00\x01\x00", 10);
  accounts_.SetCaptcha("10002", gif);
  const auto image = browser.Get("/api/accounts/10002/captcha");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->status, 200);
  EXPECT_EQ(image->body, gif);
  EXPECT_EQ(image->get_header_value("Content-Type"), "image/gif");
  EXPECT_EQ(image->get_header_value("Cache-Control"), "no-store");

  // No form, an empty code, a space, markup and a wrong field name; each must be refused before
  // the account is asked.
  for (const char* bad : {"", "code=", "code=AB%20C", "code=%3Cb%3E", "other=AB12"}) {
    const auto res = browser.Post("/api/accounts/10002/captcha", bad);
    EXPECT_EQ(res->status, 400) << bad;
  }
  EXPECT_TRUE(accounts_.Calls().empty());
  EXPECT_EQ(browser.Post("/api/accounts/10002/captcha", "code=k7px")->status, 200);
  // The accepted answer used up the captcha, so a second one meets 409 and the image below is gone
  // with 404.
  EXPECT_EQ(browser.Post("/api/accounts/10002/captcha", "code=k7px")->status, 409) << "none waits any more";
  EXPECT_EQ(browser.Post("/api/accounts/99999/captcha", "code=k7px")->status, 404);
  EXPECT_EQ(browser.Get("/api/accounts/10002/captcha")->status, 404);
}

// An event stream read over a plain socket, so the test sees each event as it arrives.
class EventStream {
 public:
  // The request is written by hand. "Connection: close" asks the server to close the socket after
  // the answer, and that close is what WaitForEnd looks for.
  EventStream(int port, const std::string& cookie) : connection_(port) {
    EXPECT_TRUE(connection_.Connected());
    EXPECT_TRUE(connection_.Send("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                 "\r\nCookie: " + cookie +
                                 "\r\nAccept: text/event-stream\r\nConnection: close\r\n\r\n"));
  }

  // Reads until `text` has arrived (true) or 5 s passed or the stream closed (false).
  bool WaitFor(const std::string& text) { return connection_.WaitFor(text); }
  // Reads until the server closes the stream (true) or 5 s pass.
  bool WaitForEnd() {
    // Waits for a text that does not come, so the call returns at the close or the time limit, and
    // Closed tells which. The length 6 is given because the literal begins with a zero byte.
    connection_.WaitFor(std::string("\0never", 6));
    return connection_.Closed();
  }
  const std::string& Received() const { return connection_.Received(); }

 private:
  testing::RawConnection connection_;
};

TEST_F(PanelTest, EventsStreamNewLinesStatesAndNotices) {
  Start();
  Browser browser = LoggedIn();
  EventStream events(server_->Port(), browser.cookie);
  // A line that begins with a colon is a comment in an event stream. Waiting for it makes sure the
  // stream is open before a line is appended, and the headers have arrived by then too.
  ASSERT_TRUE(events.WaitFor(": connected")) << events.Received();
  EXPECT_NE(events.Received().find("Content-Type: text/event-stream"), std::string::npos) << events.Received();
  EXPECT_NE(events.Received().find("X-Frame-Options: DENY"), std::string::npos);

  // The log ended at 9 and the snapshot stood at version 3, so this line becomes number 10 and the
  // state event reports version 4.
  accounts_.AppendLine("10001", text::Gb("[12:00:10]取卡 \"火龙\""));
  // The text is matched up to the blank line that ends an event, so a quote left unescaped or a
  // missing terminator fails here.
  ASSERT_TRUE(events.WaitFor("event: line\ndata: {\"qq\":\"10001\",\"seq\":10,\"text\":\"[12:00:10]取卡 \\\"火龙\\\"\"}\n\n"))
      << events.Received();
  EXPECT_TRUE(events.WaitFor("event: state\ndata: {\"qq\":\"10001\",\"state\":\"loggedIn\",\"version\":4}"))
      << events.Received();
  EXPECT_EQ(events.Received().find("\"seq\":9"), std::string::npos) << "only lines after the stream opened";

  accounts_.OpenNotice("10002", gamedata::NoticeCause::kLoginExpired);
  EXPECT_TRUE(events.WaitFor("event: notice\ndata: {\"qq\":\"10002\",\"cause\":\"loginExpired\"")) << events.Received();
  EXPECT_TRUE(events.WaitFor(": keep-alive")) << "a quiet stream still says it lives";

  // The logout goes over another connection, so the stream has to notice by itself that its
  // session is gone.
  EXPECT_EQ(browser.Post("/api/logout", "")->status, 200);
  EXPECT_TRUE(events.WaitFor("event: end"));
  EXPECT_TRUE(events.WaitForEnd()) << "the stream ends with its session";
}

TEST_F(PanelTest, EventsNeedASessionAndEndWhenItExpires) {
  Start();
  // The cookie has the right shape, 64 characters, but belongs to no session.
  EventStream refused(server_->Port(), "tallowby_sid=" + std::string(64, '0'));
  EXPECT_TRUE(refused.WaitFor("HTTP/1.1 401")) << refused.Received();

  Browser browser = LoggedIn();
  EventStream events(server_->Port(), browser.cookie);
  ASSERT_TRUE(events.WaitFor(": connected"));
  // Past the 30 idle minutes. No request follows, so the open stream must find the expiry on its
  // own.
  clock_.Advance(31min);
  EXPECT_TRUE(events.WaitForEnd()) << events.Received();
}

// The requests that change an account: every field is checked before anything is asked of the
// account, and the refused ones never reach it.
TEST_F(PanelTest, ChangesWithBadInputAreRefusedBeforeTheAccountIsAsked) {
  Start();
  Browser browser = LoggedIn();
  const std::string script = FormEncode("<script>alert(1)</script>");
  // Account 10001 is logged in, so a refusal can come only from the input. The rows cover a field
  // given twice, an empty value, an unknown field, an empty item as in "10001,,10002", a line
  // break inside a value and numbers out of range.
  const struct {
    std::string path;
    std::string form;
    int status;
  } refused[] = {
      {"switches", FormEncode("自动取卡") + "=2", 400},
      {"switches", FormEncode("自动取卡") + "=", 400},
      {"switches", FormEncode("自动取卡") + "=1&" + FormEncode("自动取卡") + "=0", 400},
      {"switches", "autoCollect=1", 400},
      {"switches", "", 400},
      {"switches", FormEncode("指定偷炉炼账号") + "=12a", 400},
      {"switches", FormEncode("指定偷炉炼账号") + "=" + script, 400},
      {"switches", FormEncode("指定小号") + "=" + FormEncode("10001,,10002"), 400},
      {"switches", FormEncode("指定小号") + "=" + FormEncode("10001\r\n10002"), 400},
      {"orders", FormEncode("自炉炼卡顺序") + "=" + FormEncode("999|"), 400},
      {"orders", FormEncode("偷炉炼卡顺序") + "=" + script, 400},
      {"orders", "order=1", 400},
      {"collect", "slot=x", 400},
      {"collect", "", 400},
      {"collect", "slot=0", 400},
      {"refine", "card=0", 400},
      {"refine", "card=" + script, 400},
      {"plan", "card=1&write=2", 400},
      {"sell", "box=1&slot=3", 400},
      {"sell", "box=0", 400},
      {"move", "box=2&slot=3", 400},
      {"move", "box=0&slot=3&confirm=yes", 400},
      {"start", "now=1", 400},
  };
  for (const auto& c : refused) {
    const auto res = browser.Post("/api/accounts/10001/" + c.path, c.form);
    ASSERT_TRUE(res) << c.path << " " << c.form;
    EXPECT_EQ(res->status, c.status) << c.path << " " << c.form << ": " << res->body;
    EXPECT_TRUE(Json(res).Has("error")) << res->body;
    // The raw body must hold no angle bracket even when it quotes the input. The parsed error
    // further down does contain it, so the text is escaped in the JSON and not dropped.
    EXPECT_EQ(res->body.find('<'), std::string::npos) << "an echoed text is escaped: " << res->body;
  }
  const auto named = browser.Post("/api/accounts/10001/orders", FormEncode("偷炉炼卡顺序") + "=" + script);
  EXPECT_NE(Json(named)["error"].String().find("<script>"), std::string::npos) << "the refusal names what it refused";

  // From here the form is not at fault: a malformed number gives 400, an unknown account or action
  // 404, and an account that is not logged in 409.
  EXPECT_EQ(browser.Post("/api/accounts/1x/draw", "")->status, 400);
  EXPECT_EQ(browser.Post("/api/accounts/99999/draw", "")->status, 404);
  EXPECT_EQ(browser.Post("/api/accounts/10001/explode", "")->status, 404);
  EXPECT_EQ(browser.Post("/api/accounts/10002/draw", "")->status, 409) << "10002 waits for its captcha";
  EXPECT_EQ(browser.Post("/api/accounts/10003/draw", "")->status, 409) << "10003 has not logged in yet";
  EXPECT_TRUE(accounts_.Calls().empty());
}

TEST_F(PanelTest, ChangesWithoutTokenOrFromAnotherOriginNeverReachTheAccount) {
  Start();
  Browser browser = LoggedIn();
  const std::string form = FormEncode("自动取卡") + "=1";
  const struct {
    const char* what;
    httplib::Headers headers;
    bool withToken;
  } refused[] = {
      {"no token", {}, false},
      {"another origin", {{"Origin", "http://evil.example"}}, true},
      {"a foreign Host", {{"Host", "evil.example:" + std::to_string(server_->Port())}}, true},
  };
  // The same form goes to each action. "start" answers an unexpected field such as now=1 with 400,
  // so a 403 here shows that token, origin and Host are checked before the form.
  for (const char* action : {"switches", "draw", "start"}) {
    for (const auto& c : refused) {
      const auto res = browser.Post(std::string("/api/accounts/10001/") + action, form, c.headers, c.withToken);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 403) << action << ": " << c.what;
    }
  }
  EXPECT_TRUE(accounts_.Calls().empty());
}

TEST_F(PanelTest, ChangesWaitForTheAccountsLoopWithinTheirTime) {
  // Builds the server itself instead of calling Start, because it needs a short actionTimeout; it
  // is stored in server_ so that LoggedIn still works.
  PanelOptions options;
  options.listen = {"127.0.0.1", 0};
  options.passwordHash = HashWebPassword(kPassword, 1000);
  options.clock = clock_.Function();
  options.actionTimeout = 300ms;
  server_ = std::make_unique<PanelServer>(accounts_, options);
  std::string error;
  ASSERT_TRUE(server_->Start(&error)) << error;
  Browser browser = LoggedIn();

  // A run that takes no task answers at once.
  auto res = browser.Post("/api/accounts/10001/draw", "");
  EXPECT_EQ(res->status, 409) << res->body;

  // A loop that does not get to the task in time: 504, and it may still run.
  accounts_.KeepPosts();
  // The fake account now holds the task without running it, so the answer comes when the 300 ms
  // are over.
  res = browser.Post("/api/accounts/10001/collect", "slot=1");
  EXPECT_EQ(res->status, 504) << res->body;

  // A run that ends with the task unrun answers without waiting for the time limit.
  accounts_.DropPosts();
  Browser other = LoggedIn();
  std::atomic<int> status{0};
  // Post blocks until the answer is there, so it runs on a thread of its own while this one ends
  // the task.
  std::thread request([&] { status = other.Post("/api/accounts/10001/sell", "box=0&slot=3")->status; });
  // The loop below waits until the third post has been recorded, so the drop cannot come before
  // the task; the deadline keeps a failure from looping for ever.
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (accounts_.Calls().size() < 3 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  accounts_.DropPosts();
  request.join();
  // 409 and not 504 tells the two endings apart: the task was dropped, its time had not run out.
  EXPECT_EQ(status, 409);
  EXPECT_EQ(accounts_.Calls(), (std::vector<std::string>{"post 10001", "post 10001", "post 10001"}));
}

}  // namespace
}  // namespace tallowby::panel
