// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/panel_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "gamedata/card_catalogue.h"
#include "gamedata/snapshot_json.h"
#include "panel/panel_actions.h"
#include "panel/panel_history.h"
#include "panel/web_assets.h"
#include "panel/web_password.h"
#include "server/guarded_http_server.h"
#include "text/encoding.h"

namespace tallowby::panel {
namespace {

using TimePoint = std::chrono::steady_clock::time_point;

// Serves the web panel over HTTP or HTTPS: logins, account state and logs as JSON, captchas,
// history, actions, page files and a live event stream. A request passes Guard before the table
// built in Routes picks its handler, and Harden adds the security headers. Account data is read as
// views from PanelAccounts, while an action is posted to the account's own loop and waited for.
// Sessions, failed logins, stream counts and the stop flag are shared between worker threads, each
// group under its own mutex. Stop wakes waiting handlers before it joins the server thread.
constexpr char kCookieName[] = "tallowby_sid";
// Counted before hex encoding, so the session id and the token made with it are 64 characters long
// each.
constexpr std::size_t kSessionIdBytes = 32;
// Sessions are made only by logins; the least recently used gives way beyond this many.
constexpr std::size_t kMaxSessions = 64;
// Failed logins in a row before an address waits, and the bounds of its wait.
constexpr int kFreeFailures = 5;
constexpr std::chrono::seconds kFirstWait{60};
constexpr std::chrono::seconds kLongestWait{3600};
// An address whose last failure is this far behind (and whose wait is over) starts afresh.
constexpr std::chrono::hours kForgetFailures{1};
// Each event stream holds a worker for as long as it is open; the rest of the workers stay free
// for the other requests.
constexpr int kWorkers = 16;
// A full set of 8 streams leaves 8 of the 16 workers. Keep a good margin when changing either
// number, because an action also holds its worker while it waits for an account's loop.
constexpr int kMaxEventStreams = 8;
// One session's allowance has to fit into the panel's total, or the per-session limit in
// OpenStream could never be reached.
static_assert(kEventStreamsPerSession <= kMaxEventStreams);
constexpr std::size_t kMaxCaptchaCode = 32;

constexpr char kJson[] = "application/json; charset=utf-8";
// Scripts and styles load from the panel's own origin alone, so inline script or style added to a
// page will not take effect in the browser. The same goes for images given as data: addresses and
// for requests to other hosts.
constexpr char kContentSecurityPolicy[] =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

// Changes ASCII letters only and does not depend on the locale. That is enough for host names,
// origins and schemes, which are compared in lower case throughout; other bytes pass unchanged.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Empty text is not a number here, so callers need no separate test for it.
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Strict decimal reading: signs, spaces and trailing text are refused by AllDigits, and a value
// over 64 bits by from_chars. "18446744073709551615" is read, "18446744073709551616" gives
// nothing. Leading zeros are accepted.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text) {
  if (!AllDigits(text)) return std::nullopt;
  std::uint64_t value = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Two lower-case digits per byte, high half first, so 0x3f becomes "3f". The result is empty when
// the random source fails, and callers must test for that rather than use it as an id. Hex also
// needs no escaping in a cookie, a header or JSON.
std::string RandomHex(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : buffer) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0f];
  }
  return out;
}

// CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not tell
// how much of a guess was right. The length is compared openly. Two empty texts do not match, so a
// request without the token header cannot equal an empty token.
bool SameSecret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && !a.empty() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void AppendJson(std::string& out, std::string_view utf8) { AppendSafeJson(out, utf8); }

// A GB18030 text of the core as a JSON string.
void AppendGbJson(std::string& out, std::string_view gb) {
  // Bytes below 0x80 mean the same in GB18030 and UTF-8, so plain ASCII text skips the conversion.
  const bool ascii = std::all_of(gb.begin(), gb.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  AppendJson(out, ascii ? std::string(gb) : text::Gb18030ToUtf8(gb));
}

// These words are part of the API: they appear in account JSON and in state events. The switch has
// no default, so a compiler that warns about unhandled enumerators can point out a new state; the
// return after it covers values outside the enumeration.
std::string_view StateWord(RunState state) {
  switch (state) {
    case RunState::kStarting:
      return "starting";
    case RunState::kLoggedIn:
      return "loggedIn";
    case RunState::kWaitingForCaptcha:
      return "waitingForCaptcha";
    case RunState::kStopped:
      return "stopped";
  }
  return "starting";
}

void SendJson(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, kJson);
}

void SendError(httplib::Response& res, int status, std::string_view message) { SendJson(res, status, ErrorJson(message)); }

// The form fields of a POST (URL-encoded or multipart), in the order the request holds them.
ActionFields FormFields(const httplib::Request& req) {
  ActionFields fields;
  for (const auto& [name, value] : req.params) fields.emplace_back(name, value);
  for (const auto& [name, file] : req.files) fields.emplace_back(name, file.content);
  return fields;
}

// The value of cookie `name` among the request's Cookie headers; empty when it has none.
std::string CookieValue(const httplib::Request& req, std::string_view name) {
  // A request may carry several Cookie headers, and each may hold several pairs. In "a=1;
  // tallowby_sid=x=y" the text is cut at the semicolon, the leading space dropped and the pair
  // split at its first equals sign, which gives "x=y". The first pair with the name wins.
  const std::size_t count = req.get_header_value_count("Cookie");
  for (std::size_t i = 0; i < count; ++i) {
    const std::string header = req.get_header_value("Cookie", i);
    std::size_t start = 0;
    while (start < header.size()) {
      std::size_t end = header.find(';', start);
      if (end == std::string::npos) end = header.size();
      std::string_view pair = std::string_view(header).substr(start, end - start);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      const std::size_t equals = pair.find('=');
      if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
        // Copied into a string because the view points into header, which lives only for this turn
        // of the loop.
        return std::string(pair.substr(equals + 1));
      }
      start = end + 1;
    }
  }
  return {};
}

// A form field of a POST (URL-encoded or multipart); nothing when it was not sent.
std::optional<std::string> FormField(const httplib::Request& req, const std::string& name) {
  // URL-encoded fields arrive as params and multipart ones as files. When a request has both under
  // one name, the param is taken. A field sent empty gives an empty string, which differs from one
  // not sent.
  if (req.has_param(name.c_str())) return req.get_param_value(name.c_str());
  if (req.has_file(name.c_str())) return req.get_file_value(name.c_str()).content;
  return std::nullopt;
}

