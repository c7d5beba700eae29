// SPDX-License-Identifier: GPL-3.0-or-later
#include "market/market_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallowby::market {
namespace {

using Ids = std::vector<std::string>;

// Ids run upwards from firstId without gaps: Records(101, 2) holds 101 and 102. Range with the
// same arguments gives the ids a full read should return.
std::string Records(int firstId, int count) {
  std::string records;
  for (int n = 0; n < count; ++n) {
    if (n) records += ",";
    records += R"({"id":)" + std::to_string(firstId + n) + R"(,"theme":3,"price":10})";
  }
  return records;
}

Ids Range(int firstId, int count) {
  Ids ids;
  for (int n = 0; n < count; ++n) ids.push_back(std::to_string(firstId + n));
  return ids;
}

// The first list is taken by value, so it can be extended and returned without touching the
// caller's.
Ids Join(Ids a, const Ids& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The tail has to close the outer object itself, which lets a case drop the time value or put it
// last, with no comma after it.
std::string Answer(const std::string& current, const std::string& next, const std::string& tail = R"(,"time":123,"period":300})") {
  return R"({"code":0,"data":[[)" + current + "],[" + next + "]]" + tail;
}

// The cases pin down how the two groups interact. With 15 current and 20 next cards, the current
// list takes 201 to 205 as its last five, while the next list still starts at 201. An id that
// begins with KET stops the current group for good: 8 after it is dropped, and nothing spills over
// from the next group although only one card was read.
TEST(MarketAnswer, ReadsIdsAndCountdown) {
  const struct {
    const char* what;
    std::string answer;
    // The expected values are the current ids, the next ids and the seconds, which stay 0 when no
    // number can be read.
    MarketAnswer expected;
  } cases[] = {
      {"twenty and twenty", Answer(Records(101, 20), Records(201, 20)), {Range(101, 20), Range(201, 20), 123}},
      {"short current market spills into the next",
       Answer(Records(101, 15), Records(201, 20)), {Join(Range(101, 15), Range(201, 5)), Range(201, 20), 123}},
      {"never more than twenty current", Answer(Records(101, 25), Records(201, 2)), {Range(101, 20), Range(201, 2), 123}},
      {"the next market read no further than its limit", Answer(Records(101, 20), Records(1001, kNextMarketRows + 50)),
       {Range(101, 20), Range(1001, kNextMarketRows), 123}},
      {"spill-over ends with the answer", Answer(Records(101, 2), Records(201, 3)),
       {Join(Range(101, 2), Range(201, 3)), Range(201, 3), 123}},
      {"KET ends the current market", Answer(R"({"id":7,"x":1},{"id":KET1,"x":1},{"id":8,"x":1})", Records(201, 1)),
       {{"7"}, {"201"}, 123}},
      {"letters of the markers in any case", R"({"DATA":[[{"ID":5,"t":1}],[{"Id":6,"t":1}]],"time":9,"p":1})",
       {{"5", "6"}, {"6"}, 9}},
      {"id text kept as written", Answer(R"({"id": 12 ,"t":1})", ""), {{" 12 "}, {}, 123}},
      {"no time value", Answer(Records(101, 1), Records(201, 1), "}"), {{"101", "201"}, {"201"}, 0}},
      {"time closing the answer", Answer("", "", R"(,"time":45})"), {{}, {}, 45}},
      {"time that is no number", Answer("", "", R"(,"time":"x","p":1})"), {{}, {}, 0}},
      {"empty answer", "", {}},
      {"foreign answer", "<html>data</html>", {}},
      {"no next group", R"({"data":[{"id":5,"t":1}],"time":8,"p":1})", {{"5"}, {}, 8}},
      {"cut off inside an id", R"({"data":[[{"id":5,"t":1}],[{"id":6)", {{"5"}, {}, 0}},
  };
  // The case's description is printed on failure, since the loop gives each case the same source
  // line.
  for (const auto& c : cases) EXPECT_EQ(ReadMarketAnswer(c.answer), c.expected) << c.what;
}

}  // namespace
}  // namespace tallowby::market
