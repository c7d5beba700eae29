// SPDX-License-Identifier: GPL-3.0-or-later
// The service over HTTP, as the client and curl talk to it.

#include "server/game_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "client_readers.h"
#include "server/answers.h"
#include "server/catalogue.h"
#include "server/market.h"
#include "support/service_support.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::server {
namespace {

using testing::Peer;

// Runs the game server over real HTTP and judges its answers as the game client does: by exact
// body length, by marker text and by attributes read after conversion to GB18030. The `Service`
// fixture starts a fresh server for each test, and `Game` adds two logged-in accounts with known
// cards. Cases that need other options build their own `GameServer`. Tests arrange state through
// the `/test/` paths, act through a `Peer` whose cookies carry the session, then read the profile
// or stove back. An account has to exist before its cards or coins are set, and a login has to
// come before its game requests.
class Service : public ::testing::Test {
 protected:
  void SetUp() override { Start(testing::TestOptions()); }
  // A failed `ASSERT` here returns from this helper only, but it also marks the set-up as failed,
  // so the framework skips the test body.
  void Start(ServerOptions options) {
    server_ = std::make_unique<GameServer>(std::move(options));
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    // The port is known only once the server runs; a stopped server reports 0, so peers must be
    // built after this point.
    ASSERT_GT(server_->Port(), 0);
  }
  // Each call gives a client with an empty cookie jar, which the server sees as a stranger until
  // it fetches a captcha or logs in.
  Peer NewPeer() { return Peer(server_->Port()); }
  // Uses a throwaway peer, so control requests carry no session and leave the cookies of the peers
  // under test alone. It checks with `EXPECT` because a fatal assertion can't be used in a
  // function that returns a value; "" comes back when no answer arrived.
  std::string Control(const std::string& path, const std::string& body) {
    Peer peer = NewPeer();
    auto result = peer.Post(path, body);
    EXPECT_TRUE(result && result->status == 200) << path << " " << body;
    return result ? result->body : std::string();
  }
  // Belongs to one test, so no account or card leaks into the next. In `Game` the peers are
  // members of the derived class and are therefore destroyed before this server.
  std::unique_ptr<GameServer> server_;
};

// One form-encoded request; both pointers refer to string literals, so the table needs no
// clean-up.
struct EndpointCase {
  const char* endpoint;
  const char* body;
};

// Several bodies name account 10001, which the test really creates, so an endpoint that took its
// caller from the body instead of the session would have something to show or change.
constexpr EndpointCase kGameEndpoints[] = {
    {"card_user_infoget", "opuin=10001&field=1&code=&r="},
    {"card_stove_refinedcard_show", "opuin=10001&code=&r=&ver=1"},
    {"card_stove_refine", "slot1=0&slot2=1&slot3=2&slottype1=0&slottype2=0&slottype3=0&themeid=1&targetid=6&targettype=1&ver=1"},
    {"card_stove_steal", "opuin=20002&slot1=0&slot2=1&slot3=2&slottype1=0&slottype2=0&slottype3=0&themeid=1&targetid=6&targettype=1&ver=1"},
    {"card_stove_refinedcard_get", "uin=10001&slotid=1&slottype=1&ver=1"},
    {"card_stove_pin", "uin=10001&opuin=20002&slotid=5&slottype=1&ver=1"},
    {"card_stove_stealcard_get", "uin=10001&opuin=20002&slotid=5&slottype=1&ver=1"},
    {"card_market_npc_exchange", "src=1&dest=2&slot=0&theme=1&lctn=0"},
    {"card_market_npc_buy", "theme_id=1&card_id=1"},
    {"card_market_npc_sell", "uin=10001&slot_no=0&type=0"},
    {"card_user_storage_exchange", "uin=10001&type=0&src=0&dest=0"},
    {"card_user_random_get", "iSlotNo=3"},
};

// Sends every table entry twice, once with no session key and once with an invented one, and
// expects answers that the client can't mistake for data or success.
TEST_F(Service, EveryGameEndpointRefusesARequestWithoutSession) {
  Control("/test/account", "qq=10001&password=pw");
  for (const char* skey : {"", "@forged-session-key"}) {
    Peer peer = NewPeer();
    // The empty string stands for sending no `skey` cookie at all, not for sending an empty one.
    if (*skey) peer.Cookies()["skey"] = skey;
    for (const auto& c : kGameEndpoints) {
      const std::string raw = peer.Body(std::string("/cgi-bin/") + c.endpoint, c.body);
      const std::string gb = text::Utf8ToGb18030(raw);
      EXPECT_EQ(gb.find("QQHOME"), std::string::npos) << c.endpoint;
      EXPECT_EQ(gb.find("money"), std::string::npos) << c.endpoint;
      EXPECT_EQ(text::FindNoCase(gb, "data"), -1) << c.endpoint;
      // For a draw, a body shorter than this counts as success, so even a refusal for a missing
      // session has to be at least this long.
      EXPECT_GE(raw.size(), answers::kDrawFailedMin) << c.endpoint;
      // The client tells some outcomes apart by length alone. The refusal must miss those lengths
      // both as sent in UTF-8 and after conversion, because the two sizes can differ and different
      // requests measure different forms.
      for (std::size_t special : answers::kSpecialLengths) {
        EXPECT_NE(raw.size(), special) << c.endpoint;
        EXPECT_NE(gb.size(), special) << c.endpoint;
      }
    }
  }
  // Nothing changed for the account behind the number in the bodies.
  Peer owner = NewPeer();
  // The account still holds its starting 500 coins. A single purchase of card 1 that had slipped
  // through would have left 490, since that card costs 10.
  ASSERT_TRUE(owner.Login(10001, "pw"));
  const std::string gb = owner.Gb("/cgi-bin/card_user_infoget", "opuin=10001&field=1&code=&r=");
  EXPECT_EQ(testing::AttributeValue(gb, "money"), "500");
}

TEST_F(Service, LoginSetsSessionCookiesOnlyForTheRightDigestAndCode) {
  Control("/test/account", "qq=10001&password=secret");
  Peer good = NewPeer();
  ASSERT_TRUE(good.Login(10001, "secret"));
  // The number is padded with zeros to ten digits behind the letter: 10001 becomes `o` and then
  // 0000010001.
  EXPECT_EQ(good.Cookies()["uin"], "o0000010001");
  EXPECT_GE(good.Cookies()["skey"].size(), 10U);
  EXPECT_EQ(good.Cookies()["verifysession"].size(), 32U);

  // Differs from the real password only in the case of one letter, so the digest has to be
  // case-sensitive.
  Peer wrongPassword = NewPeer();
  EXPECT_FALSE(wrongPassword.Login(10001, "Secret"));
  EXPECT_FALSE(wrongPassword.Cookies().contains("skey"));
  // `Login` puts ZZZZ both in the digest and in the form, so the two agree with each other; only
  // the comparison with the code the server issued can refuse it.
  Peer wrongCode = NewPeer();
  EXPECT_FALSE(wrongCode.Login(10001, "secret", "ZZZZ"));
  // Digest and code are both right, but `/getimage` was not called first, so no issued code
  // belongs to this client and the login must fail.
  Peer noCaptcha = NewPeer();
  auto result = noCaptcha.Post("/login", "u=10001&p=" + LoginDigest(PasswordDigest("secret"), testing::kCode) +
                                             "&verifycode=" + testing::kCode);
  ASSERT_TRUE(result);
  // The page is sent in GBK, so the success text is converted to the same bytes before the search;
  // a UTF-8 literal would not match and the check would pass for nothing.
  EXPECT_EQ(result->body.find(text::Gb("登陆成功")), std::string::npos);
  EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=gbk");
}

TEST_F(Service, ACaptchaCodeServesOneLoginAttempt) {
  Control("/test/account", "qq=10001&password=secret");
  Peer peer = NewPeer();
  // `Login` fetches a captcha first, so this failed attempt uses up the code that was issued to
  // the peer.
  EXPECT_FALSE(peer.Login(10001, "wrong"));
  const std::string p = LoginDigest(PasswordDigest("secret"), testing::kCode);
  // The captcha is fixed to `kCode` in these options, so digest and code are correct here. The
  // refusal can come only from the code having been spent by the attempt before.
  auto reused = peer.Post("/login", std::string("u=10001&p=") + p + "&verifycode=" + testing::kCode);
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->body.find(text::Gb("登陆成功")), std::string::npos);
  EXPECT_TRUE(peer.Login(10001, "secret"));  // after fetching a new captcha
}

