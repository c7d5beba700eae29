// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/service_support.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <strings.h>

#include <regex>

namespace tallowby::server::testing {
namespace {

// Carries over what the tests read; empty when cpp-httplib got no answer.
Result FromHttplib(const httplib::Result& result) {
  if (!result) return std::nullopt;
  Reply reply;
  reply.status = result->status;
  reply.body = result->body;
  // Repeated headers, such as several Set-Cookie lines, all stay, which Keep relies on.
  reply.headers.insert(result->headers.begin(), result->headers.end());
  return reply;
}

}  // namespace

std::int64_t LocalTimeAt(int hour) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = hour;
  local.tm_min = 0;
  local.tm_sec = 0;
  // -1 makes mktime work out daylight saving for the requested hour. The flag for the current time
  // could be wrong on a changeover day and shift the result.
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

std::string OwnNonLoopbackAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::string found;
  for (ifaddrs* it = list; it && found.empty(); it = it->ifa_next) {
    // An interface can be listed without an address, so the pointer is checked before the family
    // is read.
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof text);
    if (!std::string(text).starts_with("127.")) found = text;
  }
  freeifaddrs(list);
  return found;
}

ServerOptions TestOptions() {
  ServerOptions options;
  // The same code is Login's default, so peers can log in without reading the captcha image.
  options.captcha = kCode;
  options.seed = 42;
  options.seedGiven = true;
  options.testControl = true;
  options.fixedTime = LocalTimeAt(12);
  return options;
}

// With this order, a lookup of "set-cookie" also finds "Set-Cookie".
bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

std::string Reply::get_header_value(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

Peer::Peer(int port) : client_(std::make_unique<httplib::Client>("127.0.0.1", port)) {}
// The destructor and moves are defaulted here because the header only declares httplib::Client,
// and unique_ptr needs the complete type to delete it.
Peer::~Peer() = default;
Peer::Peer(Peer&&) noexcept = default;
Peer& Peer::operator=(Peer&&) noexcept = default;

Result Peer::Get(const std::string& path) {
  httplib::Headers headers;
  if (const std::string cookie = CookieHeader(); !cookie.empty()) headers.emplace("Cookie", cookie);
  return Keep(FromHttplib(client_->Get(path.c_str(), headers)));
}

Result Peer::Post(const std::string& path, const std::string& body) {
  httplib::Headers headers;
  if (const std::string cookie = CookieHeader(); !cookie.empty()) headers.emplace("Cookie", cookie);
  return Keep(FromHttplib(client_->Post(path.c_str(), headers, body, "application/x-www-form-urlencoded")));
}

std::string Peer::Body(const std::string& path, const std::string& body) {
  auto result = Post(path, body);
  return result ? result->body : std::string();
}

bool Peer::Login(std::int64_t qq, const std::string& password, const std::string& code) {
  // The captcha is requested first so that any cookies its answer sets go along with the login
  // request.
  if (!Get("/getimage")) return false;
  const std::string p = LoginDigest(PasswordDigest(password), code);
  const std::string body = "u1=http%3A%2F%2Fimg.local%2Fqzone%2Ftoolbar%2Floginsucc.html%3Fpara%3DblogComment"
                           "&fp=loginerroralert&h=1&u=" +
                           std::to_string(qq) + "&p=" + p + "&verifycode=" + code + "&aid=15000101&from_ui=1";
  auto result = Post("/login", body);
  // Success is judged by the message in the body, not by the HTTP status. The message is converted
  // first because the body is searched as raw bytes.
  return result && text::Find(result->body, text::Gb("登陆成功")) != -1;
}

std::string Peer::CookieHeader() const {
  std::string cookie;
  // Cookies a=1 and b=2 become "a=1; b=2", in name order.
  for (const auto& [name, value] : cookies_) cookie += (cookie.empty() ? "" : "; ") + name + "=" + value;
  return cookie;
}

Result Peer::Keep(Result result) {
  if (!result) return result;
  const auto range = result->headers.equal_range("Set-Cookie");
  for (auto it = range.first; it != range.second; ++it) {
    // Only the pair before the first semicolon counts: "a=1; path=/" stores 1 under a. Attributes,
    // expiry included, are ignored, and a later cookie of the same name replaces the earlier
    // value.
    const std::string first = it->second.substr(0, it->second.find(';'));
    const auto eq = first.find('=');
    if (eq != std::string::npos) cookies_[first.substr(0, eq)] = first.substr(eq + 1);
  }
  return result;
}

std::multiset<int> GroupCards(const std::string& answer, int location) {
  std::multiset<int> cards;
  // The closing quote keeps location 1 from matching a location such as 10.
  const std::string tag = "<cardGroup location=\"" + std::to_string(location) + "\"";
  const std::size_t from = answer.find(tag);
  if (from == std::string::npos) return cards;
  // Cutting at the closing tag keeps cards of later groups out.
  const std::string group = answer.substr(from, answer.find("</cardGroup>", from) - from);
  // [^>]* keeps the match inside one card tag, and the space before id stops it from matching the
  // end of a longer attribute name.
  static const std::regex card(R"re(<card slot="\d+"[^>]* id="(\d+)")re");
  for (auto it = std::sregex_iterator(group.begin(), group.end(), card); it != std::sregex_iterator(); ++it) {
    // An id of 0 marks an empty slot. The multiset keeps duplicates, so two slots holding card 101
    // count twice.
    if (const int id = std::stoi((*it)[1]); id != 0) cards.insert(id);
  }
  return cards;
}

}  // namespace tallowby::server::testing
