#pragma once
// A running service on a free loopback port and HTTP peers that keep their own cookies.

#include <httplib.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "server/digest.h"
#include "server/game_server.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::server::testing {

inline constexpr const char* kCode = "K7PX";

// Unix time of today's `hour`:00 in the local time zone, so stealing-hour tests hold in any zone.
inline std::int64_t LocalTimeAt(int hour) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = hour;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

inline ServerOptions TestOptions() {
  ServerOptions options;
  options.captcha = kCode;
  options.seed = 42;
  options.seedGiven = true;
  options.testControl = true;
  options.fixedTime = LocalTimeAt(12);
  return options;
}

class Peer {
 public:
  explicit Peer(int port) : client_("127.0.0.1", port) {}

  httplib::Result Get(const std::string& path) { return Keep(client_.Get(path.c_str(), Headers())); }
  httplib::Result Post(const std::string& path, const std::string& body) {
    return Keep(client_.Post(path.c_str(), Headers(), body, "application/x-www-form-urlencoded"));
  }
  // The body of a POST; "" when no answer came.
  std::string Body(const std::string& path, const std::string& body) {
    auto result = Post(path, body);
    return result ? result->body : std::string();
  }
  // The body as the client's game request sees it: converted to GB18030.
  std::string Gb(const std::string& path, const std::string& body) { return text::Utf8ToGb18030(Body(path, body)); }

  std::map<std::string, std::string>& Cookies() { return cookies_; }

  // Fetches a captcha and logs in with the digest the client computes from the password.
  bool Login(std::int64_t qq, const std::string& password, const std::string& code = kCode) {
    if (!Get("/getimage")) return false;
    const std::string p = LoginDigest(PasswordDigest(password), code);
    const std::string body = "u1=http%3A%2F%2Fimg.local%2Fqzone%2Ftoolbar%2Floginsucc.html%3Fpara%3DblogComment"
                             "&fp=loginerroralert&h=1&u=" +
                             std::to_string(qq) + "&p=" + p + "&verifycode=" + code + "&aid=15000101&from_ui=1";
    auto result = Post("/login", body);
    return result && text::Find(result->body, text::Gb("登陆成功")) != -1;
  }

 private:
  httplib::Headers Headers() const {
    httplib::Headers headers;
    std::string cookie;
    for (const auto& [name, value] : cookies_) cookie += (cookie.empty() ? "" : "; ") + name + "=" + value;
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    return headers;
  }
  httplib::Result Keep(httplib::Result result) {
    if (!result) return result;
    const auto range = result->headers.equal_range("Set-Cookie");
    for (auto it = range.first; it != range.second; ++it) {
      const std::string first = it->second.substr(0, it->second.find(';'));
      const auto eq = first.find('=');
      if (eq != std::string::npos) cookies_[first.substr(0, eq)] = first.substr(eq + 1);
    }
    return result;
  }

  httplib::Client client_;
  std::map<std::string, std::string> cookies_;
};

}  // namespace tallowby::server::testing
