// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The web control panel's HTTP server: its sessions, its guards and its JSON API over the accounts
// a program runs (PanelAccounts).
//
// Guards, on every request:
// - the Host header must name the panel (its bound address and port, localhost or 127.0.0.1 with
//   the port, or a name of [web] hosts=), so that a foreign name resolving to this machine (DNS
//   rebinding) reaches nothing;
// - with a password set, everything but the login needs a session (cookie tallowby_sid, 32 random
//   bytes, HttpOnly, SameSite=Strict), which ends after `sessionIdle` without a request or at
//   logout; without one (loopback only) reading needs none;
// - a POST other than the login needs the session's CSRF token in X-CSRF-Token and, when the
//   browser sends an Origin, the panel's own; otherwise it is refused before anything is done;
// - five failed logins in a row from one address make it wait: 1 minute, then twice as long after
//   each further failure, up to an hour;
// - every answer refuses framing and sniffing and allows scripts only from the panel itself.
//
// A request that changes an account (panel_actions.h) has all its fields checked first, then runs
// on the account's own loop; its answer waits until it has run there.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panel/panel_accounts.h"

namespace tallowby::gamedata {
class CardCatalogue;
}

namespace tallowby::history {
class HistoryStore;
}

namespace tallowby::panel {

// Where the panel listens.
struct WebAddress {
  std::string address = "127.0.0.1";
  int port = 0;
};

// "[ADDRESS:]PORT" (an IPv6 address in brackets: "[::1]:8080"); the address is 127.0.0.1 when it
// is left out. Nothing, with the reason in `error`, for anything else.
std::optional<WebAddress> ParseWebAddress(std::string_view text, std::string* error);

// 127.0.0.0/8, ::1 or "localhost".
bool IsLoopbackAddress(std::string_view address);

using PanelClock = std::function<std::chrono::steady_clock::time_point()>;

struct PanelOptions {
  WebAddress listen;
  std::string passwordHash;        // HashWebPassword's form; empty: no password (loopback only)
  std::vector<std::string> hosts;  // further Host names ("name" or "name:port")
  // Told one line for each failed login (which address, how many in a row, how long it waits); it
  // is called on the panel's own threads.
  std::function<void(const std::string& line)> log;
  PanelClock clock;  // the sessions' and the login waits' clock; steady_clock when empty
  std::chrono::minutes sessionIdle{30};
  std::chrono::milliseconds eventPoll{250};       // how often the event streams look at the accounts
  std::chrono::milliseconds eventKeepAlive{15000};  // a comment line on a quiet stream
  // Names the cards and themes in the snapshots and checks the cards of requests;
  // gamedata::Catalogue() when null. Only read.
  const gamedata::CardCatalogue* catalogue = nullptr;
  // How long a request that changes an account waits for the account's loop to have run it; it
  // is answered 504 after that (and may still run later).
  std::chrono::milliseconds actionTimeout{60000};
  // The accounts' history, for the charts and the CSV download; none: those answer 404.
  std::shared_ptr<history::HistoryStore> history;
};

class PanelServer {
 public:
  PanelServer(PanelAccounts& accounts, PanelOptions options);
  ~PanelServer();
  PanelServer(const PanelServer&) = delete;
  PanelServer& operator=(const PanelServer&) = delete;

  // Binds and serves on a thread of its own. False, with the reason, when it cannot: no password
  // with an address off loopback, or the address cannot be bound.
  bool Start(std::string* error);
  // The bound port (the free one chosen for port 0); 0 before Start.
  int Port() const;
  // Ends the event streams and stops serving; also done by the destructor.
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tallowby::panel
