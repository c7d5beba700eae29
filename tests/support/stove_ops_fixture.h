// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stove operations against a tiny local service whose answers each case sets: a window, a
// game context with a real settings file, the profile refreshes installed, a recorded market
// purchase, recorded message boxes and a fixed clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "profile/profile_answers.h"
#include "boxes/boxes_controller.h"
#include "profile/profile_controller.h"
#include "runtime/pending_events.h"
#include "runtime/services.h"
#include "settings/scratch_dir.h"
#include "settings/settings_file.h"
#include "stoves/stove_answers.h"
#include "stoves/stove_controller.h"
#include "support/local_http_server.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/hosts.h"
#include "ui/main_window.h"

namespace tallowby::stoves::testing {

struct Sent {
  std::string endpoint;  // the name after /cgi-bin/
  std::string body;
  bool operator==(const Sent&) const = default;
};

// Cards of the fixture catalogue: the target 50 (theme 2, price 40) is refined from 11, 12 and 13;
// 60 has a recipe of two cards only.
inline constexpr int kTarget = 50;
inline constexpr int kShortRecipe = 60;

// An action answer that says the service did what was asked, as the service writes it.
inline std::string Done(const std::string& children = {}) {
  if (children.empty()) return R"(<QQHOME code="0" message="ok"/>)";
  return R"(<QQHOME code="0" message="ok">)" + children + "</QQHOME>";
}

class StoveOpsFixture : public ::testing::Test {
 protected:
  void SetUp() override;

  void TearDown() override {
    runtime::SetPendingEventsHook({});
    runtime::CurrentServices() = saved_;
  }

  // The answer of one endpoint (UTF-8 as the service sends it) and its HTTP status; the profile
  // and stove answers are made from the boxes and stove lines below unless set, and every other
  // endpoint says it did what was asked.
  void SetAnswer(const std::string& endpoint, std::string answer, int status = 200) {
    std::lock_guard lock(mutex_);
    answers_[endpoint] = std::move(answer);
    statuses_[endpoint] = status;
  }
  // The ExchangeBox the service holds, changed while a request may be under way.
  void SetExchangeBox(std::vector<int> cards) {
    std::lock_guard lock(mutex_);
    exchangeBox_ = std::move(cards);
  }
  void SetDelay(const std::string& endpoint, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delays_[endpoint] = delay;
  }

  void Setting(std::string_view key, const std::string& value) {
    ASSERT_TRUE(context_.settings->Write(key, text::Gb(value)));
  }
  std::string Setting(std::string_view key) const { return text::Gb18030ToUtf8(context_.settings->Read(key)); }

  std::vector<Sent> Requests() {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  // The endpoints requested, in order.
  std::vector<std::string> Endpoints() {
    std::vector<std::string> names;
    for (const Sent& s : Requests()) names.push_back(s.endpoint);
    return names;
  }
  std::vector<Sent> RequestsTo(const std::string& endpoint) {
    std::vector<Sent> found;
    for (const Sent& s : Requests()) {
      if (s.endpoint == endpoint) found.push_back(s);
    }
    return found;
  }
  void ClearRequests() {
    std::lock_guard lock(mutex_);
    sent_.clear();
  }

  // The activity log as UTF-8 lines without their time stamps.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : text::Split(window_.info.activityLog.Text(), "\r\n")) {
      if (!line.empty()) lines.push_back(text::Gb18030ToUtf8(line.substr(std::string("[12:34:56]").size())));
    }
    return lines;
  }

  // A stove row as the stove list shows it, ready to collect unless `remaining` says otherwise: the
  // typed row (kind by its 分类 code, no time when `time` is empty) and its cells.
  void AddStoveRow(const std::string& slot, const std::string& opuin, const std::string& kind, const std::string& cardId,
                   const std::string& remaining = "请取卡", const std::string& time = "-5") {
    ui::ListView& list = window_.stove.stoveList;
    gamedata::StoveRow stove;
    stove.slot = text::ToInt64(slot);
    stove.opuin = opuin;
    stove.kind = kind == StoveKindCode::kFriendInOwnStove   ? gamedata::StoveRowKind::kFriendInOwnStove
                 : kind == StoveKindCode::kOwnInFriendStove ? gamedata::StoveRowKind::kOwnInFriendStove
                                                           : gamedata::StoveRowKind::kOwn;
    stove.cardId = text::ToInt32(cardId);
    stove.ready = remaining == "请取卡";
    if (!time.empty()) stove.secondsLeft = text::ToInt64(time);
    std::vector<gamedata::StoveRow>& rows = context_.state.stoves.rows;
    rows.resize(static_cast<std::size_t>(list.RowCount()));
    rows.push_back(stove);
    const int row = list.AppendRow("1");
    list.SetCell(row, ui::StoveColumn::kSlot, slot);
    list.SetCell(row, ui::StoveColumn::kRemaining, text::Gb(remaining));
    list.SetCell(row, ui::StoveColumn::kCardId, cardId);
    list.SetCell(row, ui::StoveColumn::kTime, time);
    list.SetCell(row, ui::StoveColumn::kOpuin, opuin);
    list.SetCell(row, ui::StoveColumn::kKind, kind);
  }
  // Empties the stoves: the typed rows and the list.
  void ClearStoveRows() {
    context_.state.stoves.rows.clear();
    window_.stove.stoveList.DeleteAllRows();
  }
  // Marks row `row` as the list does after a collect refused for a full box (its quka).
  void MarkRow(int row, bool collectRefused) {
    context_.state.stoves.rows.at(static_cast<std::size_t>(row)).collectRefused = collectRefused;
    window_.stove.stoveList.SetCell(row, ui::StoveColumn::kQuka, collectRefused ? "1" : "");
  }

