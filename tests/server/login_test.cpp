// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/login.h"

#include <gtest/gtest.h>

#include "server/digest.h"

namespace tallowby::server {
namespace {

// Checks logging in from the digest functions up to the sessions and accounts left in the store.
// The fixture opens an in-memory store and binds a password to account 20001; Try then plays one
// login form against it. Time is the constant kNow handed to each call, so expiry is tested
// without waiting. The digests in the first test are literals, because values computed by the same
// functions would agree even if both were wrong.
TEST(LoginDigests, MatchIndependentlyComputedValues) {
  EXPECT_EQ(PasswordDigest("abc123"), "FFC56F955597D90E046A9F67ED17A3DA");
  EXPECT_EQ(LoginDigest("FFC56F955597D90E046A9F67ED17A3DA", "k7px"), "2686C9FAA8A8B99FDDECC127B173FF34");
  // A non-ASCII character counts as the low byte of its UTF-16 unit (U+5BC6 -> C6).
  EXPECT_EQ(PasswordDigest("密"), "AA73281C0310BB2288DAE08B67FE3EE2");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

class LoginCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(store_.Open(":memory:", nullptr));
    Store::Transaction tx(store_);
    ASSERT_TRUE(BindPassword(store_, rules_, 20001, "abc123", kNow));
    tx.Commit();
  }
  // The typed code is what the form carries, while shown is the code of the visitor's picture,
  // with nullopt for a visitor who was shown none. With closed set, an unknown number is refused
  // instead of registered.
  LoginResult Try(const std::string& u, const std::string& p, const std::string& typed,
                  const std::optional<std::string>& shown, bool closed = false) {
    Form form;
    form.Set("u", u);
    form.Set("p", p);
    form.Set("verifycode", typed);
    Store::Transaction tx(store_);
    LoginResult result = CheckLogin(store_, rules_, form, shown, LoginPolicy{closed}, kNow, tokens_);
    // A successful login is committed so that its session, and the account if it was new, can be
    // looked up by the checks that follow.
    if (result.ok) tx.Commit();
    return result;
  }
  static constexpr std::int64_t kNow = 1700000000;
  Store store_;
  TokenSource tokens_;
  MarketRotation market_{Catalogue::Embedded(), 1};
  // Built from store_ and market_, so it has to stay declared after both: members are constructed
  // in this order.
  GameRules rules_{store_, Catalogue::Embedded(), market_, 1};
};

TEST_F(LoginCheck, BoundAccountNeedsTheRightDigestAndCode) {
  // The digest mixes the password digest with the picture's code, so one password gives a new
  // value for each code. The lower-case row below reuses the value the first test expects for
  // "k7px", so both spellings of a code must lead to the same digest.
  const std::string good = LoginDigest(PasswordDigest("abc123"), "K7PX");
  struct Case {
    const char* name;
    std::string u, p, typed;
    std::optional<std::string> shown;
    bool ok;
  } cases[] = {
      {"right", "20001", good, "K7PX", "K7PX", true},
      {"code typed in lower case", "20001", good, "k7px", "K7PX", true},
      {"digest in lower case", "20001", "2686c9faa8a8b99fddecc127b173ff34", "K7PX", "K7PX", true},
      {"wrong code", "20001", good, "K7PY", "K7PX", false},
      {"no captcha shown", "20001", good, "K7PX", std::nullopt, false},
      {"wrong password", "20001", LoginDigest(PasswordDigest("abc124"), "K7PX"), "K7PX", "K7PX", false},
      {"digest for another code", "20001", LoginDigest(PasswordDigest("abc123"), "AAAA"), "K7PX", "K7PX", false},
      {"number not digits", "2000x", good, "K7PX", "K7PX", false},
      {"number too small", "999", good, "K7PX", "K7PX", false},
      {"number beyond 32 bits", "2147483648", good, "K7PX", "K7PX", false},
  };
  for (const auto& c : cases) {
    const LoginResult result = Try(c.u, c.p, c.typed, c.shown);
    EXPECT_EQ(result.ok, c.ok) << c.name;
    if (result.ok) {
      EXPECT_GE(result.sessionKey.size(), 10U);
      EXPECT_EQ(SessionAccount(store_, result.sessionKey, kNow), 20001);
    }
  }
}

TEST_F(LoginCheck, SessionKeysAreStoredOnlyAsDigestsAndExpire) {
  const LoginResult result = Try("20001", LoginDigest(PasswordDigest("abc123"), "K7PX"), "K7PX", "K7PX");
  ASSERT_TRUE(result.ok);
  // The raw key finds nothing in the store but its SHA-256 does, so a copy of the session table
  // yields no usable key. SessionAccount takes the raw key.
  EXPECT_FALSE(store_.Session(result.sessionKey));
  EXPECT_TRUE(store_.Session(Sha256Hex(result.sessionKey)));
  EXPECT_EQ(SessionAccount(store_, result.sessionKey, kNow + kSessionLifetimeSeconds + 1), std::nullopt);
  EXPECT_EQ(SessionAccount(store_, "forged", kNow), std::nullopt);
}

TEST_F(LoginCheck, UnknownNumberIsRegisteredUnlessRegistrationIsClosed) {
  EXPECT_FALSE(Try("30003", "anything", "K7PX", "K7PX", true).ok);
  EXPECT_FALSE(store_.GetAccount(30003));
  // A new number has no password to compare with, so whatever digest was posted is accepted and
  // the account is created.
  EXPECT_TRUE(Try("30003", "anything", "K7PX", "K7PX").ok);
  const auto account = store_.GetAccount(30003);
  ASSERT_TRUE(account);
  EXPECT_FALSE(account->d1);  // the post cannot reveal the password digest
  // Registration also gives starting coins and cards in both boxes.
  EXPECT_GT(account->money, 0);
  EXPECT_FALSE(store_.BoxCards(30003, kExchangeBox).empty());
  EXPECT_FALSE(store_.BoxCards(30003, kSafeBox).empty());
  // Binding a password later makes the digest count.
  {
    Store::Transaction tx(store_);
    ASSERT_TRUE(BindPassword(store_, rules_, 30003, "pw", kNow));
    tx.Commit();
  }
  // The very post that registered the number is refused once a password is bound.
  EXPECT_FALSE(Try("30003", "anything", "K7PX", "K7PX").ok);
  EXPECT_TRUE(Try("30003", LoginDigest(PasswordDigest("pw"), "K7PX"), "K7PX", "K7PX").ok);
}

TEST_F(LoginCheck, TheFirstPasswordIsBoundOnlyToANumberThatHasNone) {
  ASSERT_TRUE(Try("30003", "anything", "K7PX", "K7PX").ok);  // registered with no password
  // Commits even when the binding is refused, so anything a refused call had written would show in
  // the later checks.
  auto bind = [this](const std::string& loginName, const std::string& password) {
    Store::Transaction tx(store_);
    const bool bound = BindFirstPassword(store_, loginName, password);
    tx.Commit();
    return bound;
  };
  EXPECT_FALSE(bind("40004", "pw")) << "no such account: nothing is registered";
  EXPECT_FALSE(store_.GetAccount(40004));
  EXPECT_FALSE(bind("3000x", "pw"));
  // The spaces around the number are ignored, so this binds account 30003.
  EXPECT_TRUE(bind(" 30003 ", "pw")) << "the name as the login form carries it";
  EXPECT_FALSE(bind("30003", "other")) << "bound already";
  EXPECT_FALSE(bind("20001", "other")) << "bound by --add-account";
  // Together with the next check this shows that the refused second binding left the first
  // password in place.
  EXPECT_FALSE(Try("30003", LoginDigest(PasswordDigest("other"), "K7PX"), "K7PX", "K7PX").ok);
  EXPECT_TRUE(Try("30003", LoginDigest(PasswordDigest("pw"), "K7PX"), "K7PX", "K7PX").ok);
  EXPECT_TRUE(Try("20001", LoginDigest(PasswordDigest("abc123"), "K7PX"), "K7PX", "K7PX").ok);
}

TEST(LoginPages, OnlyTheSuccessPageSaysLoginSucceeded) {
  // Written as bytes because the pages are GBK while this source is UTF-8; a plain literal would
  // give other bytes and never match.
  const std::string marker = "\xB5\xC7\xC2\xBD\xB3\xC9\xB9\xA6";  // 登陆成功 in GBK
  EXPECT_NE(LoginSucceededPage().find(marker), std::string::npos);
  EXPECT_EQ(LoginFailedPage().find(marker), std::string::npos);
}

}  // namespace
}  // namespace tallowby::server
