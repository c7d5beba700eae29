#include "server/captcha_book.h"

#include <arpa/inet.h>

#include <cstdio>

#include "server/digest.h"
#include "server/images.h"

namespace tallowby::server {
namespace {

constexpr std::string_view kTokenAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::chrono::seconds kWindow{60};

}  // namespace

std::string PeerKey(std::string_view remoteAddress) {
  std::string address(remoteAddress);
  if (address.starts_with("::ffff:") && address.find('.') != std::string::npos) return address.substr(7);
  unsigned char bytes[16];
  if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), bytes) != 1) return address;
  char network[40];
  std::snprintf(network, sizeof network, "%02x%02x:%02x%02x:%02x%02x:%02x%02x::/64", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
  return network;
}

std::string CaptchaBook::NewToken() const { return RandomToken(32, kTokenAlphabet); }

bool CaptchaBook::CountFetch(const std::string& peer, Clock::time_point now) {
  auto found = windows_.find(peer);
  if (found == windows_.end()) {
    // Every peer with a window has fetched within the last minute; a flood from more peers than
    // the book holds codes is refused.
    if (windows_.size() >= limits_.totalCodes) return false;
    found = windows_.emplace(peer, Window{now, 0}).first;
  }
  Window& window = found->second;
  if (window.fetches == 0 || now - window.start >= kWindow) window = Window{now, 0};
  if (window.fetches >= limits_.fetchesPerMinute) return false;
  ++window.fetches;
  return true;
}

void CaptchaBook::Erase(std::map<std::string, Entry>::iterator it) {
  const auto held = codesOf_.find(it->second.peer);
  if (held != codesOf_.end() && --held->second == 0) codesOf_.erase(held);
  codes_.erase(it);
}

void CaptchaBook::Sweep(Clock::time_point now) {
  if (lastSweep_ && now - *lastSweep_ < std::chrono::seconds(1)) return;
  lastSweep_ = now;
  for (auto it = codes_.begin(); it != codes_.end();) {
    const auto next = std::next(it);
    if (now - it->second.issued >= limits_.lifetime) Erase(it);
    it = next;
  }
  std::erase_if(windows_, [&](const auto& item) { return now - item.second.start >= kWindow; });
}

std::optional<std::string> CaptchaBook::Issue(const std::string& token, const std::string& peer,
                                              Clock::time_point now) {
  const std::string code = fixedCode_.empty() ? RandomToken(4, kCaptchaAlphabet) : fixedCode_;
  std::lock_guard lock(mutex_);
  if (windows_.size() >= limits_.totalCodes) Sweep(now);
  if (!CountFetch(peer, now)) return std::nullopt;
  auto it = codes_.find(token);
  if (it != codes_.end() && now - it->second.issued >= limits_.lifetime) {
    Erase(it);
    it = codes_.end();
  }
  if (it == codes_.end()) {
    const auto full = [&] {
      const auto held = codesOf_.find(peer);
      return (held != codesOf_.end() && held->second >= limits_.codesPerPeer) || codes_.size() >= limits_.totalCodes;
    };
    if (full()) Sweep(now);
    if (full()) return std::nullopt;
    ++codesOf_[peer];
    it = codes_.emplace(token, Entry{code, peer, now}).first;
  }
  it->second.code = code;
  it->second.issued = now;
  return code;
}

std::optional<std::string> CaptchaBook::Take(const std::string& token, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto it = codes_.find(token);
  if (it == codes_.end()) return std::nullopt;
  std::optional<std::string> code;
  if (now - it->second.issued < limits_.lifetime) code = it->second.code;
  Erase(it);
  return code;
}

}  // namespace tallowby::server
