// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The history sink of one logged-in account: turns the operations' facts into rows of the store,
// stamped with the account's QQ number and the time, and samples the profile at the login and every
// ten minutes after.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gamedata/history_sink.h"
#include "history/history_store.h"

namespace tallowby::gamedata {
class CardCatalogue;
}

namespace tallowby::history {

// How often the profile is sampled; profile reads closer together than this add no sample. The
// window reads the profile at fixed minutes, so a few seconds of slack keep one read every ten
// minutes from falling just short.
inline constexpr std::int64_t kSampleEverySeconds = 600;
inline constexpr std::int64_t kSampleSlackSeconds = 15;

class HistoryRecorder : public gamedata::HistorySink {
 public:
  // `account` as the login used it (GB18030); `now` the present in seconds since the epoch (the
  // system clock when empty).
  HistoryRecorder(std::shared_ptr<HistoryStore> store, const std::string& account,
                  const gamedata::CardCatalogue& catalogue, std::function<std::int64_t()> now = {});

  void Collected(const gamedata::CollectFact& fact) override;
  void RefineStarted(const gamedata::RefineFact& fact) override;
  void Traded(const gamedata::TradeFact& fact) override;
  void Drawn(std::int32_t cardId) override;
  void Moved(const gamedata::MoveFact& fact) override;
  void ProfileRead(const gamedata::GameState& state) override;

 private:
  HistoryRow RowFor(RowKind kind, std::int32_t cardId) const;

  std::shared_ptr<HistoryStore> store_;
  std::string account_;  // UTF-8
  const gamedata::CardCatalogue& catalogue_;
  std::function<std::int64_t()> now_;
  std::optional<std::int64_t> lastSample_;
};

}  // namespace tallowby::history
