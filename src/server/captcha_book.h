// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The captcha code last shown to each client, by the client's captcha cookie. Thread-safe.
//
// A code stays until it is used or its lifetime ends. What bounds memory is per peer (an IPv4
// address, or an IPv6 /64 network): a peer may hold `codesPerPeer` codes and fetch
// `fetchesPerMinute` times; past either its fetches are refused until codes are used or expire,
// or the minute is over. The whole book holds at most `totalCodes`; when it is full, a fetch
// still gets a code, and the peer holding the most codes (of those holding as many, the one that
// fetched last) loses its oldest. So a flood from many addresses costs the flooders their own
// codes, not the one a real client holds, and no address is refused for want of room.

#include <chrono>
#include <cstddef>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "server/digest.h"

namespace tallowby::server {

// The key under which a peer's fetches count: an IPv4 address as it is ("::ffff:" mapped ones as
// IPv4), the first 64 bits of an IPv6 address (one network of one user), anything else as given.
std::string PeerKey(std::string_view remoteAddress);

class CaptchaBook {
 public:
  using Clock = std::chrono::steady_clock;

  struct Limits {
    std::size_t codesPerPeer = 256;
    std::size_t totalCodes = 65536;
    int fetchesPerMinute = 120;
    std::chrono::seconds lifetime{600};
    // Peers whose fetches are counted at once; beyond, the one counted longest starts afresh.
    std::size_t countedPeers = 65536;
  };

  explicit CaptchaBook(std::string fixedCode) : CaptchaBook(std::move(fixedCode), Limits{}) {}
  CaptchaBook(std::string fixedCode, Limits limits) : fixedCode_(std::move(fixedCode)), limits_(limits) {}

  // A new client's captcha cookie value.
  static std::string NewToken(TokenSource& tokens);
  // A new code for the client `token`, replacing its previous one; `peer` is the PeerKey of the
  // fetch. Nothing when the peer is over its limits.
  std::optional<std::string> Issue(const std::string& token, const std::string& peer, Clock::time_point now);
  // The client's code, which can be used once; nothing when it has none or it expired.
  std::optional<std::string> Take(const std::string& token, Clock::time_point now);

 private:
  struct Entry {
    std::string code;
    std::string peer;
    Clock::time_point issued;
    std::list<std::string>::iterator place;  // in its holder's tokens
  };
  struct Holder {
    std::list<std::string> tokens;  // oldest code first
    Clock::time_point lastIssue;
  };
  // Holders in the order they lose codes when the book is full: the most codes first, then the
  // latest fetch.
  struct Rank {
    std::size_t count;
    Clock::time_point lastIssue;
    std::string peer;
    bool operator<(const Rank& other) const {
      if (count != other.count) return count > other.count;
      if (lastIssue != other.lastIssue) return lastIssue > other.lastIssue;
      return peer < other.peer;
    }
  };
  struct Window {
    Clock::time_point start;
    int fetches = 0;
  };
  using Codes = std::map<std::string, Entry>;

  bool CountFetch(const std::string& peer, Clock::time_point now);
  std::size_t HeldBy(const std::string& peer) const;
  void Add(const std::string& token, const std::string& peer, const std::string& code, Clock::time_point now);
  void Erase(Codes::iterator it);
  // Drops expired codes and finished fetch windows; at most once a second.
  void Sweep(Clock::time_point now);

  std::mutex mutex_;
  std::string fixedCode_;
  Limits limits_;
  Codes codes_;                                  // by token
  std::map<std::string, Holder> holders_;        // by peer: the codes it holds
  std::set<Rank> ranks_;                         // one per holder
  std::map<std::string, Window> windows_;        // by peer: fetches in the current minute
  std::set<std::pair<Clock::time_point, std::string>> windowStarts_;  // one per window
  std::optional<Clock::time_point> lastSweep_;
};

}  // namespace tallowby::server
