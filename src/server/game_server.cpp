// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/game_server.h"

#include <httplib.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "server/answers.h"
#include "server/captcha_book.h"
#include "server/catalogue.h"
#include "server/clock.h"
#include "server/guarded_http_server.h"
#include "server/images.h"
#include "server/login.h"
#include "server/mall_page.h"
#include "server/market.h"
#include "server/rules.h"
#include "server/store.h"
#include "server/update_signer.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::server {
namespace {

// Runs the HTTP side of the game service: it checks who may send a request, finds the account
// behind the session cookie, and hands the form fields to the rules. A request passes the origin
// check, then a route, then usually one of the Serve methods, which holds stateMutex, opens a
// store transaction and commits only when the outcome allows it. Start builds store, rules, routes
// and listener in that order, and Stop takes them down with the listener first. Settings,
// catalogue text, captchas and clock live as long as the object, while store, rules and HTTP
// server exist only between Start and Stop.
constexpr const char* kXmlType = "text/xml; charset=utf-8";
constexpr const char* kGbkHtmlType = "text/html; charset=gbk";
// The latest time the test control sets (9999-12-31), and the largest offset from now.
constexpr std::int64_t kLatestTime = 253402300799;

// Splits each pair at its first '=' only, so "a=1; b=2=3" gives a the value "1" and b the value
// "2=3". Pieces without '=' are skipped, and a name sent twice keeps its last value.
std::map<std::string, std::string> ParseCookies(const httplib::Request& req) {
  std::map<std::string, std::string> cookies;
  const auto range = req.headers.equal_range("Cookie");
  for (auto it = range.first; it != range.second; ++it) {
    for (const std::string& part : text::Split(it->second, ";")) {
      const std::string item = text::Trim(part);
      const auto eq = item.find('=');
      if (eq == std::string::npos) continue;
      cookies[item.substr(0, eq)] = item.substr(eq + 1);
    }
  }
  return cookies;
}

// A missing cookie and an empty one both come back as an empty string, so callers cannot tell them
// apart.
std::string CookieValue(const httplib::Request& req, const std::string& name) {
  const auto cookies = ParseCookies(req);
  const auto it = cookies.find(name);
  return it == cookies.end() ? std::string() : it->second;
}

// Query values and the urlencoded body together; the body wins. The body is read whatever its
// content type says.
Form FormOf(const httplib::Request& req) {
  Form form;
  for (const auto& [key, value] : req.params) form.Set(key, value);
  if (req.method == "POST") form.AddEncoded(req.body);
  return form;
}

// Used only when the options give no seed. If RAND_bytes fails, the steady clock's tick count
// stands in, so the constructor still gets a value. The session and captcha tokens do not draw on
// this result: they are seeded only from a seed given in the options.
std::uint64_t RandomSeed() {
  std::uint64_t seed = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed) != 1) {
    seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  return seed;
}

// httplib takes route patterns as regular expressions, so a literal path has to be escaped first:
// "/a.js" becomes "/a\.js" and no longer matches "/abjs".
std::string RegexEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Pads the number with zeros to ten digits after the "o": 12345 gives "o0000012345", and longer
// numbers are kept whole. ServeLogin sends this text and ServeMallPage compares the cookie with
// it, so both must go on using this function.
std::string UinCookieValue(std::int64_t qq) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "o%010lld", static_cast<long long>(qq));
  return buffer;
}

CaptchaBook::Limits CaptchaLimits(const ServerOptions& options) {
  CaptchaBook::Limits limits;
  limits.fetchesPerMinute = options.captchaFetchesPerMinute;
  // The constructor gets here before Start has checked the options. Without the lower bound of 1,
  // a negative count would turn into a huge unsigned limit in the cast.
  limits.totalCodes = static_cast<std::size_t>(std::max(1, options.captchaCodes));
  return limits;
}

