// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A running service on a free loopback port and HTTP peers that keep their own cookies.

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "server/digest.h"
#include "server/game_server.h"
#include "text/encoding.h"
#include "text/text.h"

namespace httplib {
class Client;
}

namespace tallowby::server::testing {

inline constexpr const char* kCode = "K7PX";

// Unix time of today's `hour`:00 in the local time zone, so stealing-hour tests hold in any zone.
std::int64_t LocalTimeAt(int hour);

// A fixed captcha and seed, test control on, the clock at today's noon.
ServerOptions TestOptions();

// A non-loopback IPv4 address of this machine; empty when it has none.
std::string OwnNonLoopbackAddress();

// Header names compare without regard to case, as HTTP has it.
struct HeaderNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// The parts of an HTTP answer the tests look at.
struct Reply {
  int status = 0;
  std::string body;
  std::multimap<std::string, std::string, HeaderNameLess> headers;

  // The first value of the header; "" when there is none. Named as in cpp-httplib's Response,
  // which this stands in for.
  std::string get_header_value(const std::string& name) const;
};

// The card ids of one box group of a profile answer as the service wrote it (location 0: the
// ExchangeBox, 1: the SafeBox), empty slots left out. Read without the client's readers.
std::multiset<int> GroupCards(const std::string& answer, int location);

// Empty when no answer came (no connection, a broken answer).
using Result = std::optional<Reply>;

class Peer {
 public:
  explicit Peer(int port);
  ~Peer();
  Peer(Peer&&) noexcept;
  Peer& operator=(Peer&&) noexcept;

  Result Get(const std::string& path);
  Result Post(const std::string& path, const std::string& body);
  // The body of a POST; "" when no answer came.
  std::string Body(const std::string& path, const std::string& body);
  // The body as the client's game request sees it: converted to GB18030.
  std::string Gb(const std::string& path, const std::string& body) { return text::Utf8ToGb18030(Body(path, body)); }

  std::map<std::string, std::string>& Cookies() { return cookies_; }

  // Fetches a captcha and logs in with the digest the client computes from the password.
  bool Login(std::int64_t qq, const std::string& password, const std::string& code = kCode);

 private:
  std::string CookieHeader() const;
  Result Keep(Result result);

  std::unique_ptr<httplib::Client> client_;
  std::map<std::string, std::string> cookies_;
};

}  // namespace tallowby::server::testing
