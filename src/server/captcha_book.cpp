// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/captcha_book.h"

#include <arpa/inet.h>

#include <cstdio>

#include "server/digest.h"
#include "server/images.h"

namespace tallowby::server {
namespace {

// Keeps one short code per client token, under a single mutex, in five containers that must stay
// in step. Issue counts the fetch against its peer, removes the token's former code, makes room
// and files the new code through Add; Take looks a code up and removes it through Erase. Only Add
// and Erase change codes_, holders_ and ranks_, while CountFetch and Sweep look after the fetch
// windows. The private helpers take no lock themselves and rely on Issue or Take holding it.
constexpr std::string_view kTokenAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::chrono::seconds kWindow{60};

}  // namespace

std::string PeerKey(std::string_view remoteAddress) {
  std::string address(remoteAddress);
  // Cutting the seven characters of the prefix leaves the dotted IPv4 text, so a mapped client
  // shares its limits with the same client over plain IPv4.
  if (address.starts_with("::ffff:") && address.find('.') != std::string::npos) return address.substr(7);
  unsigned char bytes[16];
  if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), bytes) != 1) return address;
  char network[40];
  std::snprintf(network, sizeof network, "%02x%02x:%02x%02x:%02x%02x:%02x%02x::/64", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
  return network;
}

std::string CaptchaBook::NewToken(TokenSource& tokens) { return tokens.Next(32, kTokenAlphabet); }

// A window opens at the peer's first fetch and lasts 60 seconds. With a limit of 120, fetch 121 is
// refused, and refusals do not lengthen the window.
bool CaptchaBook::CountFetch(const std::string& peer, Clock::time_point now) {
  auto found = windows_.find(peer);
  if (found == windows_.end()) {
    if (windows_.size() >= limits_.countedPeers) Sweep(now);
    // Tested again because Sweep may have freed nothing, or have run less than a second ago and
    // returned at once.
    if (windows_.size() >= limits_.countedPeers && !windowStarts_.empty()) {
      // More peers fetched within a minute than are counted: the one counted longest starts
      // afresh rather than a new peer being refused.
      const auto oldest = windowStarts_.begin();
      windows_.erase(oldest->second);
      windowStarts_.erase(oldest);
    }
    found = windows_.emplace(peer, Window{now, 0}).first;
    windowStarts_.emplace(now, peer);
  }
  Window& window = found->second;
  if (now - window.start >= kWindow) {
    // The start time is part of the set's key, so the old pair has to go before window.start is
    // overwritten.
    windowStarts_.erase({window.start, peer});
    window = Window{now, 0};
    windowStarts_.emplace(now, peer);
  }
  if (window.fetches >= limits_.fetchesPerMinute) return false;
  ++window.fetches;
  return true;
}

std::size_t CaptchaBook::HeldBy(const std::string& peer) const {
  const auto held = holders_.find(peer);
  return held == holders_.end() ? 0 : held->second.tokens.size();
}

// The token must not be in codes_ already, or its earlier list node would stay behind with no
// entry pointing to it; Issue erases it first.
void CaptchaBook::Add(const std::string& token, const std::string& peer, const std::string& code,
                      Clock::time_point now) {
  Holder& holder = holders_[peer];
  // A rank is found by its values, so it is removed while the count and time still match those it
  // was inserted with.
  if (!holder.tokens.empty()) ranks_.erase(Rank{holder.tokens.size(), holder.lastIssue, peer});
  holder.tokens.push_back(token);
  holder.lastIssue = now;
  ranks_.insert(Rank{holder.tokens.size(), holder.lastIssue, peer});
  codes_[token] = Entry{code, peer, now, std::prev(holder.tokens.end())};
}

void CaptchaBook::Erase(Codes::iterator it) {
  const std::string peer = it->second.peer;
  const auto held = holders_.find(peer);
  if (held != holders_.end()) {
    Holder& holder = held->second;
    ranks_.erase(Rank{holder.tokens.size(), holder.lastIssue, peer});
    holder.tokens.erase(it->second.place);
    if (holder.tokens.empty()) {
      holders_.erase(held);
    } else {
      ranks_.insert(Rank{holder.tokens.size(), holder.lastIssue, peer});
    }
  }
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
  // Windows are sorted by start, so this stops at the first one still running; codes are sorted by
  // token and need the full scan above.
  while (!windowStarts_.empty() && now - windowStarts_.begin()->first >= kWindow) {
    windows_.erase(windowStarts_.begin()->second);
    windowStarts_.erase(windowStarts_.begin());
  }
}

std::optional<std::string> CaptchaBook::Issue(const std::string& token, const std::string& peer,
                                              Clock::time_point now) {
  const std::string code = fixedCode_.empty() ? RandomToken(4, kCaptchaAlphabet) : fixedCode_;
  std::lock_guard lock(mutex_);
  // Counted before anything is touched, so a refused fetch leaves the client's previous code
  // usable.
  if (!CountFetch(peer, now)) return std::nullopt;
  if (const auto it = codes_.find(token); it != codes_.end()) {
    // A client fetching again keeps its one place (as the newest code of the peer it fetches from).
    const bool expired = now - it->second.issued >= limits_.lifetime;
    Erase(it);
    if (!expired) {
      Add(token, peer, code, now);
      return code;
    }
  }
  if (HeldBy(peer) >= limits_.codesPerPeer) Sweep(now);
  if (HeldBy(peer) >= limits_.codesPerPeer) return std::nullopt;
  if (codes_.size() >= limits_.totalCodes) Sweep(now);
  // If one peer holds three codes and another holds one, the first loses its oldest. Erase ranks
  // the holders anew, so each pass picks afresh.
  while (codes_.size() >= limits_.totalCodes && !ranks_.empty()) {
    Holder& loser = holders_.at(ranks_.begin()->peer);
    Erase(codes_.find(loser.tokens.front()));
  }
  Add(token, peer, code, now);
  return code;
}

std::optional<std::string> CaptchaBook::Take(const std::string& token, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto it = codes_.find(token);
  if (it == codes_.end()) return std::nullopt;
  std::optional<std::string> code;
  if (now - it->second.issued < limits_.lifetime) code = it->second.code;
  // An expired code is removed as well, though nothing is returned for it.
  Erase(it);
  return code;
}

}  // namespace tallowby::server
