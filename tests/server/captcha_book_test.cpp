// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/captcha_book.h"

#include <gtest/gtest.h>

#include <set>

#include "server/images.h"

namespace tallowby::server {
namespace {

using Clock = CaptchaBook::Clock;
using std::chrono::seconds;

const Clock::time_point kStart = Clock::time_point() + std::chrono::hours(1000);

TEST(CaptchaBook, IssuesANewCodePerFetchUsableOnce) {
  CaptchaBook book("");
  TokenSource tokens;
  const std::string token = CaptchaBook::NewToken(tokens);
  EXPECT_EQ(token.size(), 32U);
  std::set<std::string> codes;
  for (int i = 0; i < 20; ++i) codes.insert(book.Issue(token, "10.0.0.1", kStart).value());
  EXPECT_GT(codes.size(), 1U);
  const std::string last = book.Issue(token, "10.0.0.1", kStart).value();
  ASSERT_EQ(last.size(), 4U);
  for (char c : last) EXPECT_NE(kCaptchaAlphabet.find(c), std::string_view::npos);
  EXPECT_EQ(book.Take(token, kStart), last);
  EXPECT_EQ(book.Take(token, kStart), std::nullopt);
  EXPECT_EQ(book.Take("unknown", kStart), std::nullopt);
}

TEST(CaptchaBook, AFloodOfNewClientsNeverPushesOutAHeldCode) {
  // The flood comes from the real client's own address as well as from another one: neither may
  // take its code away, however many fetches there are.
  CaptchaBook book("ABCD");
  ASSERT_EQ(book.Issue("real", "127.0.0.1", kStart), "ABCD");
  int issued = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string peer = i % 2 ? "127.0.0.1" : "10.0.0.9";
    issued += book.Issue("flood" + std::to_string(i), peer, kStart).has_value();
  }
  EXPECT_LT(issued, 20000);
  EXPECT_EQ(book.Take("real", kStart), "ABCD");
}

TEST(CaptchaBook, EachPeerHoldsABoundedNumberOfCodes) {
  CaptchaBook book("ABCD", {.codesPerPeer = 3, .totalCodes = 100, .fetchesPerMinute = 1000});
  for (const char* token : {"a", "b", "c"}) EXPECT_TRUE(book.Issue(token, "10.0.0.1", kStart)) << token;
  EXPECT_FALSE(book.Issue("d", "10.0.0.1", kStart));
  EXPECT_TRUE(book.Issue("a", "10.0.0.1", kStart));   // a client fetching again keeps its one place
  EXPECT_TRUE(book.Issue("x", "10.0.0.2", kStart));   // other peers are not affected
  EXPECT_TRUE(book.Take("b", kStart));
  EXPECT_TRUE(book.Issue("d", "10.0.0.1", kStart));   // a used code frees its place
}

TEST(CaptchaBook, FetchesPerPeerAreBoundedPerMinute) {
  CaptchaBook book("ABCD", {.codesPerPeer = 100, .totalCodes = 100, .fetchesPerMinute = 5});
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(book.Issue("a", "10.0.0.1", kStart + seconds(i))) << i;
  EXPECT_FALSE(book.Issue("a", "10.0.0.1", kStart + seconds(10)));  // even for a client that has a code
  EXPECT_TRUE(book.Issue("b", "10.0.0.2", kStart + seconds(10)));
  EXPECT_EQ(book.Take("a", kStart + seconds(10)), "ABCD");           // the code itself still serves
  EXPECT_TRUE(book.Issue("a", "10.0.0.1", kStart + seconds(60)));   // the next minute
}

TEST(CaptchaBook, CodesExpireAndFreeTheirPlaces) {
  CaptchaBook book("ABCD", {.codesPerPeer = 2, .totalCodes = 10, .fetchesPerMinute = 1000, .lifetime = seconds(600)});
  ASSERT_TRUE(book.Issue("a", "10.0.0.1", kStart));
  ASSERT_TRUE(book.Issue("b", "10.0.0.1", kStart));
  ASSERT_TRUE(book.Issue("c", "10.0.0.2", kStart));
  EXPECT_FALSE(book.Issue("d", "10.0.0.1", kStart + seconds(599)));  // the peer holds all it may
  EXPECT_EQ(book.Take("c", kStart + seconds(600)), std::nullopt);     // too old to log in with
  EXPECT_TRUE(book.Issue("d", "10.0.0.1", kStart + seconds(601)));   // a and b expired
  EXPECT_TRUE(book.Issue("e", "10.0.0.1", kStart + seconds(601)));
  EXPECT_EQ(book.Take("a", kStart + seconds(601)), std::nullopt);
}

TEST(CaptchaBook, AFullBookTakesCodesFromThePeersHoldingTheMost) {
  CaptchaBook book("ABCD", {.codesPerPeer = 100, .totalCodes = 6, .fetchesPerMinute = 1000});
  ASSERT_TRUE(book.Issue("real", "127.0.0.1", kStart));
  // Two flooding addresses fill the book: 3 and 2 codes.
  for (const char* token : {"x1", "x2", "x3"}) ASSERT_TRUE(book.Issue(token, "127.0.0.5", kStart + seconds(1)));
  for (const char* token : {"y1", "y2"}) ASSERT_TRUE(book.Issue(token, "127.0.0.6", kStart + seconds(2)));
  // A new address still gets a code: the one holding the most gives up its oldest.
  EXPECT_TRUE(book.Issue("n1", "127.0.0.7", kStart + seconds(3)));
  // Of peers holding as many (2 each now), the one that fetched last loses first.
  EXPECT_TRUE(book.Issue("n2", "127.0.0.8", kStart + seconds(4)));
  EXPECT_EQ(book.Take("x1", kStart + seconds(5)), std::nullopt);
  EXPECT_EQ(book.Take("y1", kStart + seconds(5)), std::nullopt);
  EXPECT_EQ(book.Take("x2", kStart + seconds(5)), "ABCD");
  EXPECT_EQ(book.Take("y2", kStart + seconds(5)), "ABCD");
  // The real client's single code outlives the flood, however long it goes on.
  for (int i = 0; i < 500; ++i) {
    const std::string peer = "127.0.1." + std::to_string(i % 50);
    EXPECT_TRUE(book.Issue("f" + std::to_string(i), peer, kStart + seconds(6))) << i;
  }
  EXPECT_EQ(book.Take("real", kStart + seconds(7)), "ABCD");
}

TEST(CaptchaBook, MorePeersThanAreCountedDoNotLockOutANewOne) {
  CaptchaBook book("ABCD", {.codesPerPeer = 10, .totalCodes = 10, .fetchesPerMinute = 2, .countedPeers = 4});
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(book.Issue("t" + std::to_string(i), "10.0.0." + std::to_string(i), kStart));
  EXPECT_TRUE(book.Issue("real", "10.0.1.1", kStart + seconds(1)));
  EXPECT_TRUE(book.Issue("real", "10.0.1.1", kStart + seconds(2)));
  EXPECT_FALSE(book.Issue("real", "10.0.1.1", kStart + seconds(3)));  // its rate is still counted
  EXPECT_EQ(book.Take("real", kStart + seconds(3)), "ABCD");
}

TEST(CaptchaBook, PeersAreAddressesAndIpv6Networks) {
  struct Case {
    const char* address;
    const char* key;
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"::ffff:10.1.2.3", "10.1.2.3"},
      {"2001:db8:1:2:3:4:5:6", "2001:0db8:0001:0002::/64"},
      {"2001:db8:1:2::9", "2001:0db8:0001:0002::/64"},
      {"2001:db8:1:3::9", "2001:0db8:0001:0003::/64"},
      {"::1", "0000:0000:0000:0000::/64"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PeerKey(c.address), c.key) << c.address;
}

}  // namespace
}  // namespace tallowby::server
