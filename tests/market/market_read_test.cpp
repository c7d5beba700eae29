// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the market into both lists, and the countdown that re-reads it.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "market/market.h"
#include "runtime/pending_events.h"
#include "support/market_fixture.h"
#include "text/text.h"

namespace tallowby::market {
namespace {

using ui::MarketColumn;

using testing::MarketAnswer;
using text::Gb;

// The helpers split a list into two separate questions: which number each card got, and whether
// the rows are in theme order. Numbers follow the order in the answer, while rows follow the
// theme, so neither check can stand in for the other.
class MarketRead : public testing::MarketFixture {
 protected:
  // Row number of each card id in a list, checking each row's catalogue cells on the way.
  std::map<std::string, std::string> NumbersById(const ui::ListView& list) {
    std::map<std::string, std::string> numbers;
    for (int row = 0; row < list.RowCount(); ++row) {
      const std::string id = list.Cell(row, MarketColumn::kCardId);
      // The same formula as in the fixture's catalogue, so ids passed here must be numeric and lie
      // within 1 to 600.
      const std::string theme = std::to_string(100 - std::stoi(id) % 100);
      EXPECT_EQ(list.Cell(row, MarketColumn::kName), Gb("卡") + id);
      EXPECT_EQ(list.Cell(row, MarketColumn::kPrice), "10");
      EXPECT_EQ(list.Cell(row, MarketColumn::kThemeName), Gb("套") + theme);
      EXPECT_EQ(list.Cell(row, MarketColumn::kThemeId), theme);
      // Keyed by id, so the row order is lost; the result can be compared with Numbered directly.
      numbers[id] = list.Cell(row, MarketColumn::kNumber);
    }
    return numbers;
  }

  static void ExpectSortedByTheme(const ui::ListView& list) {
    for (int row = 1; row < list.RowCount(); ++row) {
      // Compared as numbers, because as text "100" would sort before "99". Equal themes may stand
      // in either order.
      EXPECT_LE(text::ToInt64(list.Cell(row - 1, MarketColumn::kThemeId)), text::ToInt64(list.Cell(row, MarketColumn::kThemeId)))
          << list.Name() << " row " << row;
    }
  }

  // Numbered(201, 5, 16) maps 201 to 16 and so on up to 205 to 20.
  static std::map<std::string, std::string> Numbered(int firstId, int count, int firstNumber) {
    std::map<std::string, std::string> numbers;
    for (int n = 0; n < count; ++n) numbers[std::to_string(firstId + n)] = std::to_string(firstNumber + n);
    return numbers;
  }
};

TEST_F(MarketRead, TwentyAndTwentyAreNumberedOneToFortySortedByTheme) {
  marketAnswer_ = MarketAnswer(101, 20, 201, 20);
  ReadMarket(window_.market, state_.market, catalogue_);

  const auto reads = Requests(kMarketPath);
  // Stops here if no request was made, as the next lines index the first one.
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].method, "GET");
  EXPECT_EQ(reads[0].path, "/cgi-bin/card_market_npc_exchange_read?type=0&step=1&timestamp=");

  EXPECT_EQ(NumbersById(window_.market.marketList), Numbered(101, 20, 1));
  EXPECT_EQ(NumbersById(window_.market.nextMarketList), Numbered(201, 20, 21));
  ExpectSortedByTheme(window_.market.marketList);
  ExpectSortedByTheme(window_.market.nextMarketList);
  // Cards 101 to 120 have themes 99 down to 80, so the sort turns the reading order round and 120
  // leads with number 20.
  EXPECT_EQ(window_.market.marketList.Cell(0, MarketColumn::kCardId), "120") << "theme 80 comes first although it was read last";

  EXPECT_EQ(state_.market.secondsToChange, 123);
  EXPECT_EQ(window_.market.marketTimer.Interval(), 1000);
}