// Called from Start after its range checks, which is why the casts to unsigned need no bounds
// here: maxConnections is at least 1 and connectionsPerPeer at least 0.
ConnectionLimits ConnectionLimitsOf(const ServerOptions& options) {
  ConnectionLimits limits;
  limits.requestTimeout = options.requestTimeout;
  limits.workers = options.workers;
  limits.maxConnections = static_cast<std::size_t>(options.maxConnections);
  limits.connectionsPerPeer = static_cast<std::size_t>(options.connectionsPerPeer);
  return limits;
}

// Cookies go with requests of this site only (a page elsewhere cannot act with them) and are not
// for scripts: the client reads them from Set-Cookie, the page's script never.
std::string CookieAttributes() { return "; Path=/; HttpOnly; SameSite=Lax"; }

bool IsSafeMethod(const std::string& method) { return method == "GET" || method == "HEAD"; }

// True for a request that a page of another origin made the browser send: its Origin names
// another host or port than the one asked for, or the browser's fetch metadata says so. The
// client's own requests carry neither header.
bool FromAnotherOrigin(const httplib::Request& req) {
  if (req.has_header("Origin")) {
    const std::string origin = req.get_header_value("Origin");
    const auto scheme = origin.find("://");
    if (scheme == std::string::npos) return true;  // "null" and anything unreadable
    if (text::ToLowerAscii(origin.substr(scheme + 3)) != text::ToLowerAscii(req.get_header_value("Host"))) return true;
  }
  if (req.has_header("Sec-Fetch-Site")) {
    const std::string site = req.get_header_value("Sec-Fetch-Site");
    // "none" marks a request the user started, such as a typed address. Other values, "same-site"
    // included, are refused.
    if (site != "same-origin" && site != "none") return true;
  }
  return false;
}

// Requests that change state or act for a session: every POST, and the game endpoints in any
// method (they take their fields from the query as well), except the public market read.
bool ActsForTheVisitor(const httplib::Request& req) {
  if (!IsSafeMethod(req.method)) return true;
  return req.path.starts_with("/cgi-bin/") && req.path != "/cgi-bin/card_market_npc_exchange_read";
}

}  // namespace

// Holds all state of the service. Where two locks are needed, lifeMutex is taken before
// stateMutex; request handlers take no lifeMutex, which lets Stop hold it while it waits for them.
struct GameServer::Impl {
  using GameHandler = std::function<Outcome(std::int64_t qq, const Form& form, std::int64_t now)>;

  // The initializers after the first read the member options, as o has been moved from by then.
  // Tokens become predictable only with both testControl and a given seed; a seed alone still
  // fixes the market and the captcha noise but leaves the tokens random.
  explicit Impl(ServerOptions o)
      : options(std::move(o)),
        clock(options.clockOffset, options.fixedTime),
        catalogue(Catalogue::Embedded()),
        seed(options.seedGiven ? options.seed : RandomSeed()),
        market(catalogue, seed),
        captchas(options.captcha, CaptchaLimits(options)),
        tokens(options.testControl && options.seedGiven ? std::optional<std::uint64_t>(seed) : std::nullopt),
        captchaNoise(seed ^ 0xC0FFEEULL) {
    if (options.versionText.empty()) options.versionText = DefaultVersionText();
    // Built once and not changed afterwards, so the catalogue route can serve it without a lock.
    cardInfo = catalogue.CardInfoScript(options.catalogueLayout);
  }

  bool Start(std::string* error);
  void Stop();
  void Routes();
  void GameRoutes();
  void TestRoutes();
  void ServeGame(const httplib::Request& req, httplib::Response& res, const GameHandler& handler);
  void ServeControl(const httplib::Request& req, httplib::Response& res,
                    const std::function<Outcome(const Form&, std::int64_t)>& handler);
  void ServeLogin(const httplib::Request& req, httplib::Response& res);
  void ServeCaptcha(const httplib::Request& req, httplib::Response& res);
  void ServeMallPage(const httplib::Request& req, httplib::Response& res);
  bool AddSeedAccounts(std::string* error);