TEST(ServiceCaptcha, EachFetchShowsANewCodeRememberedForThatClient) {
  ServerOptions options = testing::TestOptions();
  // Without a fixed captcha the server makes up its own codes, which is what lets the pictures
  // differ.
  options.captcha.clear();
  GameServer server(options);
  ASSERT_TRUE(server.Start());
  Peer peer(server.Port());
  auto first = peer.Get("/getimage");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(first->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Taken after the first fetch and compared after five more: a new code has to be stored under
  // the existing cookie, not under a new client identity.
  const std::string token = peer.Cookies()["verifysession"];
  std::set<std::string> pictures;
  // A set drops duplicates, so a size of 5 means that all five pictures differ from one another.
  for (int i = 0; i < 5; ++i) pictures.insert(peer.Get("/getimage")->body);
  EXPECT_EQ(pictures.size(), 5U);
  EXPECT_EQ(peer.Cookies()["verifysession"], token);  // the client keeps its cookie
}

TEST_F(Service, FirstLoginOfANewNumberRegistersItWithAStartingProfile) {
  Peer peer = NewPeer();
  // No control request creates this number beforehand; the login itself registers it with the
  // password used here.
  ASSERT_TRUE(peer.Login(45678, "whatever"));
  const std::string gb = peer.Gb("/cgi-bin/card_user_infoget", "opuin=45678&field=1&code=&r=");
  EXPECT_EQ(testing::AttributeValue(gb, "lv"), "1");
  EXPECT_EQ(testing::AttributeValue(gb, "money"), "500");
  EXPECT_EQ(testing::AttributeValue(gb, "slotnu"), "10");
  EXPECT_EQ(testing::AttributeValue(gb, "coffernu"), "20");
  EXPECT_GT(text::ToInt32(testing::AttributeValue(gb, "randchance")), 0);
  // The nickname travels as numeric character references, which start with `&#x`, rather than as
  // raw text.
  EXPECT_TRUE(text::StartsWith(testing::AttributeValue(gb, "nick"), "&#x"));
  int exchange = 0, safe = 0;
  // An id of 0 marks an empty slot, so these sums count the cards held: group 0 is the exchange
  // box and group 1 the safe box.
  for (const auto& slot : testing::ReadBoxGroup(gb, 0)) exchange += slot.id > 0;
  for (const auto& slot : testing::ReadBoxGroup(gb, 1)) safe += slot.id > 0;
  EXPECT_GT(exchange, 0);
  EXPECT_GT(safe, 0);
}

TEST(ServiceRegistration, ClosedRegistrationRefusesUnknownNumbers) {
  ServerOptions options = testing::TestOptions();
  options.closedRegistration = true;
  // The account is given through the options, so it exists before the first login and the closed
  // registration does not touch it.
  options.accounts.push_back({10001, "pw"});
  GameServer server(options);
  ASSERT_TRUE(server.Start());
  Peer stranger(server.Port());
  EXPECT_FALSE(stranger.Login(45678, "whatever"));
  Peer known(server.Port());
  EXPECT_TRUE(known.Login(10001, "pw"));
}

// Two accounts, logged in, with known cards: the end-to-end game.
class Game : public Service {
 protected:
  // The order matters: the base class starts the server, the accounts are created with their
  // passwords, and only then can the peers log in. The peers keep their sessions for the whole
  // test.
  void SetUp() override {
    Service::SetUp();
    for (const char* qq : {"10001", "20002"}) Control("/test/account", std::string("qq=") + qq + "&password=pw");
    me_ = std::make_unique<Peer>(server_->Port());
    friend_ = std::make_unique<Peer>(server_->Port());
    ASSERT_TRUE(me_->Login(10001, "pw"));
    ASSERT_TRUE(friend_->Login(20002, "pw"));
    // Puts cards 1, 2 and 3 into slots 0, 1 and 2 of the exchange box. Together they are the
    // recipe for card 6 of theme 1, which the refine and steal requests below name.
    for (int slot = 0; slot < 3; ++slot) {
      Control("/test/card", "qq=10001&box=0&slot=" + std::to_string(slot) + "&id=" + std::to_string(slot + 1));
    }
  }
  // `peer` is the one who asks and `qq` the account asked about; they may differ, since a session
  // can read another account's profile.
  std::string Profile(Peer& peer, std::int64_t qq) {
    return peer.Gb("/cgi-bin/card_user_infoget", "opuin=" + std::to_string(qq) + "&field=1&code=&r=");
  }
  // Held by pointer because a `Peer` needs the port when it is constructed, and that is known only
  // after the server has started.
  std::unique_ptr<Peer> me_;
  std::unique_ptr<Peer> friend_;
};

TEST_F(Game, RefineThenCollectThroughTheClientsRequests) {
  me_->Gb("/cgi-bin/card_stove_refine",
         "slot1=0&slot2=1&slot3=2&slottype1=0&slottype2=0&slottype3=0&themeid=1&targetid=6&targettype=1&ver=1");
  const std::string stove = me_->Gb("/cgi-bin/card_stove_refinedcard_show", "opuin=10001&code=&r=&ver=1");
  const auto rows = testing::ReadStoveRows(stove);
  // Asserted, not just expected, because the lines below index into the rows. Row 0 is the slot
  // that the requests call 1.
  ASSERT_EQ(rows.size(), 5U);
  EXPECT_EQ(rows[0].id, 6);
  // The server clock is fixed in these options, so start time and current time are equal however
  // long the requests take.
  EXPECT_EQ(rows[0].btime, testing::ReadCurrtime(stove));
  EXPECT_EQ(rows[0].times, Catalogue::Embedded().Card(6)->refineSeconds);

  // Collecting too early must not answer with the length that means a full box, or the client
  // would report the wrong reason.
  EXPECT_FALSE(me_->Gb("/cgi-bin/card_stove_refinedcard_get", "uin=10001&slotid=1&slottype=1&ver=1").size() ==
               answers::kBoxFull);
  EXPECT_EQ(testing::ReadStoveRows(me_->Gb("/cgi-bin/card_stove_refinedcard_show", "opuin=10001&code=&r=&ver=1"))[0].id,
            6);  // not done yet: still in the stove
  // Ends the refining without moving the clock; after that, the same request that was just refused
  // has to succeed.
  Control("/test/stove/finish", "qq=10001&slot=1");
  me_->Gb("/cgi-bin/card_stove_refinedcard_get", "uin=10001&slotid=1&slottype=1&ver=1");
  const auto box = testing::ReadBoxGroup(Profile(*me_, 10001), 0);
  // The finished card lands in slot 0, which the recipe had emptied. Slot 1 being empty shows that
  // the ingredients were used up and not given back.
  EXPECT_EQ(box[0], (testing::BoxSlot{0, 6}));
  EXPECT_EQ(box[1].id, 0);
}

TEST_F(Game, SessionActsForItsOwnAccountWhateverTheBodySays) {
  // The friend's request names uin=10001, but the friend's session decides whose card is sold.
  Control("/test/card", "qq=20002&box=0&slot=0&id=4");
  // Slot 0 is filled in both accounts, with card 1 for 10001 and card 4 for 20002, so the two
  // checks below show whose card was really sold.
  const std::string answer = friend_->Gb("/cgi-bin/card_market_npc_sell", "uin=10001&slot_no=0&type=0");
  EXPECT_NE(answer.find("money"), std::string::npos);
  EXPECT_EQ(testing::ReadBoxGroup(Profile(*me_, 10001), 0)[0].id, 1);
  EXPECT_EQ(testing::ReadBoxGroup(Profile(*me_, 20002), 0)[0].id, 0);  // reading another profile is allowed
}

TEST_F(Game, AnOpuinThatIsNotAPositiveNumberNamesNoAccount) {
  // The caller's own cards and stove must not answer for these: a secondary-account read of "0"
  // would list them, and a steal probe of friend "0" would find the own stove.
  me_->Gb("/cgi-bin/card_stove_refine",
          "slot1=0&slot2=1&slot3=2&slottype1=0&slottype2=0&slottype3=0&themeid=1&targetid=6&targettype=1&ver=1");
  const auto profileOf = [&](const std::string& opuin) {
    return me_->Gb("/cgi-bin/card_user_infoget", "opuin=" + opuin + "&field=1&code=&r=");
  };
  const auto stoveOf = [&](const std::string& opuin) {
    return me_->Gb("/cgi-bin/card_stove_refinedcard_show", "opuin=" + opuin + "&code=&r=&ver=1");
  };
  // A number nobody registered gives the reference answers. Every malformed number below has to
  // produce exactly the same text, so it reveals nothing about the caller.
  const std::string unknownProfile = profileOf("55555");
  const std::string unknownStove = stoveOf("55555");
  // Checks that the references themselves hold no cards and no stove rows; otherwise equality with
  // them would prove nothing.
  ASSERT_EQ(unknownProfile.find("cardGroup"), std::string::npos);
  ASSERT_TRUE(testing::ReadStoveRows(unknownStove).empty());

  // `%2B10001` and `%2010001` decode to a plus sign or a space before 10001. A lenient number
  // parser would accept both, as it would read 10001 from `10001x`.
  for (const char* opuin : {"0", "00", "-10001", "", "abc", "10001x", "%2B10001", "%2010001", "1e4"}) {
    EXPECT_EQ(profileOf(opuin), unknownProfile) << opuin;
    EXPECT_EQ(stoveOf(opuin), unknownStove) << opuin;
  }
  // A positive number names its account, with leading zeros as written in decimal.
  EXPECT_EQ(testing::AttributeValue(profileOf("010001"), "uin"), "10001");
  EXPECT_EQ(testing::ReadStoveRows(stoveOf("10001"))[0].id, 6);
}

TEST_F(Game, NumbersThatWouldWrapOrAreNegativeAreRefusedAndChangeNothing) {
  // 4294967296 + N is N in 32 bits: each of these once acted on slot or card N, or stored a
  // negative type. Each must get its endpoint's refusal and leave every box, coin and stove as it
  // was.
  const auto read = NewPeer().Get("/cgi-bin/card_market_npc_exchange_read");
  ASSERT_TRUE(read);
  const auto market = testing::ReadMarket(text::Utf8ToGb18030(read->body));
  // A card the market lists at this moment, with its real theme looked up below, so that the
  // exchange cases differ from a valid request only in the oversized number.
  const int wanted = market.current.at(0);
  const std::string wantedTheme = std::to_string(Catalogue::Embedded().Card(wanted)->themeId);
  const std::string cardOneTheme = std::to_string(Catalogue::Embedded().Card(1)->themeId);
  // A complete and valid recipe for card 6, so the cases that append a bad `targettype` can be
  // refused for that field alone.
  const std::string recipe = "slot1=0&slot2=1&slot3=2&slottype1=0&slottype2=0&slottype3=0&themeid=1&targetid=6";
  // The endpoints don't share one form of refusal, so each case names the form to look for; the
  // switch below holds the matching checks.
  enum class Refusal { kCode, kNotDone, kSell, kStorage, kDraw };
  struct Case {
    const char* endpoint;
    std::string body;
    Refusal refusal;
  };
  // Cut to 32 bits, the large values turn into usable ones: 4294967297 into slot or card 1,
  // 4294967302 into card 6, 4294987298 into account 20002 and 4294977297 into 10001. Other cases
  // are malformed spellings of small numbers, such as `%2B1` (a plus sign and 1), `-0` and an
  // empty field.
  const Case cases[] = {
      {"card_market_npc_buy", "theme_id=" + cardOneTheme + "&card_id=4294967297", Refusal::kNotDone},
      {"card_market_npc_buy", "theme_id=" + cardOneTheme + "&card_id=-1", Refusal::kNotDone},
      {"card_market_npc_sell", "uin=10001&slot_no=4294967297&type=0", Refusal::kSell},
      {"card_market_npc_sell", "uin=10001&slot_no=-1&type=0", Refusal::kSell},
      {"card_market_npc_sell", "uin=10001&slot_no=%2B1&type=0", Refusal::kSell},
      {"card_market_npc_sell", "uin=10001&slot_no=1&type=4294967296", Refusal::kSell},
      {"card_market_npc_sell", "uin=10001&slot_no=1&type=-1", Refusal::kSell},
      {"card_market_npc_sell", "uin=10001&slot_no=1&type=", Refusal::kSell},
      {"card_stove_refine", recipe + "&targettype=-7&ver=1", Refusal::kCode},
      {"card_stove_refine", recipe + "&targettype=4294967297&ver=1", Refusal::kCode},
      {"card_stove_refine", recipe + "&targettype=2&ver=1", Refusal::kCode},
      {"card_stove_refine", "slot1=4294967296&slot2=1&slot3=2&slottype1=0&slottype2=0&slottype3=0&themeid=1&targetid=6",
       Refusal::kCode},
      {"card_stove_refine", "slot1=0&slot2=1&slot3=2&slottype1=4294967296&slottype2=0&slottype3=0&themeid=1&targetid=6",
       Refusal::kCode},
      {"card_stove_refine", "slot1=0&slot2=1&slot3=2&slottype1=0&slottype2=0&slottype3=0&themeid=1&targetid=4294967302",
       Refusal::kCode},
      {"card_stove_steal", "opuin=20002&" + recipe + "&targettype=-7&ver=1", Refusal::kCode},
      {"card_stove_steal", "opuin=4294987298&" + recipe + "&targettype=1&ver=1", Refusal::kCode},
      {"card_stove_refinedcard_get", "uin=10001&slotid=4294967297&slottype=1&ver=1", Refusal::kCode},
      {"card_market_npc_exchange",
       "src=1&dest=" + std::to_string(wanted + 4294967296LL) + "&slot=0&theme=" + wantedTheme + "&lctn=0",
       Refusal::kNotDone},
      {"card_market_npc_exchange",
       "src=1&dest=" + std::to_string(wanted) + "&slot=4294967296&theme=" + wantedTheme + "&lctn=0", Refusal::kNotDone},
      {"card_user_storage_exchange", "uin=10001&type=0&src=4294967296&dest=5", Refusal::kStorage},
      {"card_user_storage_exchange", "uin=10001&type=4294967296&src=0&dest=5", Refusal::kStorage},
      {"card_user_storage_exchange", "uin=10001&type=0&src=-0&dest=5", Refusal::kStorage},
      {"card_user_random_get", "iSlotNo=4294967299", Refusal::kDraw},
      {"card_user_random_get", "iSlotNo=-1", Refusal::kDraw},
      {"card_user_infoget", "opuin=4294977297&field=1&code=&r=", Refusal::kCode},
      {"card_stove_refinedcard_show", "opuin=4294977297&code=&r=&ver=1", Refusal::kCode},
  };
  // Joins the caller's profile, with boxes and coins, and the stoves of both accounts into one
  // text. Comparing it whole catches changes in fields no case thinks of, and the fixed clock
  // keeps the time in it from differing.
  const auto state = [&] {
    return Profile(*me_, 10001) + me_->Gb("/cgi-bin/card_stove_refinedcard_show", "opuin=10001&code=&r=&ver=1") +
           me_->Gb("/cgi-bin/card_stove_refinedcard_show", "opuin=20002&code=&r=&ver=1");
  };
  const std::string before = state();
  // The state is compared after each case rather than once at the end, so a failure names the
  // request that caused the change.
  for (const Case& c : cases) {
    const std::string raw = me_->Body(std::string("/cgi-bin/") + c.endpoint, c.body);
    const std::string gb = text::Utf8ToGb18030(raw);
    switch (c.refusal) {
      case Refusal::kCode:
        EXPECT_NE(raw.find("code=\"-"), std::string::npos) << c.endpoint << " " << c.body << ": " << raw;
        break;
      case Refusal::kNotDone:
        // A completed exchange or purchase is recognised by the length of the converted body, so
        // the refusal must differ in length as well as carry a negative code.
        EXPECT_NE(gb.size(), answers::kMarketDone) << c.endpoint << " " << c.body;
        EXPECT_NE(raw.find("code=\"-"), std::string::npos) << c.endpoint << " " << c.body << ": " << raw;
        break;
      case Refusal::kSell:
        // The word `money` is how a successful sale is recognised, so a refused one must not
        // contain it and has to carry a message instead.
        EXPECT_EQ(raw.find("money"), std::string::npos) << c.body;
        EXPECT_NE(raw.find("message"), std::string::npos) << c.body;
        break;
      case Refusal::kStorage:
        // This length is measured on the bytes as sent, not on the converted text.
        EXPECT_EQ(raw.size(), answers::kStorageRefused) << c.body;
        break;
      case Refusal::kDraw:
        EXPECT_GE(raw.size(), answers::kDrawFailedMin) << c.body;
        break;
    }
    EXPECT_EQ(state(), before) << c.endpoint << " " << c.body;
  }
  // The same requests with the plain numbers act, so the refusals above were the numbers' doing.
  EXPECT_EQ(me_->Gb("/cgi-bin/card_market_npc_sell", "uin=10001&slot_no=1&type=0").find("message"), std::string::npos);
  EXPECT_EQ(me_->Gb("/cgi-bin/card_market_npc_buy", "theme_id=" + cardOneTheme + "&card_id=1").size(),
            answers::kMarketDone);
}

TEST_F(Game, StealProbePinAndCollectAcrossTwoSessions) {
  const std::string body =
      "opuin=20002&slot1=0&slot2=1&slot3=2&slottype1=0&slottype2=0&slottype3=0&themeid=1&targetid=6&targettype=1&ver=1";
  // The probe gives "1" while the friend's stove has room for a steal and "0" once it is taken.
  EXPECT_EQ(testing::ProbeFriendStove(me_->Gb("/cgi-bin/card_stove_refinedcard_show", "opuin=20002&code=&r=&ver=1")),
            "1");
  // Acceptance has no fixed length of its own to test for, so the two refusal lengths are ruled
  // out here and the probe below confirms that the slot is now in use.
  const std::string accepted = me_->Gb("/cgi-bin/card_stove_steal", body);
  EXPECT_NE(accepted.size(), answers::kStealBusy);
  EXPECT_NE(accepted.size(), answers::kStealClosed);
  EXPECT_EQ(testing::ProbeFriendStove(me_->Gb("/cgi-bin/card_stove_refinedcard_show", "opuin=20002&code=&r=&ver=1")),
            "0");
  // The same request again meets the slot that the first one occupies, which has its own answer
  // length.
  EXPECT_EQ(me_->Gb("/cgi-bin/card_stove_steal", body).size(), answers::kStealBusy);

  // The service started at 12:00 local time; moving it to 23:00 puts it outside the stealing
  // hours. The steal accepted earlier stays in the stove and can still be finished and pinned.
  Control("/test/time", "now=" + std::to_string(testing::LocalTimeAt(23)));
  Control("/test/stove/finish", "qq=20002&slot=5");
  // The friend owns the stove, so the friend's session pins slot 5 and `opuin` names the thief.
  // The card then goes to the friend and not to the one who started it.
  friend_->Gb("/cgi-bin/card_stove_pin", "uin=20002&opuin=10001&slotid=5&slottype=1&ver=1");
  const auto friendBox = testing::ReadBoxGroup(Profile(*friend_, 20002), 0);
  // Searches the whole box rather than a set slot, and wants exactly one: none would mean the card
  // was lost, two that it was handed out twice.
  EXPECT_EQ(std::count_if(friendBox.begin(), friendBox.end(), [](const auto& s) { return s.id == 6; }), 1);
  EXPECT_EQ(testing::ProbeFriendStove(me_->Gb("/cgi-bin/card_stove_refinedcard_show", "opuin=20002&code=&r=&ver=1")),
            "1");
  // Out of hours a new steal is refused with its own length.
  Control("/test/card", "qq=10001&box=0&slot=0&id=1");
  Control("/test/card", "qq=10001&box=0&slot=1&id=2");
  Control("/test/card", "qq=10001&box=0&slot=2&id=3");
  EXPECT_EQ(me_->Gb("/cgi-bin/card_stove_steal", body).size(), answers::kStealClosed);
}

TEST_F(Game, MarketIsPublicAndTheClientReadsItsTwoListsAndCountdown) {
  Peer anonymous = NewPeer();
  auto result = anonymous.Get("/cgi-bin/card_market_npc_exchange_read?type=0&step=1&timestamp=");
  ASSERT_TRUE(result);
  const auto read = testing::ReadMarket(text::Utf8ToGb18030(result->body));
  EXPECT_EQ(read.current.size(), 20U);
  EXPECT_EQ(read.next.size(), 20U);
  // Both sides use the server's fixed clock, so no second can pass between the request and this
  // calculation.
  EXPECT_EQ(read.countdown, MarketRotation::SecondsLeft(server_->Now()));

  // Exchanging for a current card answers 67 and the box shows it.
  const int wanted = read.current[3];
  const int theme = Catalogue::Embedded().Card(wanted)->themeId;
  // Card 1 in slot 0 is offered, as placed by the set-up, and the wanted card takes over that same
  // slot.
  const std::string done = me_->Gb("/cgi-bin/card_market_npc_exchange",
                                  "src=1&dest=" + std::to_string(wanted) + "&slot=0&theme=" + std::to_string(theme) +
                                      "&lctn=0");
  EXPECT_EQ(done.size(), answers::kMarketDone);
  EXPECT_EQ(testing::ReadBoxGroup(Profile(*me_, 10001), 0)[0].id, wanted);
}

TEST_F(Game, StorageAndDrawAnswersAreMeasuredAsSent) {
  auto refused = me_->Post("/cgi-bin/card_user_storage_exchange", "uin=10001&type=1&src=0&dest=0");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->body.size(), answers::kStorageRefused);
  // Moves card 3 from slot 2 of the exchange box to slot 5 of the safe box. This also empties slot
  // 2, which the draw below needs as its target.
  auto moved = me_->Post("/cgi-bin/card_user_storage_exchange", "uin=10001&type=0&src=2&dest=5");
  EXPECT_NE(moved->body.size(), answers::kStorageRefused);
  EXPECT_EQ(testing::ReadBoxGroup(Profile(*me_, 10001), 1)[5].id, 3);

  // Grants exactly one draw, so the first request has to succeed and the second must be refused.
  Control("/test/randchance", "qq=10001&randchance=1");
  auto drawn = me_->Post("/cgi-bin/card_user_random_get", "iSlotNo=2");
  // A successful draw is recognised by being shorter than the limit. This is asserted before the
  // body is parsed for a card.
  ASSERT_LT(drawn->body.size(), answers::kDrawFailedMin);
  EXPECT_EQ(testing::ReadBoxGroup(Profile(*me_, 10001), 0)[2].id, testing::ReadDrawnCard(drawn->body));
  EXPECT_GE(me_->Post("/cgi-bin/card_user_random_get", "iSlotNo=3")->body.size(), answers::kDrawFailedMin);
}

