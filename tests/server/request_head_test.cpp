// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/request_head.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tallowby::server {
namespace {

using State = RequestHeadScanner::State;

// Makes count header lines with differing names, but neither request line nor closing blank line;
// callers add those. With one-digit numbers a line is 8 bytes, so ten of them take 80 and the line
// limit is reached long before the 1024-byte one.
std::string Lines(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "X-" + std::to_string(i) + ": v\r\n";
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  State state;
  std::size_t headSize;  // when complete
};

TEST(RequestHeadScanner, EndsTheHeadWhereTheParserDoesWithinItsLimits) {
  const HeadLimits limits{.maxBytes = 1024, .maxHeaderLines = 10};
  const std::string get = "GET / HTTP/1.1\r\n";
  // The request line does not count towards maxHeaderLines: ten lines after it pass, and the
  // eleventh is refused without waiting for a blank line. The byte limit is inclusive. With get at
  // 16 bytes, "X: " at 3 and the two line ends at 4, the padding of 1024 - 16 - 7 = 1001 gives
  // exactly 1024, and one more letter is too many.
  const Case cases[] = {
      {"complete", get + "Host: x\r\n\r\n", State::kComplete, get.size() + 11},
      {"body follows", get + "Content-Length: 3\r\n\r\nabc", State::kComplete, get.size() + 21},
      {"no headers", get + "\r\n", State::kComplete, get.size() + 2},
      {"no blank line yet", get + "Host: x\r\n", State::kIncomplete, 0},
      // A bare LF line is skipped by the parser, not taken as the end.
      {"bare LF blank line", get + "Host: x\n\n", State::kIncomplete, 0},
      {"CR alone", get + "\r\r\n", State::kIncomplete, 0},
      // The first line is the request line, even when it is blank.
      {"blank request line", "\r\n", State::kIncomplete, 0},
      {"blank request line, then blank", "\r\n\r\n", State::kComplete, 4},
      {"as many lines as allowed", get + Lines(10) + "\r\n", State::kComplete, get.size() + Lines(10).size() + 2},
      {"one line too many", get + Lines(11), State::kTooLarge, 0},
      {"one endless line", get + "X: " + std::string(2000, 'a'), State::kTooLarge, 0},
      {"an endless request line", std::string(2000, 'a'), State::kTooLarge, 0},
      {"exactly the byte limit", get + "X: " + std::string(1024 - get.size() - 7, 'a') + "\r\n\r\n", State::kComplete,
       1024},
      {"one byte past it", get + "X: " + std::string(1024 - get.size() - 6, 'a') + "\r\n\r\n", State::kTooLarge, 0},
  };
  for (const Case& c : cases) {
    RequestHeadScanner whole(limits);
    EXPECT_EQ(whole.Feed(c.bytes), c.state) << c.name;
    if (c.state == State::kComplete) {
      EXPECT_EQ(whole.HeadSize(), c.headSize) << c.name;
    }
    // Arriving a byte at a time changes nothing.
    RequestHeadScanner bytewise(limits);
    // Feed takes just the new bytes and keeps its place between calls. The loop goes on after the
    // decision, so in the "body follows" row the bytes of abc must not move HeadSize.
    for (char b : c.bytes) bytewise.Feed(std::string(1, b));
    EXPECT_EQ(bytewise.state(), c.state) << c.name;
    if (c.state == State::kComplete) {
      EXPECT_EQ(bytewise.HeadSize(), c.headSize) << c.name;
    }
  }
}

TEST(RequestHeadScanner, StaysDoneOnceDecided) {
  RequestHeadScanner scanner({.maxBytes = 64, .maxHeaderLines = 2});
  EXPECT_EQ(scanner.Feed("GET / HTTP/1.1\r\n\r\n"), State::kComplete);
  // These 1000 bytes would break the 64-byte limit if they still counted. Once the head is
  // complete they belong to what follows, and the size stays at 16 + 2 = 18.
  EXPECT_EQ(scanner.Feed(std::string(1000, 'a')), State::kComplete);
  EXPECT_EQ(scanner.HeadSize(), 18U);
}

// Where the first request of a connection ends, or why it is refused.
struct Framing {
  const char* name;
  std::string first;  // the first request, or all that is sent when it is refused or incomplete
  std::string rest;   // what comes after it
  RequestFramer::State state;
  int status = 0;  // when refused
};

// The framer's states, kept apart from the State alias above, which is the head scanner's.
constexpr auto kComplete = RequestFramer::State::kComplete;
constexpr auto kIncomplete = RequestFramer::State::kIncomplete;
constexpr auto kRefused = RequestFramer::State::kRefused;

// Ends after a header line without the blank one, so a case can append further headers and close
// the head itself. kNext, in contrast, is a whole request.
const std::string kPost = "POST /login HTTP/1.1\r\nHost: x\r\n";
const std::string kNext = "GET /up.php HTTP/1.1\r\nHost: x\r\n\r\n";

std::vector<Framing> FramingCases() {
  const std::string chunked = kPost + "Transfer-Encoding: chunked\r\n\r\n";
  // In the refused rows 400 stands for a malformed or ambiguous request, 413 for a body past the
  // limit and 431 for a head past it. Transfer codings split in two: chunked last with another
  // coding before it gives 501, while a last coding other than chunked gives 400. Chunk sizes are
  // hexadecimal, so 400 is 1024 bytes and fills maxBody exactly; the next chunk's size of 1 is
  // refused before its data arrives. The twenty-digit length is 2^64 + 3, which would wrap round
  // to 3 in 64 bits.
  return {
      {"no body", kNext, kNext, kComplete},
      {"a length", kPost + "Content-Length: 3\r\n\r\nabc", kNext, kComplete},
      {"a length, body not all here", kPost + "Content-Length: 3\r\n\r\nab", "", kIncomplete},
      {"a GET's body is its own, not the next request", "GET /up.php HTTP/1.1\r\nContent-Length: 5\r\n\r\nGET /",
       kNext, kComplete},
      {"the same length twice", kPost + "Content-Length: 3\r\ncontent-length: 3\r\n\r\nabc", kNext, kComplete},
      {"chunked", chunked + "3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\n\r\n", kNext, kComplete},
      {"chunked, upper-case hex and coding",
       kPost + "Transfer-Encoding: Chunked\r\n\r\nA\r\n0123456789\r\n0\r\n\r\n", kNext, kComplete},
      {"chunked with a trailer field", chunked + "1\r\na\r\n0\r\nX-Sum: 1\r\n\r\n", kNext, kComplete},
      {"chunked, last chunk not here", chunked + "3\r\nabc\r\n", "", kIncomplete},
      // Smuggling: where a proxy and the service could disagree on the end.
      {"length and chunked", kPost + "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", kNext,
       kRefused, 400},
      {"chunked and length", kPost + "Transfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\n0\r\n\r\n", kNext,
       kRefused, 400},
      {"two different lengths", kPost + "Content-Length: 3\r\nContent-Length: 30\r\n\r\nabc", kNext, kRefused, 400},
      {"a list of lengths", kPost + "Content-Length: 3, 3\r\n\r\nabc", "", kRefused, 400},
      {"a length with a sign", kPost + "Content-Length: +3\r\n\r\nabc", "", kRefused, 400},
      {"an escaped length", kPost + "Content-Length: %33\r\n\r\nabc", "", kRefused, 400},
      {"an empty length", kPost + "Content-Length:\r\n\r\n", "", kRefused, 400},
      {"a blank before the colon", kPost + "Transfer-Encoding : chunked\r\n\r\n0\r\n\r\n", "", kRefused, 400},
      {"a folded line", kPost + "X-A: 1\r\n Transfer-Encoding: chunked\r\n\r\n", "", kRefused, 400},
      {"a line without a colon", kPost + "Transfer-Encoding chunked\r\n\r\n", "", kRefused, 400},
      {"a header line ending in LF alone", kPost + "Content-Length: 3\n\r\nabc", "", kRefused, 400},
      {"another coding before chunked", kPost + "Transfer-Encoding: gzip, chunked\r\n\r\n", "", kRefused, 501},
      {"chunked, then another coding", kPost + "Transfer-Encoding: chunked, gzip\r\n\r\n", "", kRefused, 400},
      {"chunked twice", kPost + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", "", kRefused,
       501},
      {"an unknown coding", kPost + "Transfer-Encoding: xchunked\r\n\r\n", "", kRefused, 400},
      {"a chunk size with 0x", chunked + "0x3\r\nabc\r\n0\r\n\r\n", "", kRefused, 400},
      {"a chunk size with a sign", chunked + "-1\r\n", "", kRefused, 400},
      {"a chunk size after a blank", chunked + " 3\r\nabc\r\n", "", kRefused, 400},
      {"chunk data longer than its size", chunked + "3\r\nabcd\r\n0\r\n\r\n", "", kRefused, 400},
      {"a chunk line ending in LF alone", chunked + "3\nabc\r\n", "", kRefused, 400},
      // Sizes.
      {"a length past the limit", kPost + "Content-Length: 1025\r\n\r\n", "", kRefused, 413},
      {"a length of twenty digits", kPost + "Content-Length: 18446744073709551619\r\n\r\n", "", kRefused, 400},
      {"chunks past the limit", chunked + "400\r\n" + std::string(1024, 'a') + "\r\n1\r\n", "", kRefused, 413},
      {"a chunk size that overflows", chunked + "10000000000000000000001\r\n", "", kRefused, 413},
      {"an endless chunk line", chunked + "1;" + std::string(2000, 'e'), "", kRefused, 400},
      {"a head past its limit", "GET / HTTP/1.1\r\nX: " + std::string(2000, 'a'), "", kRefused, 431},
  };
}

TEST(RequestFramer, FindsWhereEachRequestEndsOrRefusesWhatCouldBeReadTwoWays) {
  const RequestLimits limits{.head = {.maxBytes = 1024, .maxHeaderLines = 10}, .maxBody = 1024};
  for (const Framing& c : FramingCases()) {
    // The following request is sent along in the same buffer, so a framer that read past the end
    // of the first one would report a larger Size.
    const std::string bytes = c.first + c.rest;
    RequestFramer whole(limits);
    EXPECT_EQ(whole.Scan(bytes), c.state) << c.name;
    if (c.state == kComplete) {
      EXPECT_EQ(whole.Size(), c.first.size()) << c.name;
    }
    if (c.state == kRefused) {
      EXPECT_EQ(whole.RefusalStatus(), c.status) << c.name;
    }
    // Arriving a byte at a time changes nothing.
    RequestFramer bytewise(limits);
    // Unlike Feed, Scan is given the buffer from its beginning again, one byte longer on each
    // round. The loop stops at the first decision, so Size and RefusalStatus are those of the
    // shortest prefix that settles the matter; rows that stay incomplete run through to the last
    // byte.
    for (std::size_t n = 1; n <= bytes.size() && bytewise.state() == kIncomplete; ++n) {
      bytewise.Scan(std::string_view(bytes).substr(0, n));
    }
    EXPECT_EQ(bytewise.state(), c.state) << c.name;
    if (c.state == kComplete) {
      EXPECT_EQ(bytewise.Size(), c.first.size()) << c.name;
    }
    if (c.state == kRefused) {
      EXPECT_EQ(bytewise.RefusalStatus(), c.status) << c.name;
    }
  }
}

TEST(RequestFramer, AsksForTheBodyOnlyWhileItIsMissingAndHidesTheExpectation) {
  const std::string head = kPost + "Expect: 100-continue\r\nContent-Length: 3\r\n\r\n";
  RequestFramer framer({});
  // The head has ended but its three body bytes are missing: the one situation here in which the
  // client must be told to go on sending.
  EXPECT_EQ(framer.Scan(head), kIncomplete);
  EXPECT_TRUE(framer.HeadComplete());
  EXPECT_TRUE(framer.WantsContinue());
  // Once the body is there, asking for it would be pointless. Request then cuts the buffer down to
  // the first request, leaves out the Expect line and keeps the other headers as they were.
  EXPECT_EQ(framer.Scan(head + "abc" + kNext), kComplete);
  EXPECT_FALSE(framer.WantsContinue());
  // The parser would answer the expectation once more.
  EXPECT_EQ(framer.Request(head + "abc" + kNext), kPost + "Content-Length: 3\r\n\r\nabc");

  RequestFramer withoutBody({});
  // Without a body the request is complete as soon as the head ends, so there is nothing to ask
  // for even though the header is present.
  EXPECT_EQ(withoutBody.Scan("GET / HTTP/1.1\r\nExpect: 100-continue\r\n\r\n"), kComplete);
  EXPECT_FALSE(withoutBody.WantsContinue());
}

}  // namespace
}  // namespace tallowby::server
