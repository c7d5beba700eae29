// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The client core against the local service with short refines and a service clock the test moves
// second by second, with an observer account that reads what the service holds.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/client_fixture.h"
#include "support/service_support.h"
#include "text/text.h"

namespace tallowby::e2e {

class StoveServiceFixture : public ClientFixture {
 protected:
  explicit StoveServiceFixture(int refineSeconds) : refineSeconds_(refineSeconds) {}

  void ConfigureService(server::ServerOptions& options) override { options.refineSeconds = refineSeconds_; }

  void SetUp() override {
    ClientFixture::SetUp();
    clock_ = NoonToday();
    observer_ = std::make_unique<server::testing::Peer>(server_->Port());
    ASSERT_TRUE(observer_->Login(30003, "observer"));
  }

  void SetClock(std::int64_t unixTime) {
    clock_ = unixTime;
    ASSERT_TRUE(Control("/test/time", "now=" + std::to_string(unixTime)));
  }

  // Simulated seconds: the service clock moves on one second, then 炼炉时钟 ticks, as the window's
  // timer would once a second. Stops after `limit` seconds or once `done` holds.
  void RunSeconds(int limit, const std::function<bool()>& done) {
    for (int second = 0; second < limit && !done(); ++second) {
      SetClock(clock_ + 1);
      client_->Window().stove.stoveTimer.Tick();
      afterEachSecond_();
    }
  }

  // The activity log's lines from byte `from` on, without their time stamps, in UTF-8.
  std::vector<std::string> LogLinesFrom(std::size_t from) const {
    const std::string& log = client_->Window().info.activityLog.Text();
    std::vector<std::string> lines;
    for (const std::string& line : text::Split(log.substr(std::min(from, log.size())), "\r\n")) {
      if (line.empty()) continue;
      const bool stamped = line.size() >= 10 && line.front() == '[' && line[9] == ']';
      lines.push_back(text::Gb18030ToUtf8(stamped ? line.substr(10) : line));
    }
    return lines;
  }
  std::size_t LogSize() const { return client_->Window().info.activityLog.Text().size(); }

  std::string Setting(std::string_view key) const { return client_->Context().Setting(key); }

  // What the service answers for the account's profile and its stoves.
  std::string ProfileAnswerOf(const std::string& qq) {
    return observer_->Body("/cgi-bin/card_user_infoget", "opuin=" + qq + "&field=1&code=&r=");
  }
  std::string StoveAnswerOf(const std::string& qq) {
    return observer_->Body("/cgi-bin/card_stove_refinedcard_show", "opuin=" + qq + "&code=&r=&ver=1");
  }

  std::int64_t clock_ = 0;
  // Runs after every simulated second, to watch what changes from one second to the next.
  std::function<void()> afterEachSecond_ = [] {};
  std::unique_ptr<server::testing::Peer> observer_;

 private:
  int refineSeconds_;
};

}  // namespace tallowby::e2e