TEST_F(Game, SeveralClientsAtOnceKeepEveryCardAndCoinAccountedFor) {
  // Eight clients of one account buy and sell at once: every success moves exactly 10 coins.
  Control("/test/money", "qq=10001&money=100000");
  // The sums at the end count card 1 alone, so the box must be empty when the threads start; id 0
  // clears the slots that the set-up filled.
  Control("/test/card", "qq=10001&box=0&slot=0&id=0");
  Control("/test/card", "qq=10001&box=0&slot=1&id=0");
  Control("/test/card", "qq=10001&box=0&slot=2&id=0");
  // Shared by all eight threads, hence atomic. Only confirmed successes are counted; a purchase
  // into a full box or a sale from an empty slot adds nothing.
  std::atomic<int> bought{0}, sold{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // Each thread has its own connection but a copy of the same cookies, so the server sees one
      // session used by eight clients at once.
      Peer peer = NewPeer();
      peer.Cookies() = me_->Cookies();
      for (int i = 0; i < 15; ++i) {
        if (peer.Gb("/cgi-bin/card_market_npc_buy", "theme_id=1&card_id=1").size() == answers::kMarketDone) ++bought;
        // Spreads the sales over the ten slots and makes threads collide on them: thread 7 in
        // round 5 tries slot 12 % 10 = 2, as thread 2 does in round 0.
        const std::string slot = std::to_string((t + i) % 10);
        if (peer.Gb("/cgi-bin/card_market_npc_sell", "uin=10001&slot_no=" + slot + "&type=0").find("money") !=
            std::string::npos) {
          ++sold;
        }
      }
    });
  }
  // All threads must be done before the profile is read, or the counters and the stored state
  // could belong to different moments.
  for (auto& thread : threads) thread.join();
  const std::string gb = Profile(*me_, 10001);
  int held = 0;
  for (const auto& slot : testing::ReadBoxGroup(gb, 0)) held += slot.id == 1;
  // With no purchase at all the two equations below would hold trivially.
  EXPECT_GT(bought.load(), 0);
  // If 40 purchases and 35 sales succeed, 5 cards remain and the coins stand at 100000 - 400 + 350
  // = 99950. A lost update or a card sold twice breaks one of the two sums.
  EXPECT_EQ(held, bought.load() - sold.load());
  EXPECT_EQ(text::ToInt64(testing::AttributeValue(gb, "money")), 100000 - 10 * bought.load() + 10 * sold.load());
}