  // Must stay the first member: members are initialized in the order of declaration, and clock,
  // seed, captchas and tokens read it. For the same reason catalogue and seed have to come before
  // market.
  ServerOptions options;
  ServiceClock clock;
  const Catalogue& catalogue;
  std::uint64_t seed;
  MarketRotation market;
  CaptchaBook captchas;
  TokenSource tokens;  // session and captcha cookies
  std::string cardInfo;
  std::optional<SignedUpdate> update;

  // Not recursive: code called with it held, such as the game and test handlers, must not lock it
  // again.
  std::mutex stateMutex;  // the store, the rules and their random source
  std::unique_ptr<Store> store;
  std::unique_ptr<GameRules> rules;
  // Separate from stateMutex, so drawing a captcha does not wait for a game request that is using
  // the store.
  std::mutex noiseMutex;
  SplitMix64 captchaNoise;

  std::mutex lifeMutex;  // Start and Stop
  // Doubles as the sign that the service is started: Start returns early when it is set, Stop when
  // it is not.
  std::unique_ptr<GuardedHttpServer> http;
  std::thread listener;
  // Atomic because Port and Running read it without a lock. It is 0 whenever the service is not
  // running.
  std::atomic<int> port{0};
};

bool IsLoopbackAddress(std::string_view address) {
  return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.");
}

