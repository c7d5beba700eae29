#pragma once
// The captcha code last shown to each client, by the client's captcha cookie. Thread-safe.
//
// A code stays until it is used or its lifetime ends; newer codes never push older ones out, so a
// flood of fetches cannot take away the code another client was shown. What bounds memory is
// per peer instead: a peer (an IPv4 address, or an IPv6 /64 network) may hold `codesPerPeer`
// codes and fetch `fetchesPerMinute` times; past either its fetches are refused until codes are
// used or expire, or the minute is over. The whole book holds at most `totalCodes`.

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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
  };

  explicit CaptchaBook(std::string fixedCode) : CaptchaBook(std::move(fixedCode), Limits{}) {}
  CaptchaBook(std::string fixedCode, Limits limits) : fixedCode_(std::move(fixedCode)), limits_(limits) {}

  std::string NewToken() const;
  // A new code for the client `token`, replacing its previous one; `peer` is the PeerKey of the
  // fetch. Nothing when the peer is over its limits or the book is full.
  std::optional<std::string> Issue(const std::string& token, const std::string& peer, Clock::time_point now);
  // The client's code, which can be used once; nothing when it has none or it expired.
  std::optional<std::string> Take(const std::string& token, Clock::time_point now);

 private:
  struct Entry {
    std::string code;
    std::string peer;
    Clock::time_point issued;
  };
  struct Window {
    Clock::time_point start;
    int fetches = 0;
  };
  bool CountFetch(const std::string& peer, Clock::time_point now);
  void Erase(std::map<std::string, Entry>::iterator it);
  // Drops expired codes and finished fetch windows; at most once a second.
  void Sweep(Clock::time_point now);

  std::mutex mutex_;
  std::string fixedCode_;
  Limits limits_;
  std::map<std::string, Entry> codes_;             // by token
  std::map<std::string, std::size_t> codesOf_;     // by peer: how many codes it holds
  std::map<std::string, Window> windows_;          // by peer: fetches in the current minute
  std::optional<Clock::time_point> lastSweep_;
};

}  // namespace tallowby::server
