// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/hosts.h"

#include "transport/session.h"

#include <utility>

#include "text/text.h"

namespace tallowby::transport {
namespace {

// Keeps the address of each service role and checks and builds the texts around them.
// ValidHostPort turns a typed address into one normal form but stores nothing; SetHosts replaces
// the process-wide set, and Hosts returns the calling thread's session set when there is one.
// HostUrl joins its parts without checking them.
bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

bool IsValidHost(std::string_view host) {
  if (host.empty()) return false;
  for (const char c : host) {
    if (!IsHostChar(c)) return false;
  }
  return true;
}

// The port as plain decimal (leading zeros dropped), or nothing when it is not 1..65535.
std::optional<std::string> NormalisedPort(std::string_view port) {
  if (port.empty()) return std::nullopt;
  for (const char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  while (!port.empty() && port.front() == '0') port.remove_prefix(1);
  // Dropping zeros first lets "00080" pass as "80" and leaves "000" empty, so it is refused. Five
  // digits at most keep the sum below within 99999, well inside an int.
  if (port.empty() || port.size() > 5) return std::nullopt;
  int value = 0;
  for (const char c : port) value = value * 10 + (c - '0');
  if (value > 65535) return std::nullopt;
  return text::Decimal(value);
}

// Created on first use, and handed out by reference, so a reference kept from Hosts sees what a
// later SetHosts stores.
HostConfig& CurrentHosts() {
  static HostConfig hosts;
  return hosts;
}

}  // namespace

HostConfig HostConfigForServer(std::string_view hostPort) {
  const std::string value(hostPort);
  // Filled by position, so the count must follow the fields of HostConfig.
  return HostConfig{value, value, value, value, value, value};
}

std::optional<std::string> ValidHostPort(std::string_view hostPort) {
  const std::string trimmed = text::Trim(hostPort);
  const std::string_view whole = trimmed;
  const std::size_t colon = whole.find(':');
  // Without a colon the count is npos and the host is the whole text.
  const std::string_view host = whole.substr(0, colon);
  if (!IsValidHost(host)) return std::nullopt;
  std::string normalised = text::ToLowerAscii(host);
  if (colon == std::string_view::npos) return normalised;
  // Everything after the first colon must be digits, so "host:" and "host:1:2" are both refused,
  // while " Host:080 " becomes "host:80".
  const std::optional<std::string> port = NormalisedPort(whole.substr(colon + 1));
  if (!port) return std::nullopt;
  return normalised + ":" + *port;
}

const HostConfig& Hosts() {
  if (const Session* session = CurrentSession()) return session->Hosts();
  return CurrentHosts();
}

void SetHosts(HostConfig hosts) { CurrentHosts() = std::move(hosts); }

std::string HostUrl(std::string_view host, std::string_view path) {
  std::string url = "http://";
  url += host;
  url += path;
  return url;
}

}  // namespace tallowby::transport
