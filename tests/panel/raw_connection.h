// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A plain TCP connection to the panel on loopback, for what no well-behaved HTTP client does:
// saying nothing, dribbling a request, or reading an event stream as it arrives.

#include <string>
#include <string_view>

namespace tallowby::panel::testing {

class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool Connected() const { return connected_; }
  bool Send(std::string_view bytes);
  // Reads until `text` has arrived (true), or 5 s passed or the peer closed (false unless `text`
  // came before the close).
  bool WaitFor(const std::string& text);
  // Whether the peer has closed the connection (seen by a WaitFor).
  bool Closed() const { return closed_; }
  const std::string& Received() const { return received_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string received_;
};

}  // namespace tallowby::panel::testing
