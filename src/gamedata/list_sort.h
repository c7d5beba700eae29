#pragma once
// Reorders the rows of a list view by the numeric value of one column, moving whole rows (every
// cell and the item data) and keeping the user's selection on its row.

#include <span>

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

// Sorts by the cells of `column` (0 = first), read as numbers after trimming blanks; an empty or
// non-numeric cell counts as 0. Rows are inserted one by one at FindInsertPosition; descending
// order is the ascending order read backwards, so equal keys come out in reverse.
//
// The selected row is marked through its item data so that it can be found again: a selected row
// whose item data is 0 is given the item data 1 (and keeps it). After the sort the first row
// carrying the selected row's item data is selected and scrolled into view, which is another row
// when an earlier row holds the same item data.
void SortListView(ui::ListView& list, int column, SortOrder order);

}  // namespace tallowby::gamedata
