// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a request ends, found as its bytes arrive: the head within limits on its size and its
// number of header lines (so that a peer can neither grow the HTTP parser's memory without end nor
// keep a head open by adding lines), then the body by its Content-Length or its chunked framing.
// Pure: the connection code feeds it what it reads, and hands the parser only whole requests.
//
// The head ends as cpp-httplib's parser ends it: the first line is the request line, and the head
// ends at the first later line that is exactly CR LF. Every line ends at LF.
//
// Where a request's length could be read two ways, it is refused and its connection closed, so
// that no peer and no proxy in front of the service can disagree with it on where the next request
// starts: Content-Length together with Transfer-Encoding, Content-Lengths that differ, a length
// that is not plain digits, a transfer coding other than chunked alone, a header line folded,
// without a colon, with a blank before its colon or not ending in CR LF.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

struct RequestLimits {
  HeadLimits head;
  std::size_t maxBody = 64 * 1024;  // bytes of body, after a chunked body is decoded
};

// One request of a connection, from its first byte.
// The reason phrase of the statuses the connection code answers by itself.
std::string_view ReasonPhrase(int status);

class RequestFramer {
 public:
  enum class State { kIncomplete, kComplete, kRefused };

  explicit RequestFramer(RequestLimits limits) : limits_(limits), head_(limits.head) {}

  // Looks at the connection's bytes from the request's first one: all that has arrived so far,
  // each call with what came since appended. Once complete or refused, nothing more is read.
  State Scan(std::string_view buffered);
  State state() const { return state_; }

  // Once refused: the status to answer with (400, 413, 431 or 501).
  int RefusalStatus() const { return refusal_; }

  // The head is complete and the peer asked to be told to send its body, which has not come yet.
  bool WantsContinue() const { return wantsContinue_; }
  bool HeadComplete() const { return headSize_ != 0; }

  // Once complete: bytes of the whole request in the buffer (the rest belongs to the next one).
  std::size_t Size() const { return end_; }
  // Once complete: the request as the parser is to see it. An `Expect: 100-continue` line is left
  // out, because the connection code has answered it (or need not: the body is there).
  std::string Request(std::string_view buffered) const;

 private:
  enum class Body { kNone, kLength, kChunkSize, kChunkData, kChunkDataEnd, kTrailer };

  void ReadHeaderFields(std::string_view head);
  void ScanChunked(std::string_view buffered);
  void Refuse(int status) {
    state_ = State::kRefused;
    refusal_ = status;
  }

  RequestLimits limits_;
  RequestHeadScanner head_;
  State state_ = State::kIncomplete;
  int refusal_ = 0;
  bool wantsContinue_ = false;
  std::size_t headSize_ = 0;
  bool expectsContinue_ = false;
  std::vector<std::pair<std::size_t, std::size_t>> expectLines_;  // offset and size in the head
  Body body_ = Body::kNone;
  std::size_t contentLength_ = 0;
  std::size_t scanned_ = 0;       // bytes of the buffer looked at (head or body)
  std::size_t chunkLeft_ = 0;     // data bytes of the current chunk still to come
  std::size_t decoded_ = 0;       // data bytes of the chunks so far
  std::size_t lineStart_ = 0;     // of the chunk-size or trailer line being read
  std::size_t end_ = 0;
};

}  // namespace tallowby::server
