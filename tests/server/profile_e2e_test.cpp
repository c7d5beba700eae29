// SPDX-License-Identifier: GPL-3.0-or-later
// The client's own login and profile reading against the running service: what RefreshProfile
// shows is the state the service holds.

#include <gtest/gtest.h>

#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "profile/profile.h"
#include "server/game_server.h"
#include "support/service_support.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/game_request.h"
#include "transport/hosts.h"
#include "transport/http_client.h"
#include "ui/main_window.h"

namespace tallowby::server {
namespace {

// Starts a GameServer on a local port and drives the client's own login and profile code against
// it over HTTP. SetUp points the transport layer at that port, clears its cookies, registers
// account 10001 through control_ and loads the card catalogue from the service. Hosts and cookies
// belong to the transport layer, not to the fixture, so TearDown puts them back for whatever test
// runs next. A test logs in, changes the account behind the client's back through control_, and
// calls RefreshProfile, which fills state_ and the lists of window_.
class ClientAgainstService : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<GameServer>(testing::TestOptions());
    ASSERT_TRUE(server_->Start());
    previous_ = transport::Hosts();
    // Port is read after Start has succeeded, and the hosts must be switched before the catalogue
    // is fetched below.
    host_ = "127.0.0.1:" + std::to_string(server_->Port());
    transport::SetHosts(transport::HostConfigForServer(host_));
    transport::ClearCookies();
    control_ = std::make_unique<testing::Peer>(server_->Port());
    control_->Post("/test/account", "qq=10001&password=pw");
    catalogue_ = gamedata::ParseCardCatalogue(transport::Fetch(transport::HostUrl(host_, "/card/mk/card_info.js")))
                     .catalogue;
  }
  void TearDown() override {
    transport::ClearCookies();
    transport::SetHosts(previous_);
  }
  // The picture is requested first and its answer dropped, since the code is the fixed
  // testing::kCode. The digest takes that code as spelled, while verifycode sends it in lower
  // case. Success is judged by looking for the message in GB bytes, the encoding of the answer.
  bool Login(const std::string& password) {
    transport::Request(transport::HostUrl(host_, "/getimage"), "GET", "", "");
    const std::string body = "u1=http%3A%2F%2F" + host_ +
                             "%2Fqzone%2Ftoolbar%2Floginsucc.html%3Fpara%3DblogComment&fp=loginerroralert&h=1&u=10001"
                             "&p=" + transport::LoginDigest(password, testing::kCode) + "&verifycode=" +
                             text::ToLowerAscii(testing::kCode) + "&aid=15000101&from_ui=1";
    const std::string answer = transport::Request(transport::HostUrl(host_, "/login"), "POST", "", body);
    return text::Find(answer, text::Gb("登陆成功")) != -1;
  }

  std::unique_ptr<GameServer> server_;
  std::unique_ptr<testing::Peer> control_;
  transport::HostConfig previous_;
  std::string host_;
  gamedata::CardCatalogue catalogue_;
  ui::MainWindow window_;
  // Must stay below window_ and catalogue_, because members are built in declaration order and
  // this one is given both.
  gamedata::GameContext context_{window_.info.activityLog, catalogue_};
  gamedata::GameState& state_ = context_.state;
};

TEST_F(ClientAgainstService, WrongPasswordDoesNotLogIn) { EXPECT_FALSE(Login("wrong")); }

TEST_F(ClientAgainstService, RefreshProfileShowsTheServicesProfileAndBoxes) {
  ASSERT_TRUE(Login("pw"));
  control_->Post("/test/money", "qq=10001&money=1234");
  control_->Post("/test/card", "qq=10001&box=0&slot=6&id=600");
  control_->Post("/test/card", "qq=10001&box=1&slot=19&id=599");
  // Login goes through the transport layer and leaves state_ alone, so the account to read is set
  // by hand.
  state_.session.qq = "10001";
  gamedata::RefreshProfile({window_.info, window_.boxes, window_.safeBox}, context_);

  EXPECT_EQ(state_.profile.money, 1234);
  EXPECT_EQ(state_.profile.lv, 1);
  EXPECT_EQ(state_.profile.slotnu, 10);
  EXPECT_EQ(state_.profile.coffernu, 20);
  EXPECT_EQ(state_.profile.randchance, 5);
  EXPECT_EQ(text::Gb18030ToUtf8(state_.profile.nick), "魔卡新人1");
  EXPECT_EQ(state_.exchangeBoxCount, 4);  // three starting cards and card 600
  EXPECT_EQ(state_.safeBoxCount, 3);      // two starting cards and card 599
  EXPECT_EQ(gamedata::ToText(state_.exchangeBoxFull), "0");
  // Rows count slots, not cards: 10 and 20 match slotnu and coffernu, although the boxes hold 4
  // and 3 cards.
  ASSERT_EQ(window_.boxes.exchangeBoxList.RowCount(), 10);
  ASSERT_EQ(window_.safeBox.safeBoxList.RowCount(), 20);
  // Highest card id first; column 0 keeps the service's slot number.
  EXPECT_EQ(window_.boxes.exchangeBoxList.Cell(0, 0), "6");
  EXPECT_EQ(window_.boxes.exchangeBoxList.Cell(0, 4), "600");
  EXPECT_EQ(window_.boxes.exchangeBoxList.Cell(0, 1), catalogue_.Card(600).name);
  EXPECT_EQ(window_.safeBox.safeBoxList.Cell(0, 0), "19");
  EXPECT_EQ(window_.safeBox.safeBoxList.Cell(0, 4), "599");
}

TEST_F(ClientAgainstService, AFullExchangeBoxReadsAsFull) {
  ASSERT_TRUE(Login("pw"));
  // Fills slots 0 to 9, the whole box of a new account, whatever the starting cards occupied; one
  // card id may fill several slots.
  for (int slot = 0; slot < 10; ++slot) control_->Post("/test/card", "qq=10001&box=0&slot=" + std::to_string(slot) + "&id=7");
  state_.session.qq = "10001";
  gamedata::RefreshProfile({window_.info, window_.boxes, window_.safeBox}, context_);
  EXPECT_EQ(state_.exchangeBoxCount, 10);
  EXPECT_EQ(gamedata::ToText(state_.exchangeBoxFull), "1");
}

}  // namespace
}  // namespace tallowby::server