TEST(ServicePersistence, StateAndSessionsSurviveARestartWithADatabaseFile) {
  // The process id in the name keeps test runs at the same time out of each other's database.
  const auto dir = std::filesystem::temp_directory_path() / ("tallowby-server-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  ServerOptions options = testing::TestOptions();
  options.db = (dir / "game.db").string();
  std::map<std::string, std::string> cookies;
  {
    // The inner block destroys the first server before the second one opens the same database
    // file.
    GameServer server(options);
    ASSERT_TRUE(server.Start());
    Peer peer(server.Port());
    peer.Post("/test/account", "qq=10001&password=pw");
    ASSERT_TRUE(peer.Login(10001, "pw"));
    peer.Post("/test/money", "qq=10001&money=4321");
    peer.Post("/test/card", "qq=10001&box=1&slot=7&id=99");
    cookies = peer.Cookies();
  }
  {
    GameServer server(options);
    ASSERT_TRUE(server.Start());
    Peer peer(server.Port());
    // No login here: the cookies of the previous run have to be enough, which shows that the
    // session was stored and not just the account.
    peer.Cookies() = cookies;
    const std::string gb = peer.Gb("/cgi-bin/card_user_infoget", "opuin=10001&field=1&code=&r=");
    EXPECT_EQ(testing::AttributeValue(gb, "money"), "4321");
    EXPECT_EQ(testing::ReadBoxGroup(gb, 1)[7].id, 99);
    Peer fresh(server.Port());
    EXPECT_TRUE(fresh.Login(10001, "pw"));  // the bound password survived too
    EXPECT_FALSE(fresh.Login(10001, "other"));
  }
  std::filesystem::remove_all(dir);
}

TEST(ServiceLifecycle, StartAndStopRepeatOnFreePortsAndABusyPortFails) {
  GameServer server(testing::TestOptions());
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(server.Start());
    // Starting a running server succeeds and is not an error.
    EXPECT_TRUE(server.Start());  // already running
    // Saved before `Stop`, after which `Port()` gives 0; the old number is needed to show that
    // nothing answers there any more.
    const int port = server.Port();
    EXPECT_GT(port, 0);
    Peer peer(port);
    EXPECT_TRUE(peer.Get("/up.php"));
    server.Stop();
    EXPECT_EQ(server.Port(), 0);
    EXPECT_FALSE(Peer(port).Get("/up.php"));
  }
  GameServer first(testing::TestOptions());
  ASSERT_TRUE(first.Start());
  ServerOptions clash = testing::TestOptions();
  // Asks for the port the first server still holds, so listening must fail with a message instead
  // of moving to another port.
  clash.port = first.Port();
  GameServer second(clash);
  std::string error;
  EXPECT_FALSE(second.Start(&error));
  EXPECT_NE(error.find("cannot listen"), std::string::npos);
}