TEST_F(MarketRead, AShortCurrentMarketGoesOnWithTheNextMarketsCards) {
  marketAnswer_ = MarketAnswer(101, 15, 201, 20);
  ReadMarket(window_.market, state_.market, catalogue_);

  auto expectedCurrent = Numbered(101, 15, 1);
  // Cards 201 to 205 fill places 16 to 20 of the current list. They appear again in the next list
  // as 21 to 25, so one card can carry two numbers.
  expectedCurrent.merge(Numbered(201, 5, 16));
  EXPECT_EQ(NumbersById(window_.market.marketList), expectedCurrent);
  EXPECT_EQ(NumbersById(window_.market.nextMarketList), Numbered(201, 20, 21));
}

// A hostile market answer listing two hundred thousand cards (7 MB): both lists stop at their limits
// and the rows are numbered on as usual (the window's events ran for each row shown, and the list
// sort never meets more rows than the limits).
TEST_F(MarketRead, AHugeAnswerFillsNoMoreThanTheListsHold) {
  // The next market starts at id 1 so that the rows kept are in the fixture's catalogue;
  // NumbersById would fail on ids above 600.
  marketAnswer_ = MarketAnswer(101, 20, 1, 200000);
  int eventTurns = 0;
  runtime::SetPendingEventsHook([&] { ++eventTurns; });
  ReadMarket(window_.market, state_.market, catalogue_);
  // The hook refers to a local variable, so it is removed before that goes out of scope.
  runtime::SetPendingEventsHook({});

  EXPECT_EQ(window_.market.marketList.RowCount(), kCurrentMarketRows);
  EXPECT_EQ(window_.market.nextMarketList.RowCount(), kNextMarketRows);
  // Numbering goes on after a full current list, so the first next card gets kCurrentMarketRows +
  // 1.
  EXPECT_EQ(NumbersById(window_.market.nextMarketList), Numbered(1, kNextMarketRows, kCurrentMarketRows + 1));
  ExpectSortedByTheme(window_.market.nextMarketList);
  // A lower bound, because only one turn per row is required and further turns do no harm.
  EXPECT_GE(eventTurns, kCurrentMarketRows + kNextMarketRows);
}

TEST_F(MarketRead, EachReadReplacesTheRowsAndAnEmptyAnswerLeavesBothListsEmpty) {
  marketAnswer_ = MarketAnswer(101, 20, 201, 20);
  ReadMarket(window_.market, state_.market, catalogue_);
  marketAnswer_ = MarketAnswer(301, 3, 401, 2);
  ReadMarket(window_.market, state_.market, catalogue_);
  auto expectedCurrent = Numbered(301, 3, 1);
  // The next market has just two cards to lend, so the current list ends at five rows: 301 to 303
  // and then 401 and 402. The next list then starts at 6, not at a fixed 21.
  expectedCurrent.merge(Numbered(401, 2, 4));
  EXPECT_EQ(NumbersById(window_.market.marketList), expectedCurrent);
  EXPECT_EQ(NumbersById(window_.market.nextMarketList), Numbered(401, 2, 6));

  // An empty answer must also clear the rows and the countdown left by the read before it.
  marketAnswer_ = "";
  ReadMarket(window_.market, state_.market, catalogue_);
  EXPECT_EQ(window_.market.marketList.RowCount(), 0);
  EXPECT_EQ(window_.market.nextMarketList.RowCount(), 0);
  EXPECT_EQ(state_.market.secondsToChange, 0);
  EXPECT_EQ(window_.market.marketTimer.Interval(), 1000) << "the timer runs even when the read found nothing";
}

TEST_F(MarketRead, CardsOutsideTheCatalogueShowEmptyNames) {
  // Card 700 lies above the catalogue, 0 below it, and abc is no number at all. Each still gets a
  // row with its id as written.
  marketAnswer_ = R"({"data":[[{"id":700,"t":1},{"id":0,"t":1},{"id":abc,"t":1}],[]],"time":5,"p":1})";
  ReadMarket(window_.market, state_.market, catalogue_);
  const ui::ListView& list = window_.market.marketList;
  ASSERT_EQ(list.RowCount(), 3);
  // Collected as a set, since the order of rows without a theme is not part of this check.
  std::set<std::string> ids;
  for (int row = 0; row < 3; ++row) {
    ids.insert(list.Cell(row, MarketColumn::kCardId));
    for (int column : {MarketColumn::kName, MarketColumn::kPrice, MarketColumn::kThemeName, MarketColumn::kThemeId}) {
      EXPECT_EQ(list.Cell(row, column), "") << row << "," << column;
    }
  }
  EXPECT_EQ(ids, (std::set<std::string>{"700", "0", "abc"}));
}

