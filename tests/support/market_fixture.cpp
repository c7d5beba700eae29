// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/market_fixture.h"

#include <httplib.h>

namespace tallowby::market::testing {

// Starts a loopback server whose handlers log each request and answer from the fixture's strings,
// points the transport at it, then fills the catalogue and session. Handlers run on the server's
// threads, so logging and lookup share one mutex. Lookup returns copies, which stay valid while
// more requests arrive.
void MarketFixture::SetUp() {
  // Each path answers with whatever its member holds when the request arrives.
  const auto serve = [this](const std::string* answer) {
    return [this, answer](const httplib::Request& q, httplib::Response& r) {
      Record({q.target, q.method, q.body});
      r.set_content(*answer, "text/plain");
    };
  };
  server_ = std::make_unique<transport::testing::LocalHttpServer>([&](httplib::Server& s) {
    s.Get(kMarketPath, serve(&marketAnswer_));
    s.Post(kExchangePath, serve(&exchangeAnswer_));
    s.Post(kBuyPath, serve(&buyAnswer_));
    s.Post(kProfilePath, serve(&profileAnswer_));
  });
  transport::SetHosts(transport::HostConfigForServer(server_->HostPort()));


  for (int id = 1; id <= 600; ++id) {
    // Theme ids run against card ids, so sorting by theme visibly reorders a market.
    const int theme = 100 - id % 100;
    // Card 1 gets theme 99 and card 100 gets theme 100, so every theme used here is set below.
    catalogue_.SetCard(id, {text::Gb("卡") + std::to_string(id), std::to_string(theme), "10"});
  }
  for (int theme = 1; theme <= 100; ++theme) catalogue_.SetTheme(theme, {text::Gb("套") + std::to_string(theme), "0"});
  state_.session.qq = "10001";
}

std::vector<Received> MarketFixture::Requests(const std::string& pathPrefix) {
  std::lock_guard lock(mutex_);
  std::vector<Received> found;
  for (const auto& r : received_) {
    // The exchange path is itself a prefix of the market path, so the match must end at the path's
    // end or at its query.
    if (r.path.rfind(pathPrefix, 0) == 0 && (r.path.size() == pathPrefix.size() || r.path[pathPrefix.size()] == '?')) {
      found.push_back(r);
    }
  }
  return found;
}

void MarketFixture::Record(Received request) {
  std::lock_guard lock(mutex_);
  received_.push_back(std::move(request));
}

}  // namespace tallowby::market::testing