TEST(ServiceRefineSeconds, TheEmbeddingOptionTimesEveryRefineAndLessThanOneIsRefused) {
  ServerOptions options = testing::TestOptions();
  // Replaces the catalogue's own duration, so card 6 has to show 3 seconds in its stove row.
  options.refineSeconds = 3;
  GameServer server(options);
  ASSERT_TRUE(server.Start());
  Peer control(server.Port());
  const auto posted = [&control](const std::string& path, const std::string& body) {
    const testing::Result result = control.Post(path, body);
    return result && result->status == 200;
  };
  ASSERT_TRUE(posted("/test/account", "qq=10001&password=pw"));
  for (int slot = 0; slot < 3; ++slot) {
    ASSERT_TRUE(
        posted("/test/card", "qq=10001&box=0&slot=" + std::to_string(slot) + "&id=" + std::to_string(slot + 1)));
  }
  Peer me(server.Port());
  ASSERT_TRUE(me.Login(10001, "pw"));
  me.Gb("/cgi-bin/card_stove_refine",
        "slot1=0&slot2=1&slot3=2&slottype1=0&slottype2=0&slottype3=0&themeid=1&targetid=6&targettype=1&ver=1");
  const std::string stove = me.Gb("/cgi-bin/card_stove_refinedcard_show", "opuin=10001&code=&r=&ver=1");
  // Checks the attribute as written as well as the parsed value below, so an error in the reader
  // can't hide a wrong answer.
  EXPECT_NE(stove.find("times=\"3\""), std::string::npos) << stove;
  ASSERT_FALSE(testing::ReadStoveRows(stove).empty());
  EXPECT_EQ(testing::ReadStoveRows(stove)[0].times, 3);

  // Zero and below must stop the start itself, with an error that names the setting and no port
  // opened.
  for (int seconds : {0, -1}) {
    ServerOptions bad = testing::TestOptions();
    bad.refineSeconds = seconds;
    GameServer refused(bad);
    std::string error;
    EXPECT_FALSE(refused.Start(&error)) << seconds;
    EXPECT_NE(error.find("refine"), std::string::npos) << error;
    EXPECT_EQ(refused.Port(), 0);
  }
}