  ui::MainWindow window_;
  gamedata::CardCatalogue catalogue_;
  gamedata::GameContext context_{window_.info.activityLog, catalogue_};
  gamedata::ProfileController profile_{{window_.info, window_.boxes, window_.safeBox}, window_.analysis, context_};
  StoveController stoves_{window_.tabs1, window_.stove, window_.info.selfRefreshTimer, context_};
  // The owner of the box lists' menus.
  boxes::BoxesController boxes_{window_.info, window_.boxes, window_.safeBox, window_.secondary, context_};
  const StoveArea& area_ = stoves_.Area();
  StoveState& state_ = stoves_.State();

  // What the service holds: card ids by slot, 0 = empty.
  std::vector<int> exchangeBox_ = {11, 12, 13, 0, 0};
  std::vector<int> safeBox_ = {0, 0};
  // The ExchangeBox's slots as the profile tells them; 0: one more than exchangeBox_ lists.
  int exchangeSlots_ = 0;
  std::vector<std::string> stoveLines_;
  bool purchasesArrive_ = true;
  std::vector<std::string> purchases_;
  std::vector<std::string> messages_;
  runtime::LocalTime now_{2026, 12, 13, 12, 34, 56};

 private:
  std::string Answer(const std::string& endpoint, const std::string& body, int* status) {
    std::chrono::milliseconds delay{0};
    std::string answer;
    {
      std::lock_guard lock(mutex_);
      sent_.push_back({endpoint, body});
      if (const auto d = delays_.find(endpoint); d != delays_.end()) delay = d->second;
      if (const auto a = answers_.find(endpoint); a != answers_.end()) {
        answer = a->second;
        *status = statuses_[endpoint];
      } else if (endpoint == "card_user_infoget") {
        answer = BoxesAnswer();
      } else if (endpoint == "card_stove_refinedcard_show") {
        answer = stoves::testing::Answer(stoveLines_);
      } else if (endpoint == "card_market_npc_buy") {
        answer = Bought(body);
      } else {
        answer = Done();
      }
    }
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    return answer;
  }

  // The market as the service runs it: the card goes into the first empty ExchangeBox slot.
  std::string Bought(const std::string& body) {
    const std::size_t at = body.find("card_id=");
    const int id = at == std::string::npos ? 0 : static_cast<int>(text::ToInt64(body.substr(at + 8)));
    const auto slot = std::find(exchangeBox_.begin(), exchangeBox_.end(), 0);
    if (slot == exchangeBox_.end()) return std::string(147, ' ');
    *slot = id;
    return std::string(67, ' ');
  }

  std::string BoxesAnswer() const {
    std::string exchange, safe;
    for (std::size_t slot = 0; slot < exchangeBox_.size(); ++slot) {
      exchange += gamedata::testing::ProfileCard(static_cast<int>(slot), exchangeBox_[slot]);
    }
    for (std::size_t slot = 0; slot < safeBox_.size(); ++slot) {
      safe += gamedata::testing::ProfileCard(static_cast<int>(slot), safeBox_[slot]);
    }
    const int slots = exchangeSlots_ > 0 ? exchangeSlots_ : static_cast<int>(exchangeBox_.size()) + 1;
    return gamedata::testing::ProfileAnswer(exchange, safe, slots);
  }

  tallowby::testing::ScratchDir dir_;
  std::unique_ptr<transport::testing::LocalHttpServer> server_;
  std::mutex mutex_;
  std::map<std::string, std::string> answers_;
  std::map<std::string, int> statuses_;
  std::map<std::string, std::chrono::milliseconds> delays_;
  std::vector<Sent> sent_;
  runtime::Services saved_;
};

}  // namespace tallowby::stoves::testing
