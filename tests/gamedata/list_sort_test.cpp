// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/list_sort.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ui/controls.h"

namespace tallowby::gamedata {
namespace {

struct RowSpec {
  std::string name;
  std::string key;
  std::int64_t data = 0;
};

// A list with the columns name, key, and a hidden third column that repeats the name.
class SortTest : public ::testing::Test {
 protected:
  SortTest() {
    list_.AddColumn("name", 50);
    list_.AddColumn("key", 50);
    list_.AddColumn("hidden", 0);
  }

  void Fill(const std::vector<RowSpec>& rows) {
    for (const auto& wanted : rows) {
      const int row = list_.AppendRow(wanted.name);
      list_.SetCell(row, 1, wanted.key);
      list_.SetCell(row, 2, wanted.name + "'");
      list_.SetItemData(row, wanted.data);
    }
  }

  std::string Order() const {
    std::string names;
    for (int row = 0; row < list_.RowCount(); ++row) names += list_.Cell(row, 0);
    return names;
  }

  ui::ListView list_{"list"};
};

TEST_F(SortTest, EqualKeysFollowTheTieRules) {
  const struct {
    std::vector<RowSpec> rows;
    SortOrder order;
    const char* expected;
  } cases[] = {
      {{{"A", "4"}, {"B", "4"}, {"C", "2"}}, SortOrder::Ascending, "CAB"},
      {{{"A", "4"}, {"B", "4"}, {"C", "2"}}, SortOrder::Descending, "BAC"},
      {{{"a", "5"}, {"b", "3"}, {"c", "5"}, {"d", "0"}}, SortOrder::Descending, "cabd"},
      {{{"a", "5"}, {"b", "3"}, {"c", "5"}, {"d", "0"}}, SortOrder::Ascending, "dbac"},
      // Equal to the first key and below the last: goes before the first.
      {{{"a", "1"}, {"b", "9"}, {"c", "1"}}, SortOrder::Ascending, "cab"},
      // Equal to a key the halving search meets in the middle: right after that key.
      {{{"a", "1"}, {"b", "3"}, {"c", "3"}, {"d", "3"}, {"e", "5"}, {"f", "3"}}, SortOrder::Ascending, "abcfde"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    list_.DeleteAllRows();
    Fill(c.rows);
    SortListView(list_, 1, c.order);
    EXPECT_EQ(Order(), c.expected);
  }
}

TEST_F(SortTest, KeysAreTrimmedNumbersAndEmptyCellsCountAsZero) {
  Fill({{"a", " 12 "}, {"b", ""}, {"c", "3.5"}, {"d", "abc"}, {"e", "-1"}, {"f", "100"}, {"g", "12ab"}});
  SortListView(list_, 1, SortOrder::Descending);
  // b and d both count as 0, g reads as 12 like a; equal keys come out in reverse.
  EXPECT_EQ(Order(), "fgacbde");
}

TEST_F(SortTest, WholeRowsAndTheirItemDataMove) {
  Fill({{"a", "2", 20}, {"b", "1", 10}, {"c", "3", 30}});
  SortListView(list_, 1, SortOrder::Ascending);
  ASSERT_EQ(Order(), "bac");
  const std::int64_t data[] = {10, 20, 30};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(list_.Cell(row, 2), list_.Cell(row, 0) + "'");
    EXPECT_EQ(list_.ItemData(row), data[row]);
  }
}

TEST_F(SortTest, SortsByTheGivenColumn) {
  Fill({{"3", "1"}, {"1", "3"}, {"2", "2"}});
  SortListView(list_, 0, SortOrder::Ascending);
  EXPECT_EQ(Order(), "123");
}

TEST_F(SortTest, EmptyAndSingleRowListsStayAsTheyAre) {
  Fill({});
  SortListView(list_, 1, SortOrder::Descending);
  EXPECT_EQ(list_.RowCount(), 0);
  EXPECT_EQ(list_.SelectedRow(), -1);

  Fill({{"a", "7", 3}});
  list_.Select(0);
  SortListView(list_, 1, SortOrder::Descending);
  EXPECT_EQ(Order(), "a");
  EXPECT_EQ(list_.ItemData(0), 3);
  EXPECT_EQ(list_.SelectedRow(), 0);
}

TEST_F(SortTest, ASelectionTravelsWithItsRow) {
  Fill({{"a", "1", 0}, {"b", "2", 0}, {"c", "3", 0}});
  list_.Select(0);
  int selectionEvents = 0;
  list_.contentChanged.Connect([&](ui::ListView::Change change, int row, int) {
    if (change == ui::ListView::Change::SelectionChanged && row >= 0) ++selectionEvents;
  });

  SortListView(list_, 1, SortOrder::Descending);

  EXPECT_EQ(Order(), "cba");
  EXPECT_EQ(list_.SelectedRow(), 2);
  EXPECT_EQ(list_.ItemData(2), 1) << "the selected row's item data 0 becomes its mark 1";
  EXPECT_EQ(list_.ItemData(0), 0);
  EXPECT_EQ(selectionEvents, 1) << "the row is selected again, which scrolls it into view";
}

TEST_F(SortTest, ASelectedRowKeepsItsOwnItemDataAsTheMark) {
  Fill({{"a", "1", 7}, {"b", "2", 42}, {"c", "3", 9}});
  list_.Select(1);
  SortListView(list_, 1, SortOrder::Descending);
  EXPECT_EQ(list_.SelectedRow(), 1);
  EXPECT_EQ(list_.ItemData(1), 42);
}

TEST_F(SortTest, TheSelectionStaysOnItsRowWhenAnotherRowCarriesTheSameMark) {
  // c already carries 1, the mark the selected a receives; the selection must still follow a.
  Fill({{"a", "1", 0}, {"b", "2", 0}, {"c", "3", 1}});
  list_.Select(0);
  SortListView(list_, 1, SortOrder::Descending);
  EXPECT_EQ(Order(), "cba");
  EXPECT_EQ(list_.SelectedRow(), 2);
  EXPECT_EQ(list_.ItemData(2), 1);
}

TEST_F(SortTest, NoSelectionStaysNone) {
  Fill({{"a", "1"}, {"b", "2"}});
  SortListView(list_, 1, SortOrder::Descending);
  EXPECT_EQ(list_.SelectedRow(), -1);
  EXPECT_EQ(list_.ItemData(0), 0);
  EXPECT_EQ(list_.ItemData(1), 0);
}

TEST(FindInsertPosition, PlacesKeysByTheTieRulesAndTolerance) {
  const struct {
    std::vector<double> keys;
    double key;
    int position;
  } cases[] = {
      {{}, 7, 1},
      {{5}, 5, 2},
      {{5}, 4, 1},
      {{5}, 6, 2},
      {{1, 2}, 2, 3},
      {{2, 5}, 2, 1},
      {{1, 5}, 3, 2},
      {{1, 2, 3, 4, 5}, 3, 4},
      {{1, 3, 3, 3, 5}, 3, 4},
      {{1, 2, 3, 4}, 2.5, 3},
      {{1, 2, 3, 4}, 3.5, 4},
      {{1, 2, 3, 4}, 1.5, 2},
      {{1}, 1 - 5e-8, 2},
      {{1, 2}, 1 + 5e-8, 1},
      {{1, 2, 3}, 2 + 5e-8, 3},
      {{1, 2, 3}, 2 - 5e-8, 3},
      {{1, 2, 3}, 2 - 5e-7, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "key " << c.key << " into " << c.keys.size() << " keys");
    EXPECT_EQ(FindInsertPosition(c.keys, c.key), c.position);
  }
}

// The order the list has always had: each key inserted into a growing vector at its
// FindInsertPosition (quadratic, so used here on small inputs only).
std::vector<int> InsertedOneByOne(const std::vector<double>& keys) {
  std::vector<double> sorted;
  std::vector<int> rows;
  for (std::size_t row = 0; row < keys.size(); ++row) {
    const auto at = static_cast<std::ptrdiff_t>(FindInsertPosition(sorted, keys[row]) - 1);
    sorted.insert(sorted.begin() + at, keys[row]);
    rows.insert(rows.begin() + at, static_cast<int>(row));
  }
  return rows;
}

// Random lists of every shape the order can take: few distinct keys (long runs of ties, where
// the halving search decides which equal key a new one follows), many, keys closer together than
// the tolerance (chains of "equal" keys that are not equal to each other), and keys that are not
// finite. Each must come out exactly as inserting one by one leaves it.
TEST(InsertionOrder, MatchesInsertingOneByOneOnRandomLists) {
  std::mt19937 random(13);
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    std::function<double(std::mt19937&)> key;
  } shapes[] = {
      {"two values", [](std::mt19937& r) { return static_cast<double>(r() % 2); }},
      {"five values", [](std::mt19937& r) { return static_cast<double>(r() % 5); }},
      {"card ids", [](std::mt19937& r) { return static_cast<double>(r() % 600 + 1); }},
      {"mostly empty", [](std::mt19937& r) { return r() % 4 == 0 ? static_cast<double>(r() % 50) : 0.0; }},
      {"halves", [](std::mt19937& r) { return static_cast<double>(r() % 20) / 2 - 3; }},
      {"within the tolerance", [](std::mt19937& r) { return 1 + static_cast<double>(r() % 7) * 4e-8; }},
      {"near ties among whole numbers",
       [](std::mt19937& r) { return static_cast<double>(r() % 4) + (r() % 3 == 0 ? 6e-8 : 0.0); }},
      {"not finite",
       [inf](std::mt19937& r) {
         const unsigned pick = r() % 6;
         if (pick == 0) return inf;
         if (pick == 1) return -inf;
         if (pick == 2) return std::numeric_limits<double>::quiet_NaN();
         return static_cast<double>(pick);
       }},
  };
  for (const auto& shape : shapes) {
    for (const int size : {0, 1, 2, 3, 5, 8, 13, 40, 100, 333, 1000}) {
      for (int round = 0; round < 6; ++round) {
        std::vector<double> keys;
        for (int i = 0; i < size; ++i) keys.push_back(shape.key(random));
        SCOPED_TRACE(::testing::Message() << shape.name << ", " << size << " keys, round " << round);
        ASSERT_EQ(InsertionOrder(keys), InsertedOneByOne(keys));
      }
    }
  }
}

}  // namespace
}  // namespace tallowby::gamedata
