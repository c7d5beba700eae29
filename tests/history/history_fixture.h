// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A history store in a scratch directory, on UTC days, with a clock the test sets.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "settings/scratch_dir.h"

namespace tallowby::history {

// Builds rows at chosen times and opens stores whose idea of day and time comes from the test, not
// from the machine. Times are Unix seconds, mostly written as offsets from kMonday. Options passes
// UtcMidnight and the clock now_ to the store, and Write queues rows and flushes them, so they can
// be read back as soon as it returns.
inline constexpr std::int64_t kDay = 86400;
// 2026-03-02 00:00:00 UTC.
inline constexpr std::int64_t kMonday = 1772409600;

// For times from 1970 on, the remainder is the number of seconds since midnight: kMonday + 3661
// gives kMonday.
inline std::int64_t UtcMidnight(std::int64_t time) { return time - time % kDay; }

inline HistoryRow Event(const std::string& account, std::int64_t time, RowKind kind, int card = 7) {
  HistoryRow row;
  row.account = account;
  row.time = time;
  row.kind = kind;
  row.cardId = card;
  return row;
}

inline HistoryRow Sample(const std::string& account, std::int64_t time, std::int64_t coins = 100,
                         std::vector<ThemeHeld> themes = {}) {
  HistoryRow row;
  row.account = account;
  row.time = time;
  row.kind = RowKind::kSample;
  row.coins = coins;
  // Derived from the coins but different from them, so swapped columns show: 500 coins go with
  // 1000 experience.
  row.experience = coins * 2;
  row.level = 3;
  row.boxFill = 10;
  row.drawsLeft = 1;
  row.themes = std::move(themes);
  return row;
}

inline HistoryRow Refine(const std::string& account, std::int64_t time, std::int64_t seconds) {
  HistoryRow row = Event(account, time, RowKind::kRefine);
  row.sources = {1, 2, 3};
  row.seconds = seconds;
  return row;
}

class HistoryFixture : public ::testing::Test {
 protected:
  std::filesystem::path Path() const { return dir_.Path() / kHistoryFileName; }

  HistoryOptions Options() {
    HistoryOptions options;
    options.localMidnight = UtcMidnight;
    // The lambda reads now_ at each call, so a test can move the clock while a store is open. The
    // fixture must outlive the store.
    options.now = [this] { return now_; };
    return options;
  }

  std::unique_ptr<HistoryStore> Open(HistoryOptions options) {
    std::string error;
    auto store = HistoryStore::Open(Path(), &error, std::move(options));
    EXPECT_TRUE(store) << error;
    return store;
  }
  std::unique_ptr<HistoryStore> Open() { return Open(Options()); }

  void Write(HistoryStore& store, const std::vector<HistoryRow>& rows) {
    for (const HistoryRow& row : rows) store.Append(row);
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(store.Flush());
  }

  testing::ScratchDir dir_;
  std::int64_t now_ = kMonday + 10 * kDay;
};

}  // namespace tallowby::history
