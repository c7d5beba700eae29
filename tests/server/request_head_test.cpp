#include "server/request_head.h"

#include <gtest/gtest.h>

#include <string>

namespace tallowby::server {
namespace {

using State = RequestHeadScanner::State;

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
  EXPECT_EQ(scanner.Feed(std::string(1000, 'a')), State::kComplete);
  EXPECT_EQ(scanner.HeadSize(), 18U);
}

}  // namespace
}  // namespace tallowby::server
