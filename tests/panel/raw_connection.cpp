// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace tallowby::panel::testing {

using namespace std::chrono_literals;

// Wraps one blocking IPv4 socket for tests: the constructor connects to loopback, Send writes raw
// bytes, and WaitFor gathers what arrives in received_. That buffer is kept from call to call, so
// a later WaitFor also searches text that came before it.
RawConnection::RawConnection(int port) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

RawConnection::~RawConnection() { close(fd_); }

bool RawConnection::Send(std::string_view bytes) {
  return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool RawConnection::WaitFor(const std::string& text) {
  // The deadline is fixed once for the whole call, so a peer that sends one byte at a time can't
  // stretch the wait beyond 5 s.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (received_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    // Zero is an orderly close; an error counts as closed too.
    if (n <= 0) {
      closed_ = true;
      return received_.find(text) != std::string::npos;
    }
    received_.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace tallowby::panel::testing
