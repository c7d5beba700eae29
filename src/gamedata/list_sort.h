// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reorders the rows of a list view by the numeric value of one column, moving whole rows (every
// cell and the item data) and keeping the user's selection on its row.

#include <span>
#include <utility>
#include <vector>

namespace tallowby::ui {
class ListView;
}

namespace tallowby::gamedata {

enum class SortOrder { Ascending, Descending };

// The 1-based position at which `key` goes into the ascending `sortedKeys`, with a tolerance of
// 1e-7 for equality. Ties: a key equal to the last key goes after it; one equal to the first key
// (and below the last) goes before it; one equal to a key the halving search meets goes right
// after that key.
int FindInsertPosition(std::span<const double> sortedKeys, double key);

// The order (indices into `keys`) in which inserting the keys one by one, each at its
// FindInsertPosition in the keys inserted before it, leaves them; in O(n log n), without
// inserting into the middle of anything. Keys that are all more than the tolerance apart (any
// list of whole numbers) take a replay of the halving search on counts alone; others (closer
// keys, or ones that are not finite) replay the insertions on a balanced tree.
std::vector<int> InsertionOrder(std::span<const double> keys);

// Sorts by the cells of `column` (0 = first), read as numbers after trimming spaces; an empty or
// non-numeric cell counts as 0. The order is that of inserting the rows one by one at
// FindInsertPosition (InsertionOrder); descending order is the ascending order read backwards, so
// equal keys come out in reverse.
//
// The selected row stays selected wherever it moves: it is followed by its position, never
// looked up by its item data, so another row with the same item data cannot take the selection
// over. It is selected again after the sort, which scrolls it into view. A selected row whose
// item data is 0 is given the item data 1 and keeps it, as the list has always marked that row.
// Without a selection none is made.
//
// Returns where each row came from: row r of the sorted list was row result[r] before, so that
// typed rows kept beside the list can be put in the same order.
std::vector<int> SortListView(ui::ListView& list, int column, SortOrder order);

// Puts typed rows kept beside a list into the order SortListView left the list in (`origins` is
// what it returned). Rows that are not the list's rows one for one are left as they are.
template <typename Row>
void ReorderLike(std::vector<Row>& rows, const std::vector<int>& origins) {
  if (rows.size() != origins.size()) return;
  std::vector<Row> sorted;
  sorted.reserve(rows.size());
  for (const int from : origins) sorted.push_back(rows[static_cast<std::size_t>(from)]);
  rows = std::move(sorted);
}

}  // namespace tallowby::gamedata
