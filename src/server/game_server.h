// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The local game service as an object: starts an HTTP listener on its own threads and serves the
// web login, the card game, the catalogue, avatars and updates until stopped. Used by the
// tallowby-server executable, embedded by the client and started by the end-to-end tests.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/server_options.h"

namespace tallowby::server {

class GameServer {
 public:
  explicit GameServer(ServerOptions options);
  ~GameServer();  // stops the service
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Opens the database and starts listening; returns once requests are accepted. False (with
  // the reason) when the database, the update files or the address cannot be used. Calling it
  // while running does nothing and returns true.
  bool Start(std::string* error = nullptr);
  // The bound port while running (the free one picked when the options asked for port 0), else 0.
  int Port() const;
  bool Running() const;
  // Stops listening, waits for running requests and closes the database. Start may follow.
  void Stop();

  // The service clock: Unix seconds, and a way to stand it still (nothing: run with the system
  // clock plus the offset of the options again).
  std::int64_t Now() const;
  void SetTime(std::optional<std::int64_t> unixTime);

  // For the client that runs this service in its own process: once its login as `loginName` (the
  // login form's u=) succeeded, the password it logged in with (UTF-8) is bound to the account
  // unless one is bound already. True when it was bound now; false also while not running.
  bool BindFirstPassword(std::string_view loginName, std::string_view utf8Password);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// True for IPv4 loopback (127.0.0.0/8, also IPv4-mapped) and ::1: the only peers that may use
// the test control endpoints.
bool IsLoopbackAddress(std::string_view address);

}  // namespace tallowby::server
