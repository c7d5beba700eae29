// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/list_sort.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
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

// FindInsertPosition over n keys that `at` gives by 1-based position.
template <typename At>
int InsertPosition(int n, const At& at, double key) {
  if (n == 0) return 1;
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

// A Fenwick tree of counts over 0-based slots.
class CountTree {
 public:
  explicit CountTree(std::size_t size) : tree_(size + 1, 0) {}

  void Add(std::size_t slot, int delta) {
    for (std::size_t i = slot + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
  }
  // Sum of the slots before `slot`.
  int Before(std::size_t slot) const {
    int sum = 0;
    for (std::size_t i = slot; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }
  // The slot holding the `rank`-th count (1-based rank).
  std::size_t Find(int rank) const {
    std::size_t at = 0;
    std::size_t step = 1;
    while (step * 2 < tree_.size()) step *= 2;
    for (; step > 0; step /= 2) {
      if (at + step < tree_.size() && tree_[at + step] < rank) {
        at += step;
        rank -= tree_[at];
      }
    }
    return at;
  }

 private:
  std::vector<int> tree_;
};

// When every two different keys differ by more than the tolerance, "equal within the tolerance"
// is plain equality, the inserted sequence stays sorted, and where a key goes depends only on how
// many keys lie below it and how many equal it: the halving search can be replayed on those two
// counts, with no sequence to look into.
bool KeysAreSeparated(std::span<const double> keys, std::vector<double>& distinct) {
  if (!std::all_of(keys.begin(), keys.end(), [](double key) { return std::isfinite(key); })) return false;
  distinct.assign(keys.begin(), keys.end());
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  for (std::size_t i = 1; i < distinct.size(); ++i) {
    if (!(distinct[i] - distinct[i - 1] > kTolerance)) return false;
  }
  return true;
}

// The order in each group of equal keys, from where each member was inserted into its group
// (0 = in front of all that were there). Replayed backwards, the last member inserted takes the
// free place its index names, and so on, so no group is ever shifted in memory.
std::vector<int> ResolveGroup(const std::vector<std::pair<int, int>>& inserts) {
  const std::size_t size = inserts.size();
  std::vector<int> order(size);
  CountTree free(size);
  for (std::size_t slot = 0; slot < size; ++slot) free.Add(slot, 1);
  for (std::size_t n = size; n-- > 0;) {
    const std::size_t slot = free.Find(inserts[n].first + 1);
    order[slot] = inserts[n].second;
    free.Add(slot, -1);
  }
  return order;
}

std::vector<int> SeparatedOrder(std::span<const double> keys, const std::vector<double>& distinct) {
  const std::size_t groups = distinct.size();
  CountTree below(groups);
  std::vector<int> inGroup(groups, 0);
  // Per group: (index inside the group at insertion, row), in insertion order.
  std::vector<std::vector<std::pair<int, int>>> inserts(groups);
  std::size_t lowest = 0;
  std::size_t highest = 0;
  for (std::size_t row = 0; row < keys.size(); ++row) {
    const auto group = static_cast<std::size_t>(std::lower_bound(distinct.begin(), distinct.end(), keys[row]) -
                                                distinct.begin());
    const int n = static_cast<int>(row);
    const int less = below.Before(group);
    const int equal = inGroup[group];
    int index = 0;
    if (n == 0 || group >= highest) {
      index = equal;  // not below the last key: after every key
    } else if (group <= lowest) {
      index = 0;  // not above the first key: before every key
    } else {
      int lo = 1;
      int hi = n;
      while (lo < hi - 1) {
        const int mid = (lo + hi) / 2;
        if (mid <= less) {
          lo = mid;
        } else if (mid > less + equal) {
          hi = mid;
        } else {
          index = mid - less;  // right after the equal key the search met
          break;
        }
      }
    }
    if (n == 0) {
      lowest = highest = group;
    } else {
      lowest = std::min(lowest, group);
      highest = std::max(highest, group);
    }
    inserts[group].emplace_back(index, static_cast<int>(row));
    below.Add(group, 1);
    ++inGroup[group];
  }
  std::vector<int> rows;
  rows.reserve(keys.size());
  for (const auto& group : inserts) {
    const std::vector<int> order = ResolveGroup(group);
    rows.insert(rows.end(), order.begin(), order.end());
  }
  return rows;
}

// Keys closer than the tolerance (or not finite) compare in ways that are not an order, so the
// insertions are replayed as they are, on a sequence that finds a position and inserts at one in
// logarithmic time: a treap keyed by position, with random priorities from a fixed seed.
class PositionTreap {
 public:
  explicit PositionTreap(std::size_t capacity) {
    nodes_.reserve(capacity + 1);
    nodes_.push_back({});  // node 0 stands for "none"
  }

  int Size() const { return nodes_[root_].size; }

  double KeyAt(int position) const {
    int node = root_;
    for (;;) {
      const int leftSize = nodes_[nodes_[node].left].size;
      if (position <= leftSize) {
        node = nodes_[node].left;
      } else if (position == leftSize + 1) {
        return nodes_[node].key;
      } else {
        position -= leftSize + 1;
        node = nodes_[node].right;
      }
    }
  }

  // Inserts so that the new element ends at 1-based `position`.
  void Insert(int position, double key, int row) {
    nodes_.push_back({key, row, static_cast<std::uint32_t>(random_()), 1, 0, 0});
    const int node = static_cast<int>(nodes_.size() - 1);
    auto [left, right] = Split(root_, position - 1);
    root_ = Merge(Merge(left, node), right);
  }

  std::vector<int> Rows() const {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(Size()));
    std::vector<int> stack;
    int node = root_;
    while (node != 0 || !stack.empty()) {
      while (node != 0) {
        stack.push_back(node);
        node = nodes_[node].left;
      }
      node = stack.back();
      stack.pop_back();
      rows.push_back(nodes_[node].row);
      node = nodes_[node].right;
    }
    return rows;
  }

 private:
  struct Node {
    double key = 0;
    int row = 0;
    std::uint32_t priority = 0;
    int size = 0;
    int left = 0;
    int right = 0;
  };

  void Update(int node) { nodes_[node].size = 1 + nodes_[nodes_[node].left].size + nodes_[nodes_[node].right].size; }

  // The first `count` elements of `node`'s sequence, and the rest.
  std::pair<int, int> Split(int node, int count) {
    if (node == 0) return {0, 0};
    const int leftSize = nodes_[nodes_[node].left].size;
    if (count <= leftSize) {
      auto [left, right] = Split(nodes_[node].left, count);
      nodes_[node].left = right;
      Update(node);
      return {left, node};
    }
    auto [left, right] = Split(nodes_[node].right, count - leftSize - 1);
    nodes_[node].right = left;
    Update(node);
    return {node, right};
  }

  int Merge(int left, int right) {
    if (left == 0) return right;
    if (right == 0) return left;
    if (nodes_[left].priority > nodes_[right].priority) {
      nodes_[left].right = Merge(nodes_[left].right, right);
      Update(left);
      return left;
    }
    nodes_[right].left = Merge(left, nodes_[right].left);
    Update(right);
    return right;
  }

  std::vector<Node> nodes_;
  int root_ = 0;
  std::mt19937 random_{20240418};
};

std::vector<int> ReplayedOrder(std::span<const double> keys) {
  PositionTreap sequence(keys.size());
  for (std::size_t row = 0; row < keys.size(); ++row) {
    const int n = sequence.Size();
    const int position = InsertPosition(n, [&](int at) { return sequence.KeyAt(at); }, keys[row]);
    sequence.Insert(position, keys[row], static_cast<int>(row));
  }
  return sequence.Rows();
}

}  // namespace

int FindInsertPosition(std::span<const double> sortedKeys, double key) {
  return InsertPosition(
      static_cast<int>(sortedKeys.size()),
      [&](int position) { return sortedKeys[static_cast<std::size_t>(position - 1)]; }, key);
}

std::vector<int> InsertionOrder(std::span<const double> keys) {
  std::vector<double> distinct;
  if (KeysAreSeparated(keys, distinct)) return SeparatedOrder(keys, distinct);
  return ReplayedOrder(keys);
}

std::vector<int> SortListView(ui::ListView& list, int column, SortOrder order) {
  const int selected = MarkSelection(list);
  std::vector<double> keys;
  keys.reserve(static_cast<std::size_t>(list.RowCount()));
  for (int row = 0; row < list.RowCount(); ++row) keys.push_back(KeyOf(list, row, column));
  const std::vector<int> ascending = InsertionOrder(keys);

  // Where each row of the sorted list stood before: the order the rows are moved in, and the
  // answer.
  std::vector<int> origins;
  origins.reserve(ascending.size());
  int selectedAfter = -1;
  for (std::size_t r = 0; r < ascending.size(); ++r) {
    const std::size_t from = order == SortOrder::Ascending ? r : ascending.size() - 1 - r;
    if (ascending[from] == selected) selectedAfter = static_cast<int>(r);
    origins.push_back(ascending[from]);
  }
  list.ReorderRows(origins);

  if (selectedAfter >= 0) list.Select(selectedAfter);
  return origins;
}

}  // namespace tallowby::gamedata