// The card id cells of a list row by row, and the offer's ids as texts, which must match them.
std::vector<std::string> IdCells(const ui::ListView& list) {
  std::vector<std::string> ids;
  for (int row = 0; row < list.RowCount(); ++row) ids.push_back(list.Cell(row, MarketColumn::kCardId));
  return ids;
}

std::vector<std::string> Texts(const std::vector<std::int64_t>& ids) {
  std::vector<std::string> texts;
  // The offer keeps ids as numbers and the list shows text, so they are brought to one form before
  // they are compared.
  for (const std::int64_t id : ids) texts.push_back(text::Decimal(id));
  return texts;
}

TEST_F(MarketRead, TheOfferHoldsTheCardsRowForRowAsTheListsShowThem) {
  marketAnswer_ = MarketAnswer(101, 15, 201, 20, "77");
  const ui::ListView& current = window_.market.marketList;
  const ui::ListView& next = window_.market.nextMarketList;
  int checks = 0;
  // Compares offer and lists at each event during the read, not only at the end. A row and its
  // offer entry must therefore be added, and the sort applied to both, with no event in between.
  runtime::SetPendingEventsHook([&] {
    EXPECT_EQ(Texts(state_.market.current), IdCells(current)) << "event " << checks;
    EXPECT_EQ(Texts(state_.market.next), IdCells(next)) << "event " << checks;
    ++checks;
  });
  ReadMarket(window_.market, state_.market, catalogue_);
  runtime::SetPendingEventsHook({});
  // Twenty rows in each list give at least 40 events; without this bound a hook that never ran
  // would pass unnoticed.
  EXPECT_GE(checks, 40);

  EXPECT_TRUE(state_.market.read);
  ASSERT_EQ(state_.market.current.size(), 20u);
  EXPECT_EQ(state_.market.next.size(), 20u);
  EXPECT_EQ(Texts(state_.market.current), IdCells(current));
  EXPECT_EQ(Texts(state_.market.next), IdCells(next));
  // The current list holds 101 to 115 and 201 to 205, with themes 99 to 85 and 99 to 95. Card 115
  // has the lowest, 85, and so comes first.
  EXPECT_EQ(state_.market.current.front(), 115) << "sorted by theme, as the list";
  EXPECT_EQ(state_.market.secondsToChange, 77);
}

TEST_F(MarketRead, AReadStartedDuringTheFillLeavesTheOfferOfTheNewerAnswer) {
  marketAnswer_ = MarketAnswer(101, 20, 201, 20);
  bool nested = false;
  runtime::SetPendingEventsHook([&] {
    // Waits until the outer read has shown five rows, so that it is interrupted in the middle of
    // filling the current list.
    if (nested || window_.market.marketList.RowCount() != 5) return;
    // Set before the nested read, which runs this hook too and would otherwise start another read
    // when it reaches five rows.
    nested = true;
    marketAnswer_ = MarketAnswer(301, 20, 401, 20, "40");
    ReadMarket(window_.market, state_.market, catalogue_);
  });
  ReadMarket(window_.market, state_.market, catalogue_);
  runtime::SetPendingEventsHook({});
  ASSERT_TRUE(nested);
  // When the outer read resumes, it must not add its remaining cards to the newer ones, neither in
  // the offer nor in the lists.
  EXPECT_EQ(Texts(state_.market.current), IdCells(window_.market.marketList));
  EXPECT_EQ(Texts(state_.market.next), IdCells(window_.market.nextMarketList));
  ASSERT_EQ(state_.market.current.size(), 20u);
  // The older answer holds 101 to 120 and 201 to 220, the newer one 301 to 320 and 401 to 420, so
  // an id up to 300 shows a leftover.
  for (const std::int64_t id : state_.market.current) EXPECT_GT(id, 300) << "only the newer answer's cards";
}