TEST_F(Service, StaticFilesAvatarsAndVersion) {
  Peer peer = NewPeer();
  auto version = peer.Get("/up.php");
  EXPECT_EQ(version->body, DefaultVersionText());
  auto avatar = peer.Get("/10001/10/00");
  EXPECT_EQ(avatar->get_header_value("Content-Type"), "image/gif");
  EXPECT_EQ(avatar->body.substr(0, 6), "GIF89a");
  // An avatar path needs a number in front and the ending `00`; anything else here is an unknown
  // path, not a default picture.
  EXPECT_EQ(peer.Get("/abc/10/00")->status, 404);
  EXPECT_EQ(peer.Get("/10001/10/01")->status, 404);
  // The query string must not affect which file is found.
  auto mall = peer.Get("/card/index.html?g_secFrame=2&mallno=210020000&mallid=0&mallsn=1900");
  EXPECT_EQ(mall->status, 200);
  EXPECT_NE(mall->body.find("<title>"), std::string::npos);
  auto script = peer.Get("/card/mk/card_info.js");
  EXPECT_EQ(script->body, Catalogue::Embedded().CardInfoScript(CatalogueLayout::kCompact));
  EXPECT_EQ(peer.Get("/download/tallowby")->status, 404);  // no update configured
}

TEST(ServiceCatalogue, LayoutOptionChoosesTheServedScript) {
  ServerOptions options = testing::TestOptions();
  // The script exists in two layouts; the default is the compact one, and this one is recognised
  // by its opening comment.
  options.catalogueLayout = CatalogueLayout::kSpaced;
  GameServer server(options);
  ASSERT_TRUE(server.Start());
  EXPECT_TRUE(text::StartsWith(Peer(server.Port()).Get("/card/mk/card_info.js")->body, "//theme_id"));
}

