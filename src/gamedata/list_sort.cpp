#include "gamedata/list_sort.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "text/text.h"
#include "ui/controls.h"

namespace tallowby::gamedata {
namespace {

constexpr double kTolerance = 1e-7;

double KeyOf(const ui::ListView& list, int row, int column) {
  return text::ToDouble(text::Trim(list.Cell(row, column)));
}

// A selected row's item data 0 becomes 1, as the list has always marked the row it keeps
// selected. The selection itself follows the row by its position, so that another row carrying
// the same item data cannot take it over.
int MarkSelection(ui::ListView& list) {
  const int selected = list.SelectedRow();
  if (selected < 0 || selected >= list.RowCount()) return -1;
  if (list.ItemData(selected) == 0) list.SetItemData(selected, 1);
  return selected;
}

// Row indices before the sort, in ascending key order.
std::vector<int> AscendingRowOrder(const ui::ListView& list, int column) {
  std::vector<double> keys;
  std::vector<int> rows;
  const int count = list.RowCount();
  keys.reserve(static_cast<std::size_t>(count));
  rows.reserve(static_cast<std::size_t>(count));
  for (int row = 0; row < count; ++row) {
    const double key = KeyOf(list, row, column);
    const auto at = static_cast<std::ptrdiff_t>(FindInsertPosition(keys, key) - 1);
    keys.insert(keys.begin() + at, key);
    rows.insert(rows.begin() + at, row);
  }
  return rows;
}

}  // namespace

int FindInsertPosition(std::span<const double> sortedKeys, double key) {
  const auto n = static_cast<int>(sortedKeys.size());
  if (n == 0) return 1;
  const auto at = [&](int position) { return sortedKeys[static_cast<std::size_t>(position - 1)]; };
  if (key - at(n) >= -kTolerance) return n + 1;
  if (key - at(1) <= kTolerance) return 1;
  int lo = 1;
  int hi = n;
  while (lo < hi - 1) {
    const int mid = (lo + hi) / 2;
    const double d = key - at(mid);
    if (std::fabs(d) <= kTolerance) {
      lo = mid;
      break;
    }
    if (d > kTolerance) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo + 1;
}

void SortListView(ui::ListView& list, int column, SortOrder order) {
  const int selected = MarkSelection(list);
  const std::vector<int> ascending = AscendingRowOrder(list, column);

  const auto& before = list.Rows();
  std::vector<ui::ListView::Row> sorted;
  sorted.reserve(ascending.size());
  int selectedAfter = -1;
  for (std::size_t r = 0; r < ascending.size(); ++r) {
    const std::size_t from = order == SortOrder::Ascending ? r : ascending.size() - 1 - r;
    if (ascending[from] == selected) selectedAfter = static_cast<int>(r);
    sorted.push_back(before[static_cast<std::size_t>(ascending[from])]);
  }
  list.ReplaceRows(std::move(sorted));

  if (selectedAfter >= 0) list.Select(selectedAfter);
}

}  // namespace tallowby::gamedata
