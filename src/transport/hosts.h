// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where each role of the game service lives. Every value is "host" or "host:port".
//
// The app fills these at start-up from tallowby.ini [hosts], from --server HOST:PORT, or with the
// address of the embedded local game service.

#include <optional>
#include <string>
#include <string_view>

namespace tallowby::transport {

struct HostConfig {
  std::string login;       // web login: captcha image and login form
  std::string game;        // card game CGI endpoints
  std::string statics;     // card_info.js and the mall page ("static" is a keyword)
  std::string avatar;      // avatar pictures
  std::string imageCache;  // named inside the login body only
  std::string update;      // version text and new executable
};

// All six roles on one server.
HostConfig HostConfigForServer(std::string_view hostPort);

// Checks a "host[:port]" text: a non-empty host of letters, digits, '.', '-' (or a bracket-free
// IPv4 address) and an optional port 1..65535. Returns the normalised text, or nothing.
std::optional<std::string> ValidHostPort(std::string_view hostPort);

// The calling thread's session's hosts (transport/session.h), or else the process-wide ones that
// SetHosts sets.
const HostConfig& Hosts();
void SetHosts(HostConfig hosts);

// "http://" + host + path.
std::string HostUrl(std::string_view host, std::string_view path);

}  // namespace tallowby::transport
