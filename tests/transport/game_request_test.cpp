// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/game_request.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <string>

#include "support/local_http_server.h"
#include "text/encoding.h"
#include "transport/endpoints.h"
#include "transport/hosts.h"
#include "transport/http_client.h"

namespace tallowby::transport {
namespace {

using testing::LocalHttpServer;

class GameRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = Hosts(); }
  void TearDown() override { SetHosts(saved_); }

 private:
  HostConfig saved_;
};

TEST_F(GameRequestTest, PostsToTheGameHostsCgiPathAndConvertsTheAnswer) {
  const std::string utf8Answer = "<QQHOME nick=\"魔卡达人\" money=\"1200\" />\n";
  std::mutex mutex;
  std::string path, body, contentType;
  LocalHttpServer game([&](httplib::Server& s) {
    s.Post(R"(/cgi-bin/.*)", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      path = req.path;
      body = req.body;
      contentType = req.get_header_value("Content-Type");
      res.set_content(utf8Answer, "text/xml; charset=utf-8");
    });
  });
  SetHosts(HostConfigForServer(game.HostPort()));

  const std::string answer = GameRequest(endpoint::kUserInfoGet, "uin=10001&field=1&code=");

  EXPECT_EQ(answer, text::Utf8ToGb18030(utf8Answer));
  EXPECT_NE(answer, utf8Answer);
  std::lock_guard lock(mutex);
  EXPECT_EQ(path, "/cgi-bin/card_user_infoget");
  EXPECT_EQ(body, "uin=10001&field=1&code=");
  EXPECT_EQ(contentType, "application/x-www-form-urlencoded");
}

TEST_F(GameRequestTest, NoAnswerGivesEmptyText) {
  SetHosts(HostConfigForServer("127.0.0.1:0"));
  EXPECT_EQ(GameRequest(endpoint::kStoveShow, "opuin=1"), "");
}

TEST(Md5Hex, Rfc1321TestSuite) {
  const struct {
    const char* input;
    const char* digest;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.input), c.digest) << c.input;
}

// Expected values were computed apart from this code: MD5 three times over the raw 16-byte
// digests (md5sum and xxd), upper-case hex, then MD5 of that text followed by the code.
TEST(LoginDigest, TripleMd5OfThePasswordThenMd5WithTheUpperCaseCode) {
  const struct {
    std::string password;
    const char* code;
    const char* digest;
  } cases[] = {
      {"abc", "AB1C", "685DBD427B9718710E37A4B3194B19AF"},
      {"abc", "ab1c", "685DBD427B9718710E37A4B3194B19AF"},
      {"abc", "", "31488DE6EBE26300B326A414171D1103"},
      {"p@ss word", "AB1C", "5CE4E4D9B7D65DF3AE53516FA0B57A6A"},
      {"", "", "1C9358BB74DF0D9D4AA6933819017E32"},
      // "魔卡" (U+9B54 U+5361) is hashed as the low bytes "Ta".
      {"\xC4\xA7\xBF\xA8", "x9Yz", "EF1C2AA9B86EFF406551165B36CB8A09"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password + " / " + c.code);
    EXPECT_EQ(LoginDigest(c.password, c.code), c.digest);
  }
}

TEST(LoginDigest, FirstStageIsTheRfcDigestChain) {
  // MD5("abc") hashed twice more as raw bytes, written out, is the D1 the code is appended to.
  EXPECT_EQ(LoginDigest("abc", "ab1c"), Md5Hex("8F354F270114BC87029306DB6B405E63AB1C"));
}

TEST(LoginDigest, EachCharacterCountsAsTheLowByteOfItsUtf16Unit) {
  // "中" is U+4E2D: it is hashed as the byte 0x2D, the same as "-". "中" is D6 D0 in GBK.
  EXPECT_EQ(LoginDigest("\xD6\xD0" "a", "CODE"), LoginDigest("-a", "CODE"));
  EXPECT_NE(LoginDigest("\xD6\xD0", "CODE"), LoginDigest("\xD6", "CODE"));
}

}  // namespace
}  // namespace tallowby::transport
