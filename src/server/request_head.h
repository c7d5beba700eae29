#pragma once
// Where a request head ends, found as its bytes arrive, within limits on its size and its number
// of header lines, so that a peer can neither grow the HTTP parser's memory without end nor keep a
// head open by adding lines. Pure: the connection code feeds it what it reads.
//
// The head ends as cpp-httplib's parser ends it: the first line is the request line, and the head
// ends at the first later line that is exactly CR LF. Every line ends at LF.

#include <cstddef>
#include <string_view>

namespace tallowby::server {

struct HeadLimits {
  std::size_t maxBytes = 16 * 1024;  // the whole head: request line, header lines, blank line
  std::size_t maxHeaderLines = 100;  // lines between the request line and the blank line
};

class RequestHeadScanner {
 public:
  enum class State { kIncomplete, kComplete, kTooLarge };

  explicit RequestHeadScanner(HeadLimits limits) : limits_(limits) {}

  // Looks at the next bytes of the connection. Once complete or too large, later bytes are not
  // looked at.
  State Feed(std::string_view bytes);
  State state() const { return state_; }
  // Bytes of the complete head, its blank line included; the bytes after it start the body.
  std::size_t HeadSize() const { return bytes_; }

 private:
  HeadLimits limits_;
  State state_ = State::kIncomplete;
  std::size_t bytes_ = 0;        // of the head so far
  std::size_t lines_ = 0;        // complete lines, the request line included
  std::size_t lineLength_ = 0;   // bytes of the line being read
  bool lineStartsWithCr_ = false;
};

}  // namespace tallowby::server
