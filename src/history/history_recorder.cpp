// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_recorder.h"

#include <chrono>
#include <utility>
#include <vector>

#include "gamedata/card_catalogue.h"
#include "gamedata/game_state.h"
#include "gamedata/theme_progress.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::history {
namespace {

// Turns the facts an account's operations report into HistoryRow records and hands each to the
// store through Append. Event rows begin in RowFor, which stamps account, time and card; the
// handler then fills the fields its kind uses and leaves the rest at their defaults. ProfileRead
// builds its row without RowFor, since a sample has no card, and uses the time of the last sample
// to thin out frequent reads. Text comes in as GB18030 and is converted before it enters a row.
std::int64_t SystemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// `catalogue` is kept by reference and must outlive the recorder. An empty `now` is replaced by
// SystemNow, so now_ can be called without a check.
HistoryRecorder::HistoryRecorder(std::shared_ptr<HistoryStore> store, const std::string& account,
                                 const gamedata::CardCatalogue& catalogue, std::function<std::int64_t()> now)
    : store_(std::move(store)),
      account_(text::Gb18030ToUtf8(account)),
      catalogue_(catalogue),
      now_(now ? std::move(now) : std::function<std::int64_t()>(SystemNow)) {}

HistoryRow HistoryRecorder::RowFor(RowKind kind, std::int32_t cardId) const {
  HistoryRow row;
  row.account = account_;
  // The time is taken when the fact is reported, so a row that waits in the store's queue still
  // carries the right moment.
  row.time = now_();
  row.kind = kind;
  row.cardId = cardId;
  const gamedata::CardInfo& card = catalogue_.Card(cardId);
  row.cardName = text::Gb18030ToUtf8(card.name);
  row.themeId = static_cast<int>(text::ToInt64(card.themeId));
  return row;
}

void HistoryRecorder::Collected(const gamedata::CollectFact& fact) {
  HistoryRow row = RowFor(RowKind::kCollect, fact.cardId);
  row.slot = static_cast<int>(fact.slot);
  row.stolen = fact.stolen;
  row.delay = fact.waited;
  store_->Append(std::move(row));
}

void HistoryRecorder::RefineStarted(const gamedata::RefineFact& fact) {
  // The kind matters later: the stove-use chart sums the time of kRefine rows and leaves kSteal
  // out.
  HistoryRow row = RowFor(fact.steal ? RowKind::kSteal : RowKind::kRefine, fact.cardId);
  row.sources.assign(fact.sources.begin(), fact.sources.end());
  row.bought = fact.bought;
  row.seconds = fact.refineSeconds;
  store_->Append(std::move(row));
}

void HistoryRecorder::Traded(const gamedata::TradeFact& fact) {
  HistoryRow row = RowFor(fact.sale ? RowKind::kSale : RowKind::kPurchase, fact.cardId);
  row.coins = fact.coins;
  store_->Append(std::move(row));
}

void HistoryRecorder::Drawn(std::int32_t cardId) { store_->Append(RowFor(RowKind::kDraw, cardId)); }

void HistoryRecorder::Moved(const gamedata::MoveFact& fact) {
  HistoryRow row = RowFor(RowKind::kMove, fact.cardId);
  row.from = fact.toSafeBox ? Box::kExchangeBox : Box::kSafeBox;
  row.to = fact.toSafeBox ? Box::kSafeBox : Box::kExchangeBox;
  store_->Append(std::move(row));
}

void HistoryRecorder::ProfileRead(const gamedata::GameState& state) {
  const std::int64_t now = now_();
  // With 600 and 15, a read 585 seconds after the last sample is taken and one after 584 is not.
  // The first read has nothing to compare with and passes.
  if (lastSample_ && now - *lastSample_ < kSampleEverySeconds - kSampleSlackSeconds) return;
  // Set only when a sample is taken, so skipped reads do not push the next one back.
  lastSample_ = now;
  HistoryRow row;
  row.account = account_;
  row.time = now;
  row.kind = RowKind::kSample;
  row.coins = state.profile.money;
  row.experience = state.profile.exp;
  row.level = static_cast<int>(state.profile.lv);
  row.boxFill = static_cast<int>(state.exchangeBoxCount + state.safeBoxCount);
  row.drawsLeft = static_cast<int>(state.profile.randchance);
  std::vector<int> held;
  // Both boxes go into one list, because a theme's cards may be spread over the two.
  for (const auto* box : {&state.boxes.exchange, &state.boxes.safe}) {
    for (const gamedata::BoxSlot& slot : *box) {
      if (!slot.Empty()) held.push_back(static_cast<int>(slot.cardId));
    }
  }
  // Only the themes the account collects: a theme of which it holds nothing would add a flat line
  // at zero for each of the catalogue's hundred themes.
  for (const gamedata::ThemeProgress& theme : gamedata::ThemeProgressOf(held, catalogue_)) {
    if (theme.held > 0) row.themes.push_back({theme.themeId, text::Gb18030ToUtf8(theme.name), theme.held, theme.total});
  }
  store_->Append(std::move(row));
}

}  // namespace tallowby::history