TEST_F(MarketRead, WindowEventsRunBeforeEachRow) {
  std::set<int> currentSeen, nextSeen;
  runtime::SetPendingEventsHook([&] {
    // Seeing each count from 0 to 19 means an event ran before each of the 20 rows was added. A
    // gap would mean two rows went in without one.
    currentSeen.insert(window_.market.marketList.RowCount());
    nextSeen.insert(window_.market.nextMarketList.RowCount());
  });
  marketAnswer_ = MarketAnswer(101, 20, 201, 20);
  ReadMarket(window_.market, state_.market, catalogue_);
  for (int rows = 0; rows < 20; ++rows) {
    EXPECT_TRUE(currentSeen.contains(rows)) << rows;
    EXPECT_TRUE(nextSeen.contains(rows)) << rows;
  }
}

TEST_F(MarketRead, TickCountsDownShowsTheCountdownAndReadsAtZero) {
  marketAnswer_ = MarketAnswer(101, 20, 201, 20, "123");
  const struct {
    std::int64_t before;
    std::int64_t after;
    std::string shown;
    std::size_t reads;
  } cases[] = {
      {0, 10, "10", 0},    // no countdown yet: the next read is 10 s away
      {5, 4, "4", 0},
      {1, 300, "0", 1},    // a read started by the tick waits 300 s, not the answer's time
      {-3, 10, "10", 0},   // a negative countdown would never reach 0
  };
  // Requests returns everything since SetUp, so the expected count is a running sum: 0, 0, 1, 1.
  std::size_t readsSoFar = 0;
  for (const auto& c : cases) {
    // Each case sets its own start value, so the 300 left by the third does not carry over into
    // the fourth.
    state_.market.secondsToChange = c.before;
    MarketTick(window_.market, state_.market, catalogue_);
    EXPECT_EQ(state_.market.secondsToChange, c.after) << c.before;
    const std::string caption = Gb("距离下次卡片更新还有") + c.shown + Gb("秒");
    EXPECT_EQ(window_.market.marketCountdown.Caption(), caption) << c.before;
    EXPECT_EQ(window_.market.nextMarketCountdown.Caption(), caption) << c.before;
    readsSoFar += c.reads;
    EXPECT_EQ(Requests(kMarketPath).size(), readsSoFar) << c.before;
  }
  // The read started by the third case must have filled the list as a direct one does.
  EXPECT_EQ(window_.market.marketList.RowCount(), 20);
}

TEST_F(MarketRead, WithoutATimeValueTheMarketIsReadAgainElevenTicksLater) {
  marketAnswer_ = R"({"code":0,"data":[[{"id":101,"t":1}],[]]})";
  ReadMarket(window_.market, state_.market, catalogue_);
  ASSERT_EQ(state_.market.secondsToChange, 0);
  int ticks = 0;
  // The limit of 20 ends the loop if the second read never comes; the count below then fails.
  while (Requests(kMarketPath).size() < 2 && ticks < 20) {
    MarketTick(window_.market, state_.market, catalogue_);
    ++ticks;
  }
  // The first tick turns 0 into 10, and the next ten count down to 0, where the read starts.
  EXPECT_EQ(ticks, 11);
}

TEST_F(MarketRead, ATickDuringATickStartedReadOnlyCountsDownFromTen) {
  marketAnswer_ = MarketAnswer(101, 20, 201, 20);
  // Stays -1 if the hook never runs, which the check for 10 then reports.
  std::int64_t seenByNestedTick = -1;
  bool nested = false;
  runtime::SetPendingEventsHook([&] {
    if (nested) return;
    nested = true;
    MarketTick(window_.market, state_.market, catalogue_);
    seenByNestedTick = state_.market.secondsToChange;
  });
  // With 1 left, the outer tick reaches 0 and starts the read. The nested tick then finds no
  // countdown and sets 10 instead of reading again.
  state_.market.secondsToChange = 1;
  MarketTick(window_.market, state_.market, catalogue_);
  EXPECT_EQ(seenByNestedTick, 10);
  EXPECT_EQ(Requests(kMarketPath).size(), 1u) << "the nested tick starts no second read";
  // The outer tick sets its 300 after the read has returned, over both the nested tick's 10 and
  // the 123 of the answer.
  EXPECT_EQ(state_.market.secondsToChange, 300);
}

}  // namespace
}  // namespace tallowby::market
