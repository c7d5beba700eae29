// SPDX-License-Identifier: GPL-3.0-or-later
// 自动抽卡 against the local game service: after each read that finds room in the ExchangeBox the
// client draws once, at the loop's next turn, until no draw is left or the box is full; with the
// switch off, no draws or a full box it sends no draw at all. The draws are counted on the wire.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/client_fixture.h"
#include "support/recording_proxy.h"
#include "text/encoding.h"

namespace tallowby::e2e {
namespace {

class AutoDraw : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    // Posted tasks wait for the loop's next turn, as in the programs; Drain runs them.
    runtime::CurrentServices().post = [this](std::function<void()> task) { posted_.push_back(std::move(task)); };
    proxy_ = std::make_unique<testing::RecordingProxy>(server_->Port());
    transport::SetHosts(transport::HostConfigForServer(proxy_->HostPort()));
  }

  void Drain() {
    for (int turns = 0; turns < 100 && !posted_.empty(); ++turns) {
      std::vector<std::function<void()>> tasks;
      tasks.swap(posted_);
      for (auto& task : tasks) task();
    }
  }

  int DrawRequests() const {
    int count = 0;
    for (const std::string& request : proxy_->Requests()) {
      if (request.find("card_user_random_get") != std::string::npos) ++count;
    }
    return count;
  }

  std::vector<std::function<void()>> posted_;
  std::unique_ptr<testing::RecordingProxy> proxy_;
};

TEST_F(AutoDraw, DrawsWhileThereIsRoomAndADrawAndTheSwitchIsOn) {
  const struct {
    const char* what;
    const char* autoDraw;  // 自动抽卡 in config.ini ("": not there)
    int draws;             // the profile's draws left
    int cards;             // cards in the 10-slot ExchangeBox
    int expectedDraws;
  } cases[] = {
      {"room for two of three draws", "1", 3, 8, 2},
      {"as many draws as room", "1", 2, 5, 2},
      {"a full box: none", "1", 3, 10, 0},
      {"no draw left: none", "1", 0, 5, 0},
      {"the switch off: none", "0", 3, 5, 0},
      {"no switch in the file: none", "", 3, 5, 0},
  };
  int qq = 10001;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string account = std::to_string(qq++);
    ASSERT_TRUE(Control("/test/account", "qq=" + account + "&password=secret"));
    for (int slot = 0; slot < 10; ++slot) {
      ASSERT_TRUE(Control("/test/card", "qq=" + account + "&box=0&slot=" + std::to_string(slot) +
                                            "&id=" + (slot < c.cards ? std::to_string(101 + slot) : "0")));
    }
    ASSERT_TRUE(Control("/test/randchance", "qq=" + account + "&randchance=" + std::to_string(c.draws)));
    std::filesystem::create_directories(dir_.Path() / account);
    std::string settings = "[" + account + "]\r\n自动取卡=0\r\n";
    if (*c.autoDraw) settings += std::string("自动抽卡=") + c.autoDraw + "\r\n";
    std::ofstream(dir_.Path() / account / "config.ini", std::ios::binary) << text::Gb(settings);

    const int before = DrawRequests();
    loginScript = TypeLogin(account, "secret", kCode);
    app::Client& client = NewClient();
    ASSERT_TRUE(client.RunCreationSequence());
    Drain();
    EXPECT_EQ(DrawRequests() - before, c.expectedDraws);
    EXPECT_EQ(client.State().profile.randchance, c.draws - c.expectedDraws) << "as the last read shows";
    if (c.expectedDraws > 0) {
      EXPECT_NE(text::Gb18030ToUtf8(client.Window().info.activityLog.Text()).find("[抽卡]成功抽取"), std::string::npos)
          << "each draw is logged as the player's is";
    }
    client_.reset();
    transport::ClearCookies();
  }
}

}  // namespace
}  // namespace tallowby::e2e
