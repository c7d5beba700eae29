// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a URL (the avatar host, the version text's download address, a
// configured host put in front of a path) and as a "host[:port]" setting. Splitting must never
// crash; a path always starts with "/"; a host the check accepts keeps its host and port through
// a URL built from it, and checking it again changes nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transport/hosts.h"
#include "transport/http_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tallowby::transport;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  UrlHost(text);
  UrlPort(text);
  const std::string path = UrlPath(text);
  if (path.empty() || path.front() != '/') __builtin_trap();

  const std::optional<std::string> hostPort = ValidHostPort(text);
  if (hostPort) {
    if (ValidHostPort(*hostPort) != hostPort) __builtin_trap();
    const std::string url = HostUrl(*hostPort, "/cgi-bin/mappcard");
    const std::size_t colon = hostPort->find(':');
    if (UrlHost(url) != hostPort->substr(0, colon)) __builtin_trap();
    const int port = colon == std::string::npos ? 80 : std::stoi(hostPort->substr(colon + 1));
    if (UrlPort(url) != port) __builtin_trap();
    if (UrlPath(url) != "/cgi-bin/mappcard") __builtin_trap();
  }
  return 0;
}
