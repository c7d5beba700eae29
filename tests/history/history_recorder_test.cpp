// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_recorder.h"

#include <gtest/gtest.h>

#include "gamedata/card_catalogue.h"
#include "gamedata/game_state.h"
#include "history_fixture.h"
#include "text/encoding.h"

namespace tallowby::history {
namespace {

// Feeds game facts and profile reads to a HistoryRecorder and checks the rows that reach the
// store. The recorder takes its times from now_, which the tests move by hand, and its rows must
// be flushed before they are read. Member order matters: store_ and catalogue_ come before
// recorder_, whose initialiser uses them. The catalogue is filled in the constructor's body, when
// the recorder already exists, so cards have to be looked up when a fact arrives.
class HistoryRecorderTest : public HistoryFixture {
 protected:
  HistoryRecorderTest() {
    // Theme 1 has three cards, theme 2 two; the account holds cards of theme 1 only.
    catalogue_.SetTheme(1, {text::Gb("花"), "0"});
    catalogue_.SetTheme(2, {text::Gb("鸟"), "0"});
    catalogue_.SetCard(11, {text::Gb("玫瑰"), "1", "20"});
    catalogue_.SetCard(12, {text::Gb("百合"), "1", "20"});
    catalogue_.SetCard(13, {text::Gb("兰花"), "1", "20"});
    catalogue_.SetCard(21, {text::Gb("喜鹊"), "2", "40"});
    catalogue_.SetCard(22, {text::Gb("燕子"), "2", "40"});
    state_.profile.money = 1234;
    state_.profile.exp = 560;
    state_.profile.lv = 4;
    state_.profile.randchance = 2;
    // A sample's boxFill is the sum of these two counts, 3 + 1 = 4, not the number of cards listed
    // in the boxes below, which is three.
    state_.exchangeBoxCount = 3;
    state_.safeBoxCount = 1;
    state_.boxes = {true, {{1, 11, 1}, {2, 11, 1}, {3, 0, 0}}, {{1, 12, 1}}};
  }

  std::shared_ptr<HistoryStore> store_ = Open();
  gamedata::CardCatalogue catalogue_;
  gamedata::GameState state_;
  HistoryRecorder recorder_{store_, text::Gb("10001"), catalogue_, [this] { return now_; }};
};

TEST_F(HistoryRecorderTest, FactsBecomeRowsOfTheAccountAtTheirTime) {
  recorder_.Collected({11, 3, true, 42});
  now_ += 1;
  recorder_.RefineStarted({13, false, {11, 11, 12}, true, 3600});
  now_ += 1;
  // The second field decides the kind: true gives a kSteal row, false a kRefine row as in the call
  // above.
  recorder_.RefineStarted({13, true, {11, 11, 12}, false, 3600});
  // Here false means a purchase and true, in the next call, a sale; both carry the price as coins.
  recorder_.Traded({21, false, 40});
  recorder_.Traded({22, true, 40});
  recorder_.Drawn(12);
  recorder_.Moved({11, true});
  ASSERT_TRUE(store_->Flush());

  // The last five rows share one second, so checking them by index also requires rows of equal
  // time to come back in the order they were recorded.
  const std::vector<HistoryRow> rows = store_->ReadRows({});
  ASSERT_EQ(rows.size(), 7u);
  for (const HistoryRow& row : rows) EXPECT_EQ(row.account, "10001");
  EXPECT_EQ(rows[0].kind, RowKind::kCollect);
  // The catalogue got the name through text::Gb, while the row must equal the plain literal, so
  // the recorder has to convert it back.
  EXPECT_EQ(rows[0].cardName, "玫瑰");
  EXPECT_EQ(rows[0].themeId, 1);
  EXPECT_EQ(rows[0].slot, 3);
  EXPECT_TRUE(rows[0].stolen);
  EXPECT_EQ(rows[0].delay, 42);
  EXPECT_EQ(rows[1].kind, RowKind::kRefine);
  EXPECT_EQ(rows[1].time, now_ - 1);
  EXPECT_EQ(rows[1].sources, (std::vector<int>{11, 11, 12}));
  EXPECT_TRUE(rows[1].bought);
  EXPECT_EQ(rows[1].seconds, 3600);
  EXPECT_EQ(rows[2].kind, RowKind::kSteal);
  EXPECT_FALSE(rows[2].bought);
  EXPECT_EQ(rows[3].kind, RowKind::kPurchase);
  EXPECT_EQ(rows[3].coins, 40);
  EXPECT_EQ(rows[4].kind, RowKind::kSale);
  EXPECT_EQ(rows[5].kind, RowKind::kDraw);
  EXPECT_EQ(rows[5].cardId, 12);
  EXPECT_EQ(rows[6].kind, RowKind::kMove);
  EXPECT_EQ(rows[6].from, Box::kExchangeBox);
  EXPECT_EQ(rows[6].to, Box::kSafeBox);
}

TEST_F(HistoryRecorderTest, TheProfileIsSampledAtTheFirstReadAndEveryTenMinutes) {
  const std::int64_t start = now_;
  // Reads at the login, then as the window's refreshes come: a few seconds early or late.
  for (const std::int64_t offset : {0, 60, 300, 595, 700, 1190, 1500, 1800}) {
    now_ = start + offset;
    recorder_.ProfileRead(state_);
  }
  ASSERT_TRUE(store_->Flush());
  std::vector<std::int64_t> sampled;
  for (const HistoryRow& row : store_->ReadRows({})) sampled.push_back(row.time - start);
  // The interval has some slack: 595 seconds after the last sample is enough, at 595 and again at
  // 1190. The read at 1500 comes only 310 seconds after 1190 and is skipped; 1800 comes 610
  // seconds after it and is taken.
  EXPECT_EQ(sampled, (std::vector<std::int64_t>{0, 595, 1190, 1800}));
}

TEST_F(HistoryRecorderTest, ASampleHoldsTheProfileAndTheThemesTheAccountCollects) {
  recorder_.ProfileRead(state_);
  ASSERT_TRUE(store_->Flush());
  const std::vector<HistoryRow> rows = store_->ReadRows({});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].coins, 1234);
  EXPECT_EQ(rows[0].experience, 560);
  EXPECT_EQ(rows[0].level, 4);
  EXPECT_EQ(rows[0].boxFill, 4);
  EXPECT_EQ(rows[0].drawsLeft, 2);
  // Two copies of one card count once; theme 2, of which nothing is held, has no line.
  const HistoryCharts charts = store_->ReadCharts("10001", ChartRange::kDay, now_);
  ASSERT_EQ(charts.themes.size(), 1u);
  EXPECT_EQ(charts.themes[0].themeId, 1);
  EXPECT_EQ(charts.themes[0].name, "花");
  // Cards 11 and 12 are held and 13 is not, which makes two of the theme's three.
  EXPECT_EQ(charts.themes[0].points.front().held, 2);
  EXPECT_EQ(charts.themes[0].points.front().total, 3);
}

}  // namespace
}  // namespace tallowby::history