GameServer::GameServer(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// Stopping here joins the listener thread; destroying a std::thread that is still joinable would
// end the process.
GameServer::~GameServer() { Stop(); }

bool GameServer::Start(std::string* error) { return impl_->Start(error); }

void GameServer::Stop() { impl_->Stop(); }

int GameServer::Port() const { return impl_->port.load(); }

bool GameServer::Running() const { return impl_->port.load() != 0; }

std::int64_t GameServer::Now() const { return impl_->clock.Now(); }

void GameServer::SetTime(std::optional<std::int64_t> unixTime) { impl_->clock.SetFixed(unixTime); }

bool GameServer::BindFirstPassword(std::string_view loginName, std::string_view utf8Password) {
  std::lock_guard state(impl_->stateMutex);
  // Before Start and after Stop there is no store, and a call may arrive at either time from
  // another thread.
  if (!impl_->store) return false;
  try {
    Store::Transaction tx(*impl_->store);
    // The server:: prefix is needed because this member function has the same name and would hide
    // the free one. Returning false here skips the commit.
    if (!server::BindFirstPassword(*impl_->store, loginName, utf8Password)) return false;
    tx.Commit();
    return true;
  } catch (const StoreError&) {
    return false;
  }
}

// Each failing path leaves http empty, so the caller may try Start again. The bad options are
// caught before the database is opened.
bool GameServer::Impl::Start(std::string* error) {
  std::lock_guard life(lifeMutex);
  if (http) return true;
  if (options.refineSeconds && *options.refineSeconds < 1) {
    if (error) *error = "the refine time must be at least 1 second";
    return false;
  }
  if (options.requestTimeout.count() < 1 || options.workers < 1 || options.captchaFetchesPerMinute < 1 ||
      options.maxConnections < 1 || options.connectionsPerPeer < 0 || options.captchaCodes < 1) {
    if (error) {
      *error = "the request time-out, the workers, the connections, the captcha rate and the captcha codes must be positive";
    }
    return false;
  }
  std::string problem;
  // Both options or neither: giving only one is an error, and giving none leaves update empty, so
  // Routes adds no download routes.
  if (!options.updateFile.empty() || !options.updateKey.empty()) {
    if (options.updateFile.empty() || options.updateKey.empty()) {
      problem = "--update-file and --update-key go together";
    } else {
      update = LoadSignedUpdate(options.updateFile, options.updateKey, options.versionText, &problem);
    }
    // A text in problem is the sign of failure here, for the missing option as well as for
    // LoadSignedUpdate.
    if (!problem.empty()) {
      if (error) *error = problem;
      return false;
    }
  }
  {
    std::lock_guard state(stateMutex);
    store = std::make_unique<Store>();
    if (!store->Open(options.db, &problem)) {
      store.reset();
      if (error) *error = "database " + options.db + ": " + problem;
      return false;
    }
    // GameRules keeps working on this store, so rules is created after it and is reset before it
    // wherever both are dropped.
    rules = std::make_unique<GameRules>(*store, catalogue, market, seed, options.refineSeconds);
    if (!AddSeedAccounts(&problem)) {
      rules.reset();
      store.reset();
      if (error) *error = problem;
      return false;
    }
  }
  // Time and size limits for every peer, the keep-alive rules and the workers: see ConnectionLimits.
  http = std::make_unique<GuardedHttpServer>(ConnectionLimitsOf(options));
  // Routes must be in place before Listen, and update must be loaded by now because Routes looks
  // at it to decide on the download paths.
  Routes();
  const int bound = http->Listen(options.bind, options.port, &problem);
  if (bound <= 0) {
    // The server goes first, since its handlers use rules and store.
    http.reset();
    std::lock_guard state(stateMutex);
    rules.reset();
    store.reset();
    if (error) *error = "cannot listen on " + options.bind + ":" + std::to_string(options.port) + ": " + problem;
    return false;
  }
  // The thread holds a plain pointer to the server. It stays valid because Stop joins the thread
  // before resetting http.
  listener = std::thread([server = http.get()] { server->Run(); });
  // Set last, so Running turns true only once the listener thread has been started.
  port = bound;
  return true;
}

void GameServer::Impl::Stop() {
  std::lock_guard life(lifeMutex);
  if (!http) return;
  // stateMutex is not held during the shutdown and the join: a request still running may need it
  // to finish, and holding it here would block both sides for good.
  http->Shutdown();
  if (listener.joinable()) listener.join();
  http.reset();
  port = 0;
  // The listener has ended by now, but BindFirstPassword can still be called from another thread,
  // so dropping the store needs the lock.
  std::lock_guard state(stateMutex);
  rules.reset();
  store.reset();
}

// Expects stateMutex to be held, as Start does. All seeds share one transaction, and the commit is
// reached only when each has been accepted: with three accounts and a bad second number, none is
// committed and Start fails.
bool GameServer::Impl::AddSeedAccounts(std::string* error) {
  try {
    Store::Transaction tx(*store);
    for (const AccountSeed& seedAccount : options.accounts) {
      if (!BindPassword(*store, *rules, seedAccount.qq, seedAccount.password, clock.Now())) {
        if (error) *error = "--add-account: bad QQ number " + std::to_string(seedAccount.qq);
        return false;
      }
    }
    tx.Commit();
  } catch (const StoreError& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

// Runs one game endpoint for the account of the session cookie. The form and the cookie are read
// before the lock is taken and the response is filled after it is released, so only the store and
// rules work is serialized.
void GameServer::Impl::ServeGame(const httplib::Request& req, httplib::Response& res, const GameHandler& handler) {
  const Form form = FormOf(req);
  const std::string sessionKey = CookieValue(req, kSessionCookie);
  std::string body;
  {
    std::lock_guard state(stateMutex);
    // Read once, so the session check and the handler judge by the same moment.
    const std::int64_t now = clock.Now();
    try {
      Store::Transaction tx(*store);
      const auto qq = SessionAccount(*store, sessionKey, now);
      if (!qq) {
        body = answers::NoSession();
      } else {
        Outcome outcome = handler(*qq, form, now);
        // Committing before the body is taken matters: if Commit throws, the client gets the busy
        // answer with status 500 and not the handler's success text. An outcome without commit
        // still sends its body, which is how a refusal by the rules reaches the client.
        if (outcome.commit) tx.Commit();
        body = std::move(outcome.body);
      }
    } catch (const StoreError&) {
      body = answers::Plain(-9999, "服务器忙，请稍后再试");
      res.status = 500;
    }
  }
  res.set_header("Cache-Control", "no-store");
  res.set_content(body, kXmlType);
}

void GameServer::Impl::ServeControl(const httplib::Request& req, httplib::Response& res,
                                    const std::function<Outcome(const Form&, std::int64_t)>& handler) {
  // Checked before the form is read or the lock taken, so another peer cannot reach the handler.
  if (!IsLoopbackAddress(req.remote_addr)) {
    res.status = 403;
    res.set_content("test control is for loopback clients only\n", "text/plain");
    return;
  }
  const Form form = FormOf(req);
  std::string body;
  {
    std::lock_guard state(stateMutex);
    try {
      Store::Transaction tx(*store);
      Outcome outcome = handler(form, clock.Now());
      if (outcome.commit) tx.Commit();
      // Unlike ServeGame, a refusal also shows in the HTTP status, and so a test control handler
      // has to return commit as true to be answered as a success, even if it wrote nothing to the
      // store.
      if (!outcome.commit) res.status = 400;
      body = std::move(outcome.body);
    } catch (const StoreError& e) {
      body = answers::Plain(-9999, e.what());
      res.status = 500;
    }
  }
  res.set_content(body, kXmlType);
}

void GameServer::Impl::ServeCaptcha(const httplib::Request& req, httplib::Response& res) {
  const std::string sent = CookieValue(req, kCaptchaCookie);
  // A cookie of 32 characters is kept, so fetching a new picture goes on under the same token; a
  // missing cookie or one of another length is replaced. Only the length is checked here.
  const std::string token = sent.size() == 32 ? sent : CaptchaBook::NewToken(tokens);
  const auto code = captchas.Issue(token, PeerKey(req.remote_addr), CaptchaBook::Clock::now());
  if (!code) {
    res.status = 429;
    res.set_header("Retry-After", "60");
    res.set_content("too many captcha fetches from this address; try again in a minute\n", "text/plain");
    return;
  }
  // Reached only when a code was issued, so a fetch refused with 429 sets no cookie.
  if (token != sent) {
    res.set_header("Set-Cookie", std::string(kCaptchaCookie) + "=" + token + CookieAttributes());
  }
  std::uint64_t noise = 0;
  {
    std::lock_guard lock(noiseMutex);
    // Only the draw from the generator is locked; the picture is made afterwards, outside the
    // lock.
    noise = captchaNoise.Next();
  }
  res.set_header("Cache-Control", "no-store");
  res.set_content(CaptchaPng(*code, noise), "image/png");
}

void GameServer::Impl::ServeLogin(const httplib::Request& req, httplib::Response& res) {
  const Form form = FormOf(req);
  // Done before stateMutex is taken, as the captcha book is not part of the store. The result may
  // be empty and is passed on to CheckLogin to judge.
  const auto shown = captchas.Take(CookieValue(req, kCaptchaCookie), CaptchaBook::Clock::now());
  LoginResult result;
  {
    std::lock_guard state(stateMutex);
    try {
      Store::Transaction tx(*store);
      result = CheckLogin(*store, *rules, form, shown, LoginPolicy{options.closedRegistration}, clock.Now(), tokens);
      if (result.ok) tx.Commit();
    } catch (const StoreError&) {
      // CheckLogin's result is already stored when Commit runs. Without this reset, a failed
      // commit would leave ok true and hand out a cookie for a session that was not saved. It
      // relies on a default LoginResult having ok false.
      result = LoginResult{};
    }
  }
  if (!result.ok) {
    res.set_content(LoginFailedPage(), kGbkHtmlType);
    return;
  }
  res.set_header("Set-Cookie", std::string(kUinCookie) + "=" + UinCookieValue(result.qq) + CookieAttributes());
  // httplib adds a header with each set_header call and does not replace the earlier one, so both
  // cookies are sent.
  res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + result.sessionKey + CookieAttributes());
  res.set_content(LoginSucceededPage(), kGbkHtmlType);
}

void GameServer::Impl::ServeMallPage(const httplib::Request& req, httplib::Response& res) {
  // The page acts for the session, as the game endpoints do, and only when the uin cookie names
  // the same account.
  const std::string sessionKey = CookieValue(req, kSessionCookie);
  const std::string uin = CookieValue(req, kUinCookie);
  // Stays empty without a session, with a uin cookie that does not match, or after a store error.
  // The page is rendered in each of these cases, after an error with status 500.
  std::optional<MallView> view;
  {
    std::lock_guard state(stateMutex);
    const std::int64_t now = clock.Now();
    try {
      // No commit follows: the page only needs to read.
      Store::Transaction tx(*store);
      const auto qq = SessionAccount(*store, sessionKey, now);
      const auto account = qq && uin == UinCookieValue(*qq) ? store->GetAccount(*qq) : std::nullopt;
      if (account) {
        view = MallView{*account, store->BoxCards(*qq, kExchangeBox), store->BoxCards(*qq, kSafeBox),
                        market.Current(now), MarketRotation::SecondsLeft(now)};
      }
    } catch (const StoreError&) {
      res.status = 500;
    }
  }
  res.set_header("Cache-Control", "no-store");
  // Never inside another site's frame, and nothing on it but its own script and style.
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Content-Security-Policy", kMallPagePolicy);
  res.set_content(MallPage(view, catalogue), "text/html; charset=utf-8");
}

void GameServer::Impl::GameRoutes() {
  // The keys are the last part of the request path. Each handler looks up rules through this when
  // it is called, under the lock ServeGame holds, so the table keeps no pointer to the rules
  // object itself.
  std::map<std::string, GameHandler> endpoints = {
      {"card_user_infoget", [this](auto qq, const Form& f, auto now) { return rules->Profile(qq, f, now); }},
      {"card_stove_refinedcard_show", [this](auto qq, const Form& f, auto now) { return rules->StoveShow(qq, f, now); }},
      {"card_stove_refine", [this](auto qq, const Form& f, auto now) { return rules->Refine(qq, f, now); }},
      {"card_stove_steal", [this](auto qq, const Form& f, auto now) { return rules->Steal(qq, f, now); }},
      {"card_stove_refinedcard_get", [this](auto qq, const Form& f, auto now) { return rules->Collect(qq, f, now); }},
      {"card_stove_pin", [this](auto qq, const Form& f, auto now) { return rules->Pin(qq, f, now); }},
      {"card_stove_stealcard_get", [this](auto qq, const Form& f, auto now) { return rules->StealCollect(qq, f, now); }},
      {"card_market_npc_exchange", [this](auto qq, const Form& f, auto now) { return rules->Exchange(qq, f, now); }},
      {"card_market_npc_buy", [this](auto qq, const Form& f, auto) { return rules->Buy(qq, f); }},
      {"card_market_npc_sell", [this](auto qq, const Form& f, auto) { return rules->Sell(qq, f); }},
      {"card_user_storage_exchange", [this](auto qq, const Form& f, auto) { return rules->StorageExchange(qq, f); }},
      {"card_user_random_get", [this](auto qq, const Form& f, auto now) { return rules->Draw(qq, f, now); }},
  };
  // The table is captured by value because the routes outlive this method.
  auto game = [this, endpoints](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    // Answered before the table lookup and without ServeGame, so no session is needed, but the
    // lock still is because rules is used.
    if (name == "card_market_npc_exchange_read") {
      // The market is public: the client reads it with a plain fetch.
      std::lock_guard state(stateMutex);
      res.set_header("Cache-Control", "no-store");
      res.set_content(rules->MarketRead(clock.Now()).body, "text/plain; charset=utf-8");
      return;
    }
    const auto it = endpoints.find(name);
    if (it == endpoints.end()) {
      res.status = 404;
      return;
    }
    ServeGame(req, res, it->second);
  };
  http->Get(R"(/cgi-bin/([A-Za-z_]+))", game);
  http->Post(R"(/cgi-bin/([A-Za-z_]+))", game);
}

// Called only when testControl is set. The routes are POST only, so the origin check in Routes
// covers them all.
void GameServer::Impl::TestRoutes() {
  auto control = [this](const char* path, std::function<Outcome(const Form&, std::int64_t)> handler) {
    http->Post(path, [this, handler](const httplib::Request& req, httplib::Response& res) {
      ServeControl(req, res, handler);
    });
  };
  control("/test/account", [this](const Form& f, std::int64_t now) {
    const auto qq = f.Int("qq");
    // ServeControl already holds the lock and an open transaction here; returning false leaves it
    // uncommitted and answers 400.
    if (!qq || !BindPassword(*store, *rules, *qq, f.Get("password"), now)) {
      return Outcome{answers::Plain(-9001, "bad account"), false};
    }
    return Outcome{answers::Plain(0, "ok"), true};
  });
  control("/test/logout", [this](const Form& f, std::int64_t) {
    const auto qq = f.Int("qq");
    if (!qq) return Outcome{answers::Plain(-9001, "give qq"), false};
    store->RemoveSessionsOf(*qq);
    return Outcome{answers::Plain(0, "ok"), true};
  });
  control("/test/card", [this](const Form& f, std::int64_t) { return rules->GiveCard(f); });
  control("/test/money", [this](const Form& f, std::int64_t) { return rules->SetMoney(f); });
  control("/test/randchance", [this](const Form& f, std::int64_t) { return rules->SetDraws(f); });
  control("/test/exch", [this](const Form& f, std::int64_t) { return rules->SetExchangeRestriction(f); });
  control("/test/stove/finish", [this](const Form& f, std::int64_t now) { return rules->FinishStove(f, now); });
  control("/test/time", [this](const Form& f, std::int64_t) {
    // A usable now wins over offset and makes the clock stand still: now=0 keeps it at the start
    // of 1970. With offset=3600 the fixed time is cleared first, as the clock has to run again for
    // the offset to count.
    if (const auto now = f.Int("now", 0, kLatestTime)) {
      clock.SetFixed(*now);
    } else if (const auto offset = f.Int("offset", -kLatestTime, kLatestTime)) {
      clock.SetFixed(std::nullopt);
      clock.SetOffset(*offset);
    } else {
      return Outcome{answers::Plain(-9001, "give now or offset"), false};
    }
    return Outcome{answers::Plain(0, "ok"), true};
  });
}

void GameServer::Impl::Routes() {
  // Runs ahead of route matching. Unhandled lets the request go on to its route, Handled ends it
  // with the 403.
  http->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!ActsForTheVisitor(req) || !FromAnotherOrigin(req)) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("requests from another site's pages are refused\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  http->Get("/getimage", [this](const httplib::Request& req, httplib::Response& res) { ServeCaptcha(req, res); });
  http->Post("/login", [this](const httplib::Request& req, httplib::Response& res) { ServeLogin(req, res); });
  GameRoutes();
  http->Get("/card/mk/card_info.js", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(cardInfo, "application/javascript; charset=gbk");
  });
  http->Get("/card/index.html", [this](const httplib::Request& req, httplib::Response& res) { ServeMallPage(req, res); });
  http->Get(RegexEscape(kMallScriptPath), [](const httplib::Request&, httplib::Response& res) {
    res.set_content(MallScript(), "text/javascript; charset=utf-8");
  });
  http->Get(RegexEscape(kMallStylePath), [](const httplib::Request&, httplib::Response& res) {
    res.set_content(MallStyle(), "text/css; charset=utf-8");
  });
  // Twelve digits at most, so the number fits a 64-bit integer with room to spare.
  http->Get(R"(/(\d{1,12})/10/00)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(AvatarGif(text::ToInt64(req.matches[1].str())), "image/gif");
  });
  http->Get("/up.php", [this](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(options.versionText, "text/plain; charset=gbk");
  });
  if (update) {
    http->Get(RegexEscape(options.updatePath), [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(update->file, "application/octet-stream");
    });
    // The suffix is added before escaping, so its dot is matched literally too.
    http->Get(RegexEscape(options.updatePath + ".sig"), [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(update->signature, "application/octet-stream");
    });
  }
  if (options.testControl) TestRoutes();
  if (options.verbose) {
    http->set_logger([](const httplib::Request& req, const httplib::Response& res) {
      std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });
  }
}

}  // namespace tallowby::server
