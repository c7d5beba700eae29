// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The market operations against a tiny local service whose answers each case sets, with a catalogue
// of its own, a fixed clock and recorded message boxes.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "gamedata/game_state.h"
#include "profile/profile_answers.h"
#include "boxes/boxes_controller.h"
#include "profile/profile_controller.h"
#include "market/market.h"
#include "runtime/pending_events.h"
#include "runtime/services.h"
#include "support/local_http_server.h"
#include "support/recorded_services.h"
#include "text/encoding.h"
#include "transport/hosts.h"
#include "ui/main_window.h"

namespace tallowby::market::testing {

struct Received {
  std::string path;    // the request target, query included
  std::string method;
  std::string body;
};

// Market records as the service writes them.
inline std::string MarketRecords(int firstId, int count) {
  std::string records;
  for (int n = 0; n < count; ++n) {
    if (n) records += ",";
    records += R"({"id":)" + std::to_string(firstId + n) + R"(,"theme":1,"price":10})";
  }
  return records;
}

inline std::string MarketAnswer(int firstCurrent, int currentCount, int firstNext, int nextCount,
                                const std::string& time = "123") {
  return R"({"code":0,"data":[[)" + MarketRecords(firstCurrent, currentCount) + "],[" +
         MarketRecords(firstNext, nextCount) + R"(]],"time":)" + time + R"(,"period":300})";
}

// A profile answer with `used` of `slots` ExchangeBox slots holding card 101.
inline std::string ProfileAnswer(int used, int slots) {
  std::string cards;
  for (int slot = 0; slot < slots; ++slot) cards += gamedata::testing::ProfileCard(slot, slot < used ? 101 : 0);
  return gamedata::testing::ProfileAnswer(cards, "", slots);
}

// An answer of exactly `length` bytes.
inline std::string OfLength(std::size_t length) { return std::string(length, ' '); }

class MarketFixture : public ::testing::Test {
 protected:
  static constexpr char kMarketPath[] = "/cgi-bin/card_market_npc_exchange_read";
  static constexpr char kExchangePath[] = "/cgi-bin/card_market_npc_exchange";
  static constexpr char kBuyPath[] = "/cgi-bin/card_market_npc_buy";
  static constexpr char kProfilePath[] = "/cgi-bin/card_user_infoget";

  void SetUp() override;

  // The requests received so far whose path (before any query) is `pathPrefix`.
  std::vector<Received> Requests(const std::string& pathPrefix);

  static std::string Log(const std::string& utf8Message) { return "[07:08:09]" + text::Gb(utf8Message); }

  std::string marketAnswer_;
  std::string exchangeAnswer_;
  std::string buyAnswer_;
  std::string profileAnswer_ = ProfileAnswer(3, 10);

  ui::MainWindow window_;
  gamedata::CardCatalogue catalogue_;
  gamedata::GameContext context_{window_.info.activityLog, catalogue_};
  gamedata::GameState& state_ = context_.state;
  // The profile refresh that purchases and exchanges run after they changed the boxes.
  gamedata::ProfileController profile_{{window_.info, window_.boxes, window_.safeBox}, window_.analysis, context_};
  // The owner of the box lists' menus and picks.
  boxes::BoxesController boxes_{window_.info, window_.boxes, window_.safeBox, window_.secondary, context_};
  MarketState market_;
  ::tallowby::testing::RecordedServices services_;
  std::vector<::tallowby::testing::RecordedServices::Message>& messages_ = services_.messages;

 private:
  void Record(Received request);

  std::mutex mutex_;
  std::vector<Received> received_;
  std::unique_ptr<transport::testing::LocalHttpServer> server_;
};

}  // namespace tallowby::market::testing