TEST(ServiceUpdate, ServesTheFileAndAnEd25519SignatureOverVersionAndFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("tallowby-update-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  ASSERT_NE(key, nullptr);
  const std::string keyPath = (dir / "key.pem").string();
  {
    std::FILE* file = std::fopen(keyPath.c_str(), "wb");
    // Written without a cipher or passphrase, so the server can load it without asking for one.
    ASSERT_EQ(PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr), 1);
    // Closing flushes the key to disk; the server reads it by path when it starts.
    std::fclose(file);
  }
  const std::string filePath = (dir / "tallowby").string();
  // The length is given because the content has a zero byte, at which a plain C string would end
  // after 14 of the 17 bytes. The literal is split after `\x7f` because the E of ELF would
  // otherwise be read as another hex digit. The temporary stream closes at the end of the
  // statement, so the file is complete before the server starts.
  std::ofstream(filePath, std::ios::binary) << std::string("\x7f" "ELF new build\0\1\2", 17);

  ServerOptions options = testing::TestOptions();
  // Contains characters outside ASCII, so the signature has to cover the version text in the very
  // bytes `/up.php` sends.
  options.versionText = text::Gb("Tallowby魔卡 v1.5");
  options.updateFile = filePath;
  options.updateKey = keyPath;
  GameServer server(options);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  Peer peer(server.Port());
  const std::string file = peer.Get("/download/tallowby")->body;
  const std::string signature = peer.Get("/download/tallowby.sig")->body;
  EXPECT_EQ(file.size(), 17U);
  // An Ed25519 signature is always 64 bytes, sent raw and not as text.
  ASSERT_EQ(signature.size(), 64U);
  // Rebuilds the signed message from what a client can download: the version text, one line feed,
  // then the file. Changing either part or the separator makes the check fail.
  const std::string message = peer.Get("/up.php")->body + "\n" + file;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Ed25519 hashes internally, so no digest is named and the message is verified in one call
  // instead of in pieces.
  ASSERT_EQ(EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key), 1);
  EXPECT_EQ(EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             reinterpret_cast<const unsigned char*>(message.data()), message.size()),
            1);
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);

  // The update file exists but holds no key, so the start has to fail rather than offer an update
  // that can't be signed.
  options.updateKey = filePath;  // not a key
  GameServer broken(options);
  EXPECT_FALSE(broken.Start(&error));
  EXPECT_NE(error.find("Ed25519"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// The cookies of one login on a fresh service started with `options`.
std::map<std::string, std::string> FirstLoginCookies(const ServerOptions& options) {
  // The server lives only for this call, so two calls with the same options act as two separate
  // runs. The login registers the number itself, which keeps this working where the control paths
  // are off.
  GameServer server(options);
  EXPECT_TRUE(server.Start());
  Peer peer(server.Port());
  EXPECT_TRUE(peer.Login(10001, "pw"));
  return peer.Cookies();
}

// A test that records what the client sends needs the same cookies on every run; any other
// service keeps them unguessable.
TEST(ServiceTokens, OnlyASeededServiceInTestModeHandsOutTheSameCookiesOnEveryRun) {
  // Of the four combinations only the one with both flags set may repeat its cookies; a seed alone
  // or test mode alone is not enough.
  const struct {
    bool testControl;
    bool seedGiven;
    bool repeated;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "test control " << c.testControl << ", seed " << c.seedGiven);
    ServerOptions options = testing::TestOptions();
    options.testControl = c.testControl;
    options.seedGiven = c.seedGiven;
    const auto first = FirstLoginCookies(options);
    const auto second = FirstLoginCookies(options);
    // Asserted before the lookups below, because `at` throws when a cookie is missing.
    ASSERT_TRUE(first.contains("verifysession") && first.contains("skey"));
    ASSERT_TRUE(second.contains("verifysession") && second.contains("skey"));
    EXPECT_EQ(first.at("verifysession") == second.at("verifysession"), c.repeated);
    EXPECT_EQ(first.at("skey") == second.at("skey"), c.repeated);
    EXPECT_EQ(first.at("verifysession").size(), 32u);
    EXPECT_EQ(first.at("skey").size(), 25u);
  }
}

TEST(ServiceTokens, ASeededServiceGivesEachClientItsOwnCookiesAndNeverRepeatsAKeyOfItsDatabase) {
  const auto dir = std::filesystem::temp_directory_path() / ("tallowby-tokens-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  ServerOptions options = testing::TestOptions();
  options.db = (dir / "game.db").string();
  std::map<std::string, std::string> before;
  {
    GameServer server(options);
    ASSERT_TRUE(server.Start());
    // Two clients of the same seeded run: each draws its own values, so a fixed seed must not give
    // everyone the same cookie.
    Peer a(server.Port()), b(server.Port());
    ASSERT_TRUE(a.Login(10001, "pw"));
    ASSERT_TRUE(b.Login(20002, "pw"));
    EXPECT_NE(a.Cookies().at("verifysession"), b.Cookies().at("verifysession"));
    EXPECT_NE(a.Cookies().at("skey"), b.Cookies().at("skey"));
    before = a.Cookies();
  }
  // The same seed on the same database: the key of the last run's first login still names 10001.
  GameServer server(options);
  ASSERT_TRUE(server.Start());
  Peer c(server.Port());
  // Logs in as the other account on purpose. If the seed restarted its sequence without regard for
  // the stored keys, this login could receive the key that belongs to 10001.
  ASSERT_TRUE(c.Login(20002, "pw"));
  EXPECT_NE(c.Cookies().at("skey"), before.at("skey"));
  Peer old(server.Port());
  old.Cookies() = before;
  // The body names no account, so the number in the answer can come only from the session behind
  // the old cookies.
  EXPECT_EQ(testing::AttributeValue(old.Gb("/cgi-bin/card_user_infoget", "field=1&code=&r="), "uin"), "10001")
      << "the earlier session still acts for its own account";
  // This server is not inside an inner block, so it is stopped by hand before its database
  // directory is removed.
  server.Stop();
  std::filesystem::remove_all(dir);
}

TEST(ServiceTestControl, ExistsOnlyWithItsFlagAndOnlyForLoopbackPeers) {
  ServerOptions options = testing::TestOptions();
  options.testControl = false;
  GameServer server(options);
  ASSERT_TRUE(server.Start());
  // Without the flag the path does not exist at all, hence 404 and not a refusal, even for a local
  // peer.
  EXPECT_EQ(Peer(server.Port()).Post("/test/money", "qq=10001&money=5")->status, 404);

  // The whole 127 range counts, as do the IPv6 form and an IPv4 address written in IPv6 notation.
  for (const char* address : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"}) {
    EXPECT_TRUE(IsLoopbackAddress(address)) << address;
  }
  for (const char* address : {"10.0.0.1", "192.168.1.127", "::ffff:10.0.0.1", "", "fe80::1"}) {
    EXPECT_FALSE(IsLoopbackAddress(address)) << address;
  }
}

TEST(ServiceTestControl, RefusesAPeerOutsideLoopbackEvenWithTheFlag) {
  const std::string address = testing::OwnNonLoopbackAddress();
  // Needs a second interface address on the machine; without one there is no way to appear as an
  // outside peer, so the test is skipped.
  if (address.empty()) GTEST_SKIP() << "no non-loopback interface";
  ServerOptions options = testing::TestOptions();
  // A connection to this address also starts from it, so the server sees a peer outside loopback
  // although both run on one machine.
  options.bind = address;
  GameServer server(options);
  ASSERT_TRUE(server.Start());
  httplib::Client client(address, server.Port());
  auto result = client.Post("/test/money", "qq=10001&money=5", "application/x-www-form-urlencoded");
  ASSERT_TRUE(result);
  // 403 and not 404: the control path exists with the flag set, but this peer may not use it.
  EXPECT_EQ(result->status, 403);
}

}  // namespace
}  // namespace tallowby::server