// The name and the port text of a Host header value ("name", "name:port", "[v6]:port").
std::pair<std::string, std::string> SplitHost(std::string_view host) {
  // Brackets stay part of the name, as HostOfAddress writes them: "[::1]:8080" gives "[::1]" and
  // "8080". Without this branch the last colon inside a bare "[::1]" would be taken for the port
  // separator. An unclosed bracket is returned whole, with no port.
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return {std::string(host), {}};
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && rest.front() == ':') return {std::string(host.substr(0, close + 1)), std::string(rest.substr(1))};
    return {std::string(host.substr(0, close + 1)), {}};
  }
  const std::size_t colon = host.rfind(':');
  if (colon == std::string_view::npos) return {std::string(host), {}};
  return {std::string(host.substr(0, colon)), std::string(host.substr(colon + 1))};
}

std::string HostOfAddress(std::string_view address) {
  if (address.find(':') != std::string_view::npos) return "[" + std::string(address) + "]";
  return std::string(address);
}

// Judged by the leading bytes. Input shorter than a signature just fails the comparison, since
// substr cuts at the end. The type has to be right because Harden sends nosniff, which tells
// browsers not to work it out for themselves.
std::string_view ImageType(std::string_view bytes) {
  if (bytes.substr(0, 4) == "GIF8") return "image/gif";
  if (bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return "image/png";
  if (bytes.substr(0, 3) == std::string_view("\xff\xd8\xff", 3)) return "image/jpeg";
  return "application/octet-stream";
}

// Idle and slow connections cost the panel a descriptor and a buffer each, never a worker. A
// phone on a slow network gets longer for its handshake and request than the game service's
// peers do.
server::ConnectionLimits PanelLimits() {
  server::ConnectionLimits limits;
  limits.requestTimeout = std::chrono::seconds(10);
  limits.firstByteTimeout = std::chrono::seconds(10);
  limits.idleTimeout = std::chrono::seconds(5);
  limits.writeTimeout = std::chrono::seconds(10);
  // Bounds the whole request body, 64 KiB, so it also limits the form fields of an action or a
  // login.
  limits.request.maxBody = 64 * 1024;
  limits.workers = kWorkers;
  limits.maxConnections = 256;
  limits.connectionsPerPeer = 32;
  return limits;
}

}  // namespace

// Builds a context just as Start does and drops it at once, so a pair of files can be tested, with
// the same error text, before a panel is started.
bool CheckWebTlsFiles(const std::string& certFile, const std::string& keyFile, std::string* error) {
  return server::MakeTlsContext(certFile, keyFile, error) != nullptr;
}

// Accepts "PORT", "ADDRESS:PORT" and "[V6]:PORT". With a port alone the address keeps WebAddress's
// default. Port 0 is valid and means that Start takes a free one. On failure nothing is returned
// and the reason goes to error, which may be null.
std::optional<WebAddress> ParseWebAddress(std::string_view text, std::string* error) {
  const auto fail = [&](const std::string& why) -> std::optional<WebAddress> {
    if (error) *error = why;
    return std::nullopt;
  };
  WebAddress address;
  std::string_view portText = text;
  if (!text.empty() && text.front() == '[') {
    // For "[::1]:8080" the closing pair is found at 4, so the address is the 3 characters from 1,
    // "::1", and the port text starts at 6. A missing bracket or port is refused here.
    const std::size_t close = text.find("]:");
    if (close == std::string_view::npos) return fail("an IPv6 address is written [ADDRESS]:PORT: " + std::string(text));
    address.address = std::string(text.substr(1, close - 1));
    portText = text.substr(close + 2);
    in6_addr ignored{};
    // Called for its verdict alone. The address is kept as text because that is the form Listen
    // takes.
    if (inet_pton(AF_INET6, address.address.c_str(), &ignored) != 1) {
      return fail("not an IPv6 address: " + address.address);
    }
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    address.address = std::string(text.substr(0, colon));
    portText = text.substr(colon + 1);
    // A colon left in front of the last one means an IPv6 address without brackets: "::1:8080"
    // could be an address with a port or an address alone, so it is refused. An empty address, as
    // in ":8080", is refused too instead of being taken as all interfaces.
    if (address.address.empty() || address.address.find(':') != std::string::npos) {
      return fail("expected [ADDRESS:]PORT: " + std::string(text));
    }
  }
  const auto port = ParseUnsigned(portText);
  // The length test also turns down zero-padded ports such as "000080", whose value alone would
  // pass.
  if (!port || *port > 65535 || portText.size() > 5) return fail("not a port (0 to 65535): " + std::string(portText));
  address.port = static_cast<int>(*port);
  return address;
}

