/*
 * Points the client's hosts at an in-process server that records each request and replies with the
 * string member belonging to its path. A test sets those strings, runs a market operation on the
 * window, state and catalogue held here, and then looks at the lists, the messages and the
 * recorded requests. The strings are read anew for each request, so a test can change an answer
 * between two reads or even during one. SetUp replaces the clock, the message box and the
 * pending-events hook, and TearDown puts the earlier ones back.
 */
#pragma once
// The market operations against a tiny local service whose answers each case sets, with a catalogue
// of its own, a fixed clock and recorded message boxes.

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/card_catalogue.h"
#include "gamedata/game_state.h"
#include "gamedata/profile_answer.h"
#include "market/market.h"
#include "text/encoding.h"
#include "transport/hosts.h"
#include "transport/local_http_server.h"
#include "ui/main_window.h"
#include "runtime/pending_events.h"
#include "runtime/services.h"

namespace tallowby::market::testing {

// Stored before the reply is filled in, so a request is already on record when the client gets its
// answer.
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

// The time is inserted without quotes, so "77" becomes the number 77 in the answer.
// MarketAnswer(101, 15, 201, 20) lists 101 to 115 as current and 201 to 220 as next.
inline std::string MarketAnswer(int firstCurrent, int currentCount, int firstNext, int nextCount,
                                const std::string& time = "123") {
  return R"({"code":0,"data":[[)" + MarketRecords(firstCurrent, currentCount) + "],[" +
         MarketRecords(firstNext, nextCount) + R"(]],"time":)" + time + R"(,"period":300})";
}

// A profile answer with `used` of `slots` ExchangeBox slots holding card 101.
inline std::string ProfileAnswer(int used, int slots) {
  std::string cards;
  // Slots below used get card 101 and the rest get 0: ProfileAnswer(3, 10) fills slots 0 to 2 and
  // leaves 3 to 9 with id 0.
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

  void SetUp() override {
    server_ = std::make_unique<transport::testing::LocalHttpServer>([this](httplib::Server& s) {
      s.Get(kMarketPath, [this](const httplib::Request& q, httplib::Response& r) { Answer(q, r, marketAnswer_); });
      for (const char* path : {kExchangePath, kBuyPath, kProfilePath}) {
        // The path is captured by value because the handler runs long after the loop variable is
        // gone.
        s.Post(path, [this, path](const httplib::Request& q, httplib::Response& r) {
          // Compared as strings, since comparing the char pointers would compare addresses.
          Answer(q, r, std::string(path) == kExchangePath ? exchangeAnswer_
                       : std::string(path) == kBuyPath    ? buyAnswer_
                                                          : profileAnswer_);
        });
      }
    });
    // Needs the running server, whose address is known only now.
    transport::SetHosts(transport::HostConfigForServer(server_->HostPort()));

    // The copy has to be taken before the two assignments below, or TearDown would restore the
    // test's own clock and message box.
    saved_ = runtime::CurrentServices();
    // Seven hours, eight minutes and nine seconds give the [07:08:09] prefix that Log builds.
    runtime::CurrentServices().now = [] { return runtime::LocalTime{2024, 5, 6, 7, 8, 9}; };
    runtime::CurrentServices().messageBox = [this](const std::string& text, const std::string& title) {
      messages_.push_back({text, title});
    };
    // Installs an empty hook and keeps the one it replaces for TearDown.
    savedHook_ = runtime::SetPendingEventsHook({});

    // Ids 1 to 600 are known; a test that needs an unknown card takes one outside this range. The
    // theme falls from 99 to 1 as the id goes from 101 to 199, and 200 gets theme 100.
    for (int id = 1; id <= 600; ++id) {
      // Theme ids run against card ids, so sorting by theme visibly reorders a market.
      const int theme = 100 - id % 100;
      catalogue_.SetCard(id, {text::Gb("卡") + std::to_string(id), std::to_string(theme), "10"});
    }
    for (int theme = 1; theme <= 100; ++theme) catalogue_.SetTheme(theme, {text::Gb("套") + std::to_string(theme), "0"});
    state_.session.qq = "10001";
  }

  void TearDown() override {
    runtime::SetPendingEventsHook(savedHook_);
    runtime::CurrentServices() = saved_;
  }

  // Returns copies of the requests since SetUp, oldest first; nothing clears them, so counts add
  // up over a test.
  std::vector<Received> Requests(const std::string& pathPrefix) {
    std::lock_guard lock(mutex_);
    std::vector<Received> found;
    for (const auto& r : received_) {
      // The path must end here or go on with a query. A bare prefix match would count reads of
      // kMarketPath as exchanges, since it begins with the whole of kExchangePath.
      if (r.path.rfind(pathPrefix, 0) == 0 && (r.path.size() == pathPrefix.size() || r.path[pathPrefix.size()] == '?')) {
        found.push_back(r);
      }
    }
    return found;
  }

  static std::string Log(const std::string& utf8Message) { return "[07:08:09]" + text::Gb(utf8Message); }

  std::string marketAnswer_;
  std::string exchangeAnswer_;
  std::string buyAnswer_;
  std::string profileAnswer_ = ProfileAnswer(3, 10);

  ui::MainWindow window_;
  gamedata::GameState state_;
  gamedata::CardCatalogue catalogue_;
  MarketState market_;
  struct Message {
    std::string text, title;
  };
  std::vector<Message> messages_;

 private:
  void Answer(const httplib::Request& q, httplib::Response& r, const std::string& answer) {
    {
      // The server's handlers append while the test may be reading in Requests, so both take the
      // lock. It is released before the reply is filled in.
      std::lock_guard lock(mutex_);
      received_.push_back({q.target, q.method, q.body});
    }
    r.set_content(answer, "text/plain");
  }

  std::mutex mutex_;
  std::vector<Received> received_;
  // Declared after the mutex, the request list and the answers, so it is destroyed before them and
  // its handlers do not outlive what they use.
  std::unique_ptr<transport::testing::LocalHttpServer> server_;
  runtime::Services saved_;
  runtime::PendingEventsHook savedHook_;
};

}  // namespace tallowby::market::testing