// Start relies on this to decide whether a panel may run without a password. Names other than
// "localhost" are not resolved and count as not loopback, as does an empty address.
bool IsLoopbackAddress(std::string_view address) {
  if (Lower(address) == "localhost") return true;
  const std::string text(address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

// Handlers run on the server's workers at the same time, so state that changes after Start is
// touched only under its mutex. The host sets, the port and the options are filled before the
// server thread begins and only read afterwards, which is why they have none. The route handlers
// hold this object's address, so it must stay where it was built until Stop returns.
class PanelServer::Impl {
 public:
  Impl(PanelAccounts& accounts, PanelOptions options)
      : accounts_(accounts), options_(std::move(options)), server_(PanelLimits()) {
    // Session expiry and login waits go by this clock, which the options can replace. Event
    // polling and action time limits use the real steady clock instead, because they measure
    // actual waiting.
    if (!options_.clock) options_.clock = [] { return std::chrono::steady_clock::now(); };
    catalogue_ = options_.catalogue != nullptr ? options_.catalogue : &gamedata::Catalogue();
    Routes();
  }

  ~Impl() { Stop(); }

  // Checks the settings, then binds the port, then starts the thread; each failure returns before
  // the thread exists. It is meant to be called once for an object, since stopping_ is not set
  // back after Stop.
  bool Start(std::string* error) {
    const auto fail = [&](const std::string& why) {
      if (error) *error = why;
      return false;
    };
    const std::string& address = options_.listen.address;
    // Without a password, being able to reach the port is all that a login needs, so the panel
    // then insists on an address that only this machine can reach.
    if (options_.passwordHash.empty() && !IsLoopbackAddress(address)) {
      return fail("the web panel has no password, so it listens only on a loopback address (127.0.0.1, ::1, "
                  "localhost): set one with tallowby-headless --set-web-password");
    }
    // A value in another form, such as a password typed in plainly, is refused at start instead of
    // turning each login down later.
    if (!options_.passwordHash.empty() && !IsWebPasswordHash(options_.passwordHash)) {
      return fail("[web] password= is not a password hash: set it again with tallowby-headless --set-web-password");
    }
    // True when exactly one of the two is given. Tls looks at the certificate alone, so this test
    // is what lets it stand for the pair.
    if (options_.certFile.empty() != options_.keyFile.empty()) {
      return fail("HTTPS needs both a certificate and its key");
    }
    if (Tls()) {
      std::string why;
      server::TlsContext context = server::MakeTlsContext(options_.certFile, options_.keyFile, &why);
      if (!context) return fail(why);
      // The context is handed over before Listen, so the server has it before the port is open.
      server_.UseTls(std::move(context));
    }
    std::string why;
    // The returned port is the one really bound. It differs from the requested one when that was
    // 0, and both Port and the accepted Host values are built from it.
    const int port = server_.Listen(address, options_.listen.port, &why);
    if (port <= 0) {
      return fail("cannot listen on " + HostOfAddress(address) + ":" +
                  (options_.listen.port == 0 ? std::string("(a free port)") : std::to_string(options_.listen.port)) +
                  ": " + why);
    }
    port_ = port;
    const std::string portText = std::to_string(port);
    allowedHosts_.insert(Lower(HostOfAddress(address)) + ":" + portText);
    allowedHosts_.insert("localhost:" + portText);
    allowedHosts_.insert("127.0.0.1:" + portText);
    for (const std::string& host : options_.hosts) allowedNames_.insert(Lower(host));
    // Last step: from here on handlers may run, so whatever they read without a lock has to be set
    // above this line.
    thread_ = std::thread([this] { server_.Run(); });
    return true;
  }

  // Can be called again, or without a successful Start, because the join is skipped when no thread
  // is running. The destructor relies on that.
  void Stop() {
    {
      const std::lock_guard lock(stopMutex_);
      // Set under the mutex that the waiters hold while they test it. Otherwise a waiter could
      // test the flag, miss the notification and sleep out its whole interval.
      stopping_ = true;
    }
    // Comes before Shutdown so that event streams return and free their workers. Waiting actions
    // see the flag at the end of their current slice, at most 100 ms later.
    stopped_.notify_all();
    if (thread_.joinable()) {
      server_.Shutdown();
      thread_.join();
    }
  }

  int Port() const { return port_; }

 private:
  // The map key is the id, which travels in the cookie. The csrf token goes to the page in the
  // login's answer and must come back in a header, so holding the cookie alone does not allow a
  // POST other than a login.
  struct Session {
    std::string csrf;
    TimePoint lastUsed;
  };
  // Kept for each remote address. A correct password removes the entry, so count means failures in
  // a row.
  struct Failures {
    int count = 0;
    TimePoint last;
    TimePoint waitUntil;
  };

  TimePoint Now() const { return options_.clock(); }
  bool HasPassword() const { return !options_.passwordHash.empty(); }
  bool Tls() const { return !options_.certFile.empty(); }

  // --- guards ---

  bool HostAllowed(const httplib::Request& req) const {
    // A web page elsewhere can point its own domain name at this machine, and the browser would
    // then treat the panel as that page's origin. The Host header still carries the foreign name,
    // so checking it stops such requests, reads included.
    if (!req.has_header("Host")) return false;
    const std::string host = Lower(req.get_header_value("Host"));
    // The second lookup serves hosts= entries written with a port, such as "panel.example:8443",
    // which must match in full.
    if (allowedHosts_.count(host) > 0 || allowedNames_.count(host) > 0) return true;
    // A name of [web] hosts= without a port is answered for on any port (a proxy's).
    return allowedNames_.count(SplitHost(host).first) > 0;
  }

  // An Origin header, when there is one, must be the panel as the browser reached it (over
  // HTTPS when the panel speaks it; either way behind a proxy that may add it).
  bool OriginAllowed(const httplib::Request& req) const {
    // Passing without the header does not let a POST through by itself: apart from a login, Guard
    // still asks for the session's token.
    if (!req.has_header("Origin")) return true;
    const std::string origin = Lower(req.get_header_value("Origin"));
    const std::string host = Lower(req.get_header_value("Host"));
    // Compared with the request's own Host, which Guard has already accepted. An Origin of "null"
    // matches neither form and is refused.
    return origin == "https://" + host || (!Tls() && origin == "http://" + host);
  }

  // The session of the request's cookie; nothing when it has none that is alive.
  std::optional<Session> FindSession(const httplib::Request& req) {
    const std::string id = CookieValue(req, kCookieName);
    if (id.empty()) return std::nullopt;
    const std::lock_guard lock(sessionsMutex_);
    const auto found = sessions_.find(id);
    if (found == sessions_.end()) return std::nullopt;
    // Expired sessions are removed when they are looked up; there is no timer. One that is not
    // asked for again stays until kMaxSessions pushes it out.
    if (Now() - found->second.lastUsed >= options_.sessionIdle) {
      sessions_.erase(found);
      return std::nullopt;
    }
    return found->second;
  }

  // A request the guards let through counts as the session's use; a refused one does not.
  void Touch(const httplib::Request& req) {
    const std::lock_guard lock(sessionsMutex_);
    // Looked up anew, since the session may have been removed by another request after FindSession
    // released the lock. In that case nothing is done, and the session does not come back to life.
    const auto found = sessions_.find(CookieValue(req, kCookieName));
    if (found != sessions_.end()) found->second.lastUsed = Now();
  }

  // The event streams ask this at each poll. It does not renew lastUsed, so a page left open with
  // nothing but its stream still reaches the idle limit.
  bool SessionAlive(const std::string& id) {
    const std::lock_guard lock(sessionsMutex_);
    const auto found = sessions_.find(id);
    if (found == sessions_.end()) return false;
    if (Now() - found->second.lastUsed >= options_.sessionIdle) {
      sessions_.erase(found);
      return false;
    }
    return true;
  }

  // A new session; its id and token. Empty when no random bytes could be had.
  std::pair<std::string, std::string> NewSession(const std::string& replaced) {
    // Made before the lock is taken, and tested before the old session is removed, so a failure of
    // the random source leaves the existing sessions as they were.
    std::string id = RandomHex(kSessionIdBytes);
    std::string csrf = RandomHex(kSessionIdBytes);
    if (id.empty() || csrf.empty()) return {};
    const std::lock_guard lock(sessionsMutex_);
    // The session the browser already had is dropped before the limit is tested. At 64 sessions, a
    // repeated login thus takes its own old place instead of pushing out someone else's.
    if (!replaced.empty()) sessions_.erase(replaced);
    if (sessions_.size() >= kMaxSessions) {
      const auto oldest = std::min_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) {
        return a.second.lastUsed < b.second.lastUsed;
      });
      sessions_.erase(oldest);
    }
    sessions_[id] = Session{csrf, Now()};
    return {id, csrf};
  }

  // Every request passes here before its route. Answers it itself when a guard refuses it.
  httplib::Server::HandlerResponse Guard(const httplib::Request& req, httplib::Response& res) {
    using httplib::Server;
    // The order matters: Host comes first because the Origin test compares against it, and both
    // come before the login exemption, so logins are held to them too.
    if (!HostAllowed(req)) {
      SendError(res, 403, "this panel does not answer for that Host");
      return Server::HandlerResponse::Handled;
    }
    const bool post = req.method == "POST";
    if (post && !OriginAllowed(req)) {
      SendError(res, 403, "a request from another origin is refused");
      return Server::HandlerResponse::Handled;
    }
    // A login has no session or token yet. It passes here and is limited by WaitingSeconds
    // instead.
    if (req.path == "/api/login") return Server::HandlerResponse::Unhandled;
    // The pages hold no account's data (they fetch it from the API), so they load before a login.
    if (!post && req.path.rfind("/api/", 0) != 0) return Server::HandlerResponse::Unhandled;
    const std::optional<Session> session = FindSession(req);
    // On a panel without a password, reads go through with no session. A POST does not: it needs a
    // token, so the page has to call the login once even then.
    if (!session && HasPassword()) {
      SendError(res, 401, "not logged in");
      return Server::HandlerResponse::Handled;
    }
    if (post && (!session || !SameSecret(req.get_header_value("X-CSRF-Token"), session->csrf))) {
      SendError(res, 403, "the request lacks the session's X-CSRF-Token");
      return Server::HandlerResponse::Handled;
    }
    // Placed after the refusals, so a request with a wrong token cannot keep a session alive.
    if (session) Touch(req);
    return Server::HandlerResponse::Unhandled;
  }

  static void Harden(const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Content-Security-Policy", kContentSecurityPolicy);
    // A handler that set its own caching keeps it. Other API answers must not be stored by a
    // browser or proxy, since they show account data.
    if (!res.has_header("Cache-Control") && req.path.rfind("/api/", 0) == 0) {
      res.set_header("Cache-Control", "no-store");
    }
  }

  // --- login ---

  // The seconds `peer` still waits before its next login; 0 when it may try.
  std::int64_t WaitingSeconds(const std::string& peer) {
    const std::lock_guard lock(failuresMutex_);
    const auto found = failures_.find(peer);
    if (found == failures_.end()) return 0;
    const auto left = found->second.waitUntil - Now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    // Rounded up, so a client that waits as long as Retry-After says is not turned away again:
    // 59.2 s left is reported as 60.
    return std::max<std::int64_t>(1, std::chrono::ceil<std::chrono::seconds>(left).count());
  }

  void Failed(const std::string& peer) {
    std::string line;
    {
      const std::lock_guard lock(failuresMutex_);
      const TimePoint now = Now();
      // Each failure sweeps the whole map, which keeps it from growing with addresses long gone.
      // Both conditions must hold, so an entry is not dropped while its wait still runs. The sweep
      // may also remove this peer's own old entry, and the count below then starts at 1.
      for (auto it = failures_.begin(); it != failures_.end();) {
        const bool quiet = now - it->second.last >= kForgetFailures && now >= it->second.waitUntil;
        it = quiet ? failures_.erase(it) : std::next(it);
      }
      Failures& failures = failures_[peer];
      ++failures.count;
      failures.last = now;
      line = "web panel: wrong password from " + peer + " (" + std::to_string(failures.count) + " in a row)";
      if (failures.count >= kFreeFailures) {
        // The fifth failure gives 0 doublings and 60 s, the sixth 120 s, the tenth 1920 s. From
        // the eleventh on, 6 doublings would give 3840 s, which is cut to 3600. The cap on
        // doublings also keeps the shift in range however large the count gets.
        const int doublings = std::min(failures.count - kFreeFailures, 6);
        const auto wait = std::min<std::chrono::seconds>(kFirstWait * (1 << doublings), kLongestWait);
        failures.waitUntil = now + wait;
        line += "; it waits " + std::to_string(wait.count()) + " s before its next login";
      }
    }
    // Written after the lock is released, so a slow log does not hold up other logins.
    if (options_.log) options_.log(line);
  }

  void Login(const httplib::Request& req, httplib::Response& res) {
    const std::string& peer = req.remote_addr;
    // Tested before the password is looked at, so a waiting address costs no password check, and
    // even the right password has to wait. Attempts made during the wait are not counted as
    // failures and do not lengthen it.
    if (const std::int64_t wait = WaitingSeconds(peer); wait > 0) {
      res.set_header("Retry-After", std::to_string(wait));
      SendError(res, 429, "too many wrong passwords: wait " + std::to_string(wait) + " s");
      return;
    }
    if (HasPassword()) {
      const std::optional<std::string> password = FormField(req, "password");
      // A missing field is a malformed request, not a wrong guess, so it is not counted against
      // the address.
      if (!password) {
        SendError(res, 400, "the form field password is missing");
        return;
      }
      if (!CheckWebPassword(*password, options_.passwordHash)) {
        Failed(peer);
        SendError(res, 401, "wrong password");
        return;
      }
      const std::lock_guard lock(failuresMutex_);
      failures_.erase(peer);
    }
    // With no password set, this is all a login does. The cookie sent along names the session to
    // replace, so logging in gives a new id instead of reusing the old one.
    const auto [id, csrf] = NewSession(CookieValue(req, kCookieName));
    if (id.empty()) {
      SendError(res, 500, "no session could be made");
      return;
    }
    // HttpOnly keeps the id from page scripts, and SameSite=Strict keeps the browser from sending
    // it with requests that start on other sites. No lifetime is given, so the cookie goes with
    // the browser session; the idle limit is kept on this side.
    std::string cookie = std::string(kCookieName) + "=" + id + "; HttpOnly; SameSite=Strict; Path=/";
    // The header covers a proxy that speaks HTTPS to the browser and plain HTTP to the panel. Over
    // plain HTTP the mark must be left off, because browsers do not generally accept or return
    // such cookies there.
    if (Tls() || Lower(req.get_header_value("X-Forwarded-Proto")) == "https") cookie += "; Secure";
    res.set_header("Set-Cookie", cookie);
    // The only answer that carries the token. A page that loses it has to log in again.
    SendJson(res, 200, "{\"csrf\":\"" + csrf + "\"}");
  }

  void Logout(const httplib::Request& req, httplib::Response& res) {
    {
      const std::lock_guard lock(sessionsMutex_);
      // Event streams of this session find it gone at their next poll and end themselves.
      sessions_.erase(CookieValue(req, kCookieName));
    }
    // Max-Age=0 makes the browser delete the cookie. Name and path must match those of the login,
    // or it would keep the old one.
    res.set_header("Set-Cookie", std::string(kCookieName) + "=; HttpOnly; SameSite=Strict; Path=/; Max-Age=0");
    SendJson(res, 200, "{}");
  }

  // --- accounts ---

  std::string AccountJson(const AccountView& view) const {
    std::string out = "{\"qq\":";
    AppendJson(out, view.qq);
    out += ",\"state\":\"";
    out += StateWord(view.state);
    out += '"';
    if (view.snapshot) {
      const std::string snapshot = gamedata::SnapshotJson(*view.snapshot, *catalogue_);
      // Splices two JSON objects. The snapshot's text is added from its second character on, so
      // its opening brace goes and its closing brace ends the joined object:
      // {"qq":"1","state":"stopped" and {"a":2} become {"qq":"1","state":"stopped","a":2}. An
      // empty "{}" is skipped, since it would leave a comma with nothing after it.
      if (snapshot.size() > 2) {
        out += ',';
        out.append(snapshot, 1, std::string::npos);
        return out;
      }
    }
    out += '}';
    return out;
  }

  // The account named by the path, or an error answer already given.
  std::optional<AccountView> FindAccount(const httplib::Request& req, httplib::Response& res) {
    const std::string qq = req.matches[1];
    // Holding the text to digits here lets later code put the number into error texts and a
    // download's file name without escaping. The 20-digit bound is the same as in the page route.
    if (!AllDigits(qq) || qq.size() > 20) {
      SendError(res, 400, "an account is a QQ number (digits only)");
      return std::nullopt;
    }
    for (AccountView& view : accounts_.Accounts()) {
      // Hands back the view itself, so the handler works on one state of the account even if the
      // account moves on meanwhile.
      if (view.qq == qq) return std::move(view);
    }
    SendError(res, 404, "no such account: " + qq);
    return std::nullopt;
  }

  void AllAccounts(httplib::Response& res) {
    std::string out = "[";
    for (const AccountView& view : accounts_.Accounts()) {
      if (out.size() > 1) out += ',';
      out += AccountJson(view);
    }
    out += ']';
    SendJson(res, 200, out);
  }

  void Log(const httplib::Request& req, httplib::Response& res) {
    // Starts at 0, so a request without since gets the lines numbered from 1 on that the snapshot
    // holds.
    std::uint64_t since = 0;
    if (req.has_param("since")) {
      const auto parsed = ParseUnsigned(req.get_param_value("since"));
      if (!parsed) {
        SendError(res, 400, "since is a line's sequence number (digits only)");
        return;
      }
      since = *parsed;
    }
    const auto view = FindAccount(req, res);
    if (!view) return;
    std::string out = "{\"lines\":[";
    std::uint64_t last = 0;
    if (view->snapshot) {
      // Taken from the snapshot, not from the lines sent, so the client gets a position to ask
      // from even when nothing is new. It is 0 for an account without a snapshot.
      last = view->snapshot->lastLogSequence;
      bool first = true;
      for (const gamedata::LoggedLine& line : *view->snapshot->log) {
        // The line numbered since is left out: after "last":41, asking with since=41 returns 42
        // and up.
        if (line.sequence <= since) continue;
        if (!first) out += ',';
        first = false;
        out += "{\"seq\":" + std::to_string(line.sequence) + ",\"text\":";
        AppendGbJson(out, line.text);
        out += '}';
      }
    }
    out += "],\"last\":" + std::to_string(last) + "}";
    SendJson(res, 200, out);
  }

  void CaptchaImage(const httplib::Request& req, httplib::Response& res) {
    const auto view = FindAccount(req, res);
    if (!view) return;
    const std::optional<std::string> image = accounts_.CaptchaImage(view->qq);
    if (!image) {
      SendError(res, 404, "this account waits for no captcha");
      return;
    }
    // A later captcha comes from the same address, so a stored copy would show the wrong picture.
    res.set_header("Cache-Control", "no-store");
    res.set_content(*image, std::string(ImageType(*image)));
  }

  void AnswerCaptcha(const httplib::Request& req, httplib::Response& res) {
    const std::optional<std::string> code = FormField(req, "code");
    // Checked before the account is looked up, so what reaches AnswerCaptcha is 1 to 32 ASCII
    // letters and digits.
    const bool valid = code && !code->empty() && code->size() <= kMaxCaptchaCode &&
                       std::all_of(code->begin(), code->end(), [](char c) {
                         return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                       });
    if (!valid) {
      SendError(res, 400, "the form field code must be the captcha's letters and digits");
      return;
    }
    const auto view = FindAccount(req, res);
    if (!view) return;
    // The captcha may have been answered or given up since the page loaded its image. That is a
    // conflict with the present state rather than bad input, hence 409.
    if (!accounts_.AnswerCaptcha(view->qq, *code)) {
      SendError(res, 409, "this account waits for no captcha");
      return;
    }
    SendJson(res, 200, "{}");
  }

  // --- actions ---

  // One answer for a request that runs on an account's loop: the action's own, or the reason
  // it has none. Whoever gives it first gives it.
  struct PendingAnswer {
    std::promise<ActionAnswer> promise;
    std::atomic<bool> answered{false};
    void Give(ActionAnswer answer) {
      // A promise throws if it is set twice. The exchange lets the first caller through and makes
      // later ones do nothing, such as the Unrun destructor after a normal run.
      if (!answered.exchange(true)) promise.set_value(std::move(answer));
    }
  };
  // Held only by the task: an account whose run ends before its loop ran the task drops it, and
  // the request is answered at once instead of at its time limit.
  struct Unrun {
    std::shared_ptr<PendingAnswer> pending;
    ~Unrun() {
      if (pending) pending->Give({409, ErrorJson("the account's run ended before the request ran")});
    }
  };

  void Action(const httplib::Request& req, httplib::Response& res) {
    const auto view = FindAccount(req, res);
    if (!view) return;
    // The fields are checked before the login state, so a faulty request is told what is wrong
    // with it even while the account is offline.
    PreparedAction prepared = PrepareAction(req.matches[2].str(), FormFields(req), *catalogue_);
    if (!prepared.run) {
      SendJson(res, prepared.refusal.status, prepared.refusal.json);
      return;
    }
    // This view may be out of date by the time the task is posted. The result of Post and the
    // Unrun answer cover a run that ends in between.
    if (view->state != RunState::kLoggedIn) {
      SendError(res, 409, "the account is not logged in");
      return;
    }
    auto pending = std::make_shared<PendingAnswer>();
    std::future<ActionAnswer> answer = pending->promise.get_future();
    auto unrun = std::make_shared<Unrun>();
    unrun->pending = pending;
    // The task owns what it uses through unrun and the moved run, and refers to nothing on this
    // stack frame, because the frame may be gone before the loop gets to it.
    const bool posted = accounts_.Post(view->qq, [unrun, run = std::move(prepared.run)](app::Client& client) {
      try {
        // run's exceptions are turned into a 500 here, so they do not travel into the account's
        // loop.
        unrun->pending->Give(run(client));
      } catch (const std::exception&) {
        unrun->pending->Give({500, ErrorJson("the request failed on the account's loop")});
      }
    });
    // Gives up this function's own reference. Were it kept, the destructor could not fire while
    // the request waits, and a dropped task would be noticed only at the time limit.
    unrun.reset();
    if (!posted) {
      SendError(res, 409, "the account's run has ended");
      return;
    }
    // Waited for in slices, so that stopping the panel is not held up by an account's slow loop.
    const auto end = std::chrono::steady_clock::now() + options_.actionTimeout;
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      const auto left = end - std::chrono::steady_clock::now();
      // Giving up does not take the task back, so the account may still carry it out. That is why
      // the message says so, and a client should look at the state before repeating the request.
      if (left <= std::chrono::steady_clock::duration::zero()) {
        SendError(res, 504, "the account did not run the request in time; it may still run");
        return;
      }
      // Near the end the slice shrinks to what is left: with 30 ms to go it waits 30 ms, not 100.
      const auto slice = std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(100));
      if (answer.wait_for(slice) == std::future_status::ready) break;
      std::unique_lock lock(stopMutex_);
      if (stopping_) {
        SendError(res, 503, "the panel is stopping");
        return;
      }
    }
    ActionAnswer given = answer.get();
    SendJson(res, given.status, given.json);
  }

  // --- pages ---

  // A file of the pages; a request that holds its entity tag gets 304 and no body.
  static void ServeAsset(const WebAsset& asset, const httplib::Request& req, httplib::Response& res) {
    res.set_header("ETag", std::string(asset.etag));
    // Asked again each time, so a new build's pages are taken at once; the tag makes that cheap.
    res.set_header("Cache-Control", "no-cache");
    // An exact comparison with a single tag. A list of tags or "*" does not match and gets the
    // full file, which costs bytes but is still a correct answer.
    if (req.get_header_value("If-None-Match") == asset.etag) {
      res.status = 304;
      return;
    }
    res.set_content(std::string(asset.bytes), std::string(asset.contentType));
  }

  // The cards and themes the pages choose from and show orders with: every named theme, and every
  // named card with its theme, price and recipe.
  void CatalogueJson(httplib::Response& res) const {
    std::string out = "{\"themes\":[";
    bool first = true;
    // Ids are walked from 1 up to and including the maximum, and those without a name are left
    // out. The index in the JSON arrays is therefore not the id; the pages must go by the id
    // field.
    for (int id = 1; id <= gamedata::CardCatalogue::kMaxThemeId; ++id) {
      const gamedata::ThemeInfo& theme = catalogue_->Theme(id);
      if (theme.name.empty()) continue;
      out += first ? "{" : ",{";
      first = false;
      out += "\"id\":" + std::to_string(id) + ",\"name\":";
      AppendGbJson(out, theme.name);
      out += '}';
    }
    out += "],\"cards\":[";
    first = true;
    for (int id = 1; id <= gamedata::CardCatalogue::kMaxCardId; ++id) {
      const gamedata::CardInfo& card = catalogue_->Card(id);
      if (card.name.empty()) continue;
      out += first ? "{" : ",{";
      first = false;
      out += "\"id\":" + std::to_string(id) + ",\"name\":";
      AppendGbJson(out, card.name);
      // The catalogue holds these numbers as text. Empty or non-numeric text becomes 0, so the
      // JSON has a number in each of these fields.
      out += ",\"theme\":" + std::to_string(ParseUnsigned(card.themeId).value_or(0)) +
             ",\"price\":" + std::to_string(ParseUnsigned(card.price).value_or(0)) + ",\"recipe\":[";
      const gamedata::ComposeRecipe& recipe = catalogue_->Recipe(id);
      std::string_view required = recipe.requiredIds;
      bool firstSource = true;
      while (!required.empty()) {
        // Walks a comma-separated list and skips parts that are not numbers: "12,,7" gives 12,7.
        // Without a comma the part runs to the end, and the clamp below keeps remove_prefix inside
        // the view, so the loop ends with it empty.
        const std::size_t comma = std::min(required.find(','), required.size());
        if (const auto source = ParseUnsigned(required.substr(0, comma))) {
          out += (firstSource ? "" : ",") + std::to_string(*source);
          firstSource = false;
        }
        required.remove_prefix(std::min(comma + 1, required.size()));
      }
      out += "],\"seconds\":" + std::to_string(ParseUnsigned(recipe.refineSeconds).value_or(0)) + '}';
    }
    out += "]}";
    SendJson(res, 200, out);
  }

  // --- events ---

  struct Seen {
    std::uint64_t version = 0;
    std::uint64_t lastLine = 0;
    RunState state = RunState::kStarting;
    std::set<gamedata::NoticeCause> notices;
  };
  // Belongs to one connection and is used by its worker alone, so it needs no lock. The shared_ptr
  // keeps it alive after Events has returned, for as long as the provider is in use.
  struct Stream {
    std::string session;  // empty: a panel without password, and no login
    std::map<std::string, Seen> seen;
    bool greeted = false;
    TimePoint lastWrite = std::chrono::steady_clock::now();
  };

  static Seen SeenOf(const AccountView& view) {
    Seen seen;
    seen.state = view.state;
    if (view.snapshot) {
      seen.version = view.snapshot->version;
      seen.lastLine = view.snapshot->lastLogSequence;
      for (const gamedata::SnapshotNotice& notice : *view.snapshot->notices) seen.notices.insert(notice.cause);
    }
    return seen;
  }

  // The events of what changed since the stream last looked.
  std::string Changes(Stream& stream) {
    std::string out;
    for (const AccountView& view : accounts_.Accounts()) {
      const Seen now = SeenOf(view);
      const auto found = stream.seen.find(view.qq);
      const Seen before = found != stream.seen.end() ? found->second : Seen{};
      std::string qq;
      AppendJson(qq, view.qq);
      if (view.snapshot) {
        for (const gamedata::LoggedLine& line : *view.snapshot->log) {
          if (line.sequence <= before.lastLine) continue;
          out += "event: line\ndata: {\"qq\":" + qq + ",\"seq\":" + std::to_string(line.sequence) + ",\"text\":";
          AppendGbJson(out, line.text);
          out += "}\n\n";
        }
        for (const gamedata::SnapshotNotice& notice : *view.snapshot->notices) {
          // Notices are told apart by cause alone. One that stays is not sent again even if its
          // text changes; one that went away and comes back is sent anew, because the remembered
          // set is replaced at each look.
          if (before.notices.count(notice.cause) > 0) continue;
          out += "event: notice\ndata: {\"qq\":" + qq + ",\"cause\":";
          AppendJson(out, gamedata::Notices::Key(notice.cause));
          out += ",\"title\":";
          AppendGbJson(out, notice.title);
          out += ",\"text\":";
          AppendGbJson(out, notice.text);
          out += "}\n\n";
        }
      }
      // The first look at an unknown account gives a state event even if its values equal the
      // defaults.
      if (found == stream.seen.end() || now.version != before.version || now.state != before.state) {
        out += "event: state\ndata: {\"qq\":" + qq + ",\"state\":\"" + std::string(StateWord(view.state)) +
               "\",\"version\":" + std::to_string(now.version) + "}\n\n";
      }
      stream.seen[view.qq] = now;
    }
    return out;
  }

  // Waits `interval` or until the panel stops; true when it stops.
  bool WaitOrStop(std::chrono::milliseconds interval) {
    std::unique_lock lock(stopMutex_);
    // The condition is tested before waiting as well, so a stop that came earlier returns at once.
    // It also guards against wake-ups without a cause.
    return stopped_.wait_for(lock, interval, [this] { return stopping_; });
  }

  // Whose event streams a request's counts among: its session's, or its address's without one.
  std::string StreamOwner(const std::string& session, const httplib::Request& req) const {
    // The prefixes keep the two kinds of owner apart in one map, whatever a key contains.
    return session.empty() ? "address " + req.remote_addr : "session " + session;
  }

  // Counts an event stream in; false when its owner or the panel has as many as it may.
  bool OpenStream(const std::string& owner, httplib::Response& res) {
    const std::lock_guard lock(streamsMutex_);
    int& mine = streamsOf_[owner];
    if (mine >= kEventStreamsPerSession) {
      res.set_header("Retry-After", "5");
      SendError(res, 429, "this session has " + std::to_string(mine) + " event streams open already");
      return false;
    }
    if (streams_ >= kMaxEventStreams) {
      // The lookup above has created an entry for a new owner. It is removed here so that refused
      // owners do not pile up in the map.
      if (mine == 0) streamsOf_.erase(owner);
      SendError(res, 503, "too many event streams are open");
      return false;
    }
    ++mine;
    ++streams_;
    return true;
  }

  void CloseStream(const std::string& owner) {
    const std::lock_guard lock(streamsMutex_);
    --streams_;
    const auto found = streamsOf_.find(owner);
    // The owner's entry goes with its last stream, so the map holds just those with streams open.
    if (found != streamsOf_.end() && --found->second <= 0) streamsOf_.erase(found);
  }

  void Events(const httplib::Request& req, httplib::Response& res) {
    auto stream = std::make_shared<Stream>();
    stream->session = CookieValue(req, kCookieName);
    // A cookie of an ended session counts as none, so a browser with an old cookie is counted by
    // its address.
    if (!stream->session.empty() && !SessionAlive(stream->session)) stream->session.clear();
    const std::string owner = StreamOwner(stream->session, req);
    if (!OpenStream(owner, res)) return;
    // Takes the present state as already seen, so the stream reports what happens from now on.
    // Older lines are to be had from the log route.
    for (const AccountView& view : accounts_.Accounts()) stream->seen[view.qq] = SeenOf(view);
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Accel-Buffering", "no");  // nginx passes the events on as they come
    // The server calls the first function again and again until it returns false or the sink is
    // done, and the second when the response is finished with, which gives the stream's place
    // back. The worker is held all that time.
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, stream](std::size_t, httplib::DataSink& sink) {
          if (!stream->greeted) {
            // Writing at once lets the browser see an open stream without waiting for an event.
            // The retry value is the reconnect delay in milliseconds, and a line that starts with
            // a colon is a comment, which event readers ignore.
            stream->greeted = true;
            static constexpr std::string_view kHello = "retry: 3000\n: connected\n\n";
            return sink.write(kHello.data(), kHello.size());
          }
          if (WaitOrStop(options_.eventPoll)) return false;
          // A stream nobody reads any more ends now, not at its next keep-alive.
          if (sink.is_writable && !sink.is_writable()) return false;
          // A stream that began with a session ends with it, even on a panel without a password.
          // One without a session goes on only where no password is set. The end event lets the
          // page tell this from a lost connection.
          if ((HasPassword() || !stream->session.empty()) && !SessionAlive(stream->session)) {
            static constexpr std::string_view kEnd = "event: end\ndata: {}\n\n";
            sink.write(kEnd.data(), kEnd.size());
            sink.done();
            return true;
          }
          std::string events = Changes(*stream);
          const auto now = std::chrono::steady_clock::now();
          // A comment is sent only after a quiet spell, since real events also show that the
          // connection lives.
          if (events.empty() && now - stream->lastWrite >= options_.eventKeepAlive) events = ": keep-alive\n\n";
          if (events.empty()) return true;
          stream->lastWrite = now;
          return sink.write(events.data(), events.size());
        },
        [this, owner](bool) { CloseStream(owner); });
  }

  void History(const httplib::Request& req, httplib::Response& res, bool csv) {
    const auto view = FindAccount(req, res);
    if (!view) return;
    const std::optional<std::string> range =
        req.has_param("range") ? std::optional<std::string>(req.get_param_value("range")) : std::nullopt;
    // Wall-clock seconds since 1970, not the panel's own clock, because a chart's range is counted
    // back from the present date.
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const HistoryAnswer answer = csv ? HistoryCsvAnswer(options_.history.get(), view->qq)
                                     : HistoryChartAnswer(options_.history.get(), view->qq, req.matches[2].str(), range, now);
    if (!answer.error.empty()) return SendError(res, answer.status, answer.error);
    // The number consists of digits, as FindAccount has checked, so it needs no quoting. The
    // attachment mark makes the browser save the file instead of showing it.
    if (csv) res.set_header("Content-Disposition", "attachment; filename=\"history-" + view->qq + ".csv\"");
    res.set_content(answer.body, answer.contentType);
  }

  // Called from the constructor, so the table is complete before Start. Patterns must match a
  // whole path, and [^/]+ does not cross a slash, so the route for one account does not catch the
  // longer paths below it.
  void Routes() {
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return Guard(req, res); });
    server_.set_post_routing_handler(&Impl::Harden);
    server_.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
          // Answers the panel wrote itself keep their message.
          if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
          SendError(res, res.status, res.status == 404 ? "no such page" : "the request was refused");
          return httplib::Server::HandlerResponse::Handled;
        }));
    // A handler that throws gives a plain 500, and the exception's text is not shown to the
    // client.
    server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
      SendError(res, 500, "the panel failed to answer");
    });

    server_.Post("/api/login", [this](const httplib::Request& req, httplib::Response& res) { Login(req, res); });
    server_.Post("/api/logout", [this](const httplib::Request& req, httplib::Response& res) { Logout(req, res); });
    server_.Get("/api/accounts", [this](const httplib::Request&, httplib::Response& res) { AllAccounts(res); });
    server_.Get(R"(/api/accounts/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
      if (const auto view = FindAccount(req, res)) SendJson(res, 200, AccountJson(*view));
    });
    server_.Get(R"(/api/accounts/([^/]+)/log)",
                [this](const httplib::Request& req, httplib::Response& res) { Log(req, res); });
    server_.Get(R"(/api/accounts/([^/]+)/captcha)",
                [this](const httplib::Request& req, httplib::Response& res) { CaptchaImage(req, res); });
    server_.Post(R"(/api/accounts/([^/]+)/captcha)",
                 [this](const httplib::Request& req, httplib::Response& res) { AnswerCaptcha(req, res); });
    // The names repeat kActionNames. A new action has to be added in both places, or its path is
    // answered with 404 before PrepareAction sees it.
    server_.Post(R"(/api/accounts/([^/]+)/(switches|orders|collect|refine|start|draw|plan|sell|move|goal))",
                 [this](const httplib::Request& req, httplib::Response& res) { Action(req, res); });
    // Whether the panel asks for a password: a page that has no token yet (a new tab) logs in
    // without asking when it does not.
    server_.Get("/api/session", [this](const httplib::Request&, httplib::Response& res) {
      // With a password set, Guard has already answered 401 to a request without a session, so
      // "true" reaches logged-in pages and "false" anyone.
      SendJson(res, 200, std::string("{\"password\":") + (HasPassword() ? "true" : "false") + "}");
    });
    server_.Get("/api/catalogue", [this](const httplib::Request&, httplib::Response& res) { CatalogueJson(res); });
    // The single-page app answers its own addresses, so a link to an account or to its captcha
    // (a notice's) opens the page there.
    const auto page = [](const httplib::Request& req, httplib::Response& res) { ServeAsset(WebIndexPage(), req, res); };
    server_.Get("/", page);
    // Takes the same 1 to 20 digits as FindAccount. The page loads whether or not the account
    // exists; its API calls find that out.
    server_.Get(R"(/accounts/(\d{1,20})(/captcha)?)", page);
    // Names are lower-case letters with one dot, so a page file called "app2.js" or kept in a
    // folder would not be served until this pattern is widened.
    server_.Get(R"(/([a-z]+\.(?:js|css)))", [](const httplib::Request& req, httplib::Response& res) {
      const WebAsset* asset = FindWebAsset(req.path);
      if (asset == nullptr) {
        SendError(res, 404, "no such page");
        return;
      }
      ServeAsset(*asset, req, res);
    });
    server_.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) { Events(req, res); });
    server_.Get(R"(/api/accounts/([^/]+)/history/([^/]+)\.svg)",
                [this](const httplib::Request& req, httplib::Response& res) { History(req, res, false); });
    server_.Get(R"(/api/accounts/([^/]+)/history\.csv)",
                [this](const httplib::Request& req, httplib::Response& res) { History(req, res, true); });
  }

  // Held by reference, so the accounts must outlive the panel, including the time Stop needs to
  // finish running handlers.
  PanelAccounts& accounts_;
  PanelOptions options_;
  const gamedata::CardCatalogue* catalogue_ = nullptr;
  server::GuardedHttpServer server_;
  std::thread thread_;
  int port_ = 0;
  std::set<std::string> allowedHosts_;  // exact Host values (lower case)
  std::set<std::string> allowedNames_;  // [web] hosts= (lower case)

  // No method here holds two of the four mutexes at once, so they need no order among themselves.
  // Keep it that way, or fix an order first.
  std::mutex sessionsMutex_;
  std::map<std::string, Session> sessions_;
  std::mutex failuresMutex_;
  std::map<std::string, Failures> failures_;
  std::mutex streamsMutex_;
  int streams_ = 0;
  std::map<std::string, int> streamsOf_;  // open event streams by StreamOwner

  std::mutex stopMutex_;
  std::condition_variable stopped_;
  // Guarded by stopMutex_ and read by streams and waiting actions.
  bool stopping_ = false;
};

PanelServer::PanelServer(PanelAccounts& accounts, PanelOptions options)
    : impl_(std::make_unique<Impl>(accounts, std::move(options))) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
PanelServer::~PanelServer() = default;
bool PanelServer::Start(std::string* error) { return impl_->Start(error); }
int PanelServer::Port() const { return impl_->Port(); }
void PanelServer::Stop() { impl_->Stop(); }

}  // namespace tallowby::panel
