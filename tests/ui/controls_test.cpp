// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/pending_events.h"
#include "text/encoding.h"

namespace tallowby::ui {
namespace {

// Drives the control models through their own methods and checks two things together: the state
// they report and the signals they raise. Most tests connect a small counting or recording
// handler, act, and then compare the tally with the state, so a missing or surplus notification
// fails as surely as a wrong value. Methods such as RightClick, Pick, ChooseItem and Choose stand
// in for the user's gestures. Rows and items are addressed by index, with -1 for no selection. The
// tests build their own controls; the pending-events hook is shared by the process, so the test
// that sets it puts it back.
TEST(ListViewModel, OutOfRangeReadsAreEmptyAndWritesDoNothing) {
  ListView list("list");
  list.AddColumn("a", 10);
  list.AddColumn("hidden", 0);
  const int row = list.AppendRow("x");
  EXPECT_EQ(row, 0);
  EXPECT_EQ(list.Cell(0, 1), "");  // appended but never set
  list.SetCell(0, 1, "kept");
  EXPECT_EQ(list.Cell(0, 1), "kept");  // a hidden column still holds its value

  int notices = 0;
  // Connected after the setup, so the notices of AppendRow and the valid SetCell above are not in
  // the count.
  list.contentChanged.Connect([&](ListView::Change, int, int) { ++notices; });
  list.SetCell(1, 0, "no row");
  list.SetCell(0, 2, "no column");
  list.SetCell(-1, 0, "negative");
  list.SetItemData(5, 9);
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(list.Cell(1, 0), "");
  EXPECT_EQ(list.Cell(0, 2), "");
  EXPECT_EQ(list.Cell(-1, -1), "");
  EXPECT_EQ(list.ItemData(5), 0);
  // The write to row 1 did not create that row: a cell write does not grow the list.
  EXPECT_EQ(list.RowCount(), 1);
}

TEST(ListViewModel, SelectionFollowsGesturesAndClearsWithTheRows) {
  ListView list("list");
  list.AddColumn("a", 10);
  list.AppendRow("r0");
  list.AppendRow("r1");
  EXPECT_EQ(list.SelectedRow(), -1);
  // Starts at -2 because -1 already means "no row"; a handler that did not run can then be told
  // from one that was given -1.
  int rightClickedRow = -2;
  list.rightClicked.Connect([&](int row) { rightClickedRow = row; });
  list.RightClick(1);
  EXPECT_EQ(list.SelectedRow(), 1);
  EXPECT_EQ(rightClickedRow, 1);
  // Selecting a row that does not exist clears the selection instead of keeping row 1.
  list.Select(7);
  EXPECT_EQ(list.SelectedRow(), -1);
  list.Pick(0);
  EXPECT_EQ(list.SelectedRow(), 0);
  list.DeleteAllRows();
  EXPECT_EQ(list.SelectedRow(), -1);
  EXPECT_EQ(list.RowCount(), 0);
}

TEST(ListViewModel, ReorderingMovesWholeRowsOnlyForAnOrderNamingEachRowOnce) {
  // Folds a row into one string, both cells and then the item data, so a comparison shows whether
  // cells and data moved together.
  const auto rowsOf = [](const ListView& list) {
    std::vector<std::string> rows;
    for (const ListView::Row& row : list.Rows()) rows.push_back(row.cells[0] + row.cells[1] + std::to_string(row.data));
    return rows;
  };
  const std::vector<std::string> original{"a0x1", "b1y2", "c2z3"};
  // Position i of an order holds the old index of the row that goes there: {2, 0, 1} puts old row
  // 2 first, giving c2z3, a0x1, b1y2. The identity order is accepted as well and has the same side
  // effects as a real move.
  const struct {
    std::vector<int> order;
    std::vector<std::string> after;  // empty: unchanged
  } cases[] = {
      {{2, 0, 1}, {"c2z3", "a0x1", "b1y2"}},
      {{0, 1, 2}, original},
      {{0, 1}, {}},         // a row left out
      {{0, 1, 2, 0}, {}},   // one too many
      {{0, 0, 2}, {}},      // a row twice
      {{0, 1, 3}, {}},      // no such row
      {{-1, 1, 2}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.order));
    ListView list("list");
    list.AddColumn("a", 10);
    list.AddColumn("b", 10);
    for (int r = 0; r < 3; ++r) {
      // For r = 1 this gives the cells "b1" and "y" and the data 2, which rowsOf joins to "b1y2".
      list.AppendRow(std::string(1, static_cast<char>('a' + r)) + std::to_string(r));
      list.SetCell(r, 1, std::string(1, static_cast<char>('x' + r)));
      list.SetItemData(r, r + 1);
    }
    // Row 1 is selected beforehand so that a refused order can be seen to keep the selection and
    // an accepted one to drop it.
    list.Select(1);
    std::vector<ListView::Change> changes;
    list.contentChanged.Connect([&](ListView::Change change, int, int) { changes.push_back(change); });
    list.ReorderRows(c.order);
    if (c.after.empty()) {
      EXPECT_EQ(rowsOf(list), original);
      EXPECT_EQ(list.SelectedRow(), 1);
      EXPECT_TRUE(changes.empty());
    } else {
      EXPECT_EQ(rowsOf(list), c.after);
      EXPECT_EQ(list.SelectedRow(), -1);
      // One Reset stands for the whole move; views get no notice per row.
      EXPECT_EQ(changes, std::vector<ListView::Change>{ListView::Change::Reset});
    }
  }
}

TEST(ListViewModel, ANestedHandlerMayEmptyTheListMidWalk) {
  ListView list("list");
  list.AddColumn("a", 10);
  for (int i = 0; i < 3; ++i) list.AppendRow(std::to_string(i));
  // The hook runs inside ProcessPendingEvents, so the rows vanish in the first pass of the loop
  // below, as when a handler clears the list while other code walks it.
  const auto previous = runtime::SetPendingEventsHook([&] { list.DeleteAllRows(); });
  std::vector<std::string> seen;
  // Read once, so the loop still makes three passes over a list that is empty from the first one
  // on; the reads give "" and the writes are dropped.
  const int count = list.RowCount();
  for (int r = 0; r < count; ++r) {
    runtime::ProcessPendingEvents();
    seen.push_back(list.Cell(r, 0));
    list.SetCell(r, 0, "written");
  }
  // The hook holds a reference to the local list, so it has to be replaced before the list goes
  // out of scope.
  runtime::SetPendingEventsHook(previous);
  EXPECT_EQ(seen, (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(list.RowCount(), 0);
}

TEST(ComboBoxModel, ItemsDataAndChoosing) {
  ComboBox box("box");
  box.AddItem("one", 11);
  box.AddItem("two", 22);
  int selections = 0, chosen = 0;
  box.selectionChanged.Connect([&] { ++selections; });
  box.itemChosen.Connect([&] { ++chosen; });
  // Choosing raises both signals, selectionChanged for the new index and itemChosen for the
  // gesture.
  box.ChooseItem(1);
  EXPECT_EQ(box.CurrentIndex(), 1);
  EXPECT_EQ(box.CurrentData(), 22);
  EXPECT_EQ(box.Text(), "two");
  EXPECT_EQ(selections, 1);
  EXPECT_EQ(chosen, 1);
  box.ChooseItem(9);  // no such item: nothing happens
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(box.ItemData(9), 0);
  EXPECT_EQ(box.ItemText(-1), "");
  box.SetText("typed");  // typing does not choose
  EXPECT_EQ(box.CurrentIndex(), 1);
  box.Clear();
  EXPECT_EQ(box.Count(), 0);
  EXPECT_EQ(box.CurrentIndex(), -1);
  EXPECT_EQ(box.CurrentData(), 0);
}

TEST(EditBoxModel, TextChangedOnlyOnRealChanges) {
  EditBox edit("edit");
  int changes = 0;
  edit.textChanged.Connect([&] { ++changes; });
  edit.SetText("abc");
  edit.SetText("abc");
  edit.Append("");
  edit.Append("d");
  EXPECT_EQ(edit.Text(), "abcd");
  // The two changes are the first SetText and Append("d"); setting an equal text and appending
  // nothing stay silent.
  EXPECT_EQ(changes, 2);
}

TEST(EditBoxModel, ANumberBoxKeepsOnlyDigitsUpToItsLength) {
  EditBox edit("coins");
  edit.SetText("12 000a");
  // Takes the greatest length. The filter also runs over the text already there: "12 000a" becomes
  // "12000".
  edit.SetDigitsOnly(6);
  EXPECT_EQ(edit.Text(), "12000") << "a text set before is filtered too";
  int changes = 0;
  edit.textChanged.Connect([&] { ++changes; });
  struct Case {
    std::string given;
    std::string kept;
  };
  // Filtering comes before the length limit: "1,234" loses its comma, and "1234567" is cut to its
  // first six digits. The literal with the two escapes is split because a 9 directly after \xA1
  // would be read as part of the escape.
  const Case cases[] = {
      {"", ""},
      {"007", "007"},
      {"-5", "5"},
      {"1,234", "1234"},
      {"\xB0\xA1" "9", "9"},  // a double-byte character's bytes are no digits
      {"1234567", "123456"},
  };
  for (const Case& c : cases) {
    edit.SetText(c.given);
    EXPECT_EQ(edit.Text(), c.kept) << c.given;
  }
  changes = 0;
  // The box already holds "123456" from the last case, and this text filters to the same digits.
  // The comparison is made on the filtered text, so no signal is raised.
  edit.SetText("12x3456");
  EXPECT_EQ(edit.Text(), "123456");
  EXPECT_EQ(changes, 0) << "nothing was kept that differs";
  edit.SetText("1");
  edit.Append("2b3");
  EXPECT_EQ(edit.Text(), "123");
  // Length 0 lifts the digit filter together with the limit.
  edit.SetDigitsOnly(0);
  edit.SetText("any text");
  EXPECT_EQ(edit.Text(), "any text");
}

std::string Lines(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

TEST(EditBoxModel, LineLimitDropsTheOldestLines) {
  EditBox edit("log", {}, EditBox::Kind::MultiLine);
  std::vector<std::size_t> dropped;
  std::string appended;
  // Reports how many bytes left the front, which lets a view cut the same amount from its own
  // copy.
  edit.frontDropped.Connect([&](std::size_t bytes) { dropped.push_back(bytes); });
  edit.appended.Connect([&](const std::string& text) { appended += text; });
  edit.SetMaxLines(3);
  edit.Append(Lines(1, 3));
  // Three finished lines fit a limit of three: the closing "\r\n" does not open a fourth.
  EXPECT_EQ(edit.Text(), Lines(1, 3));
  EXPECT_TRUE(dropped.empty());

  edit.Append(Lines(4, 4));
  EXPECT_EQ(edit.Text(), Lines(2, 4));
  EXPECT_EQ(dropped, std::vector<std::size_t>{Lines(1, 1).size()});

  // One append of more lines than the limit keeps only its own last lines.
  edit.Append(Lines(5, 9));
  EXPECT_EQ(edit.Text(), Lines(7, 9));
  EXPECT_EQ(appended, Lines(1, 9));  // views hear every append, then what left the front

  // An unfinished last line counts as a line.
  edit.Append("half");
  EXPECT_EQ(edit.Text(), Lines(8, 9) + "half");
  edit.Append(" done\r\n");
  EXPECT_EQ(edit.Text(), Lines(8, 9) + "half done\r\n");

  edit.SetText(Lines(1, 5));
  EXPECT_EQ(edit.Text(), Lines(3, 5));
  // Lowering the limit trims the present text at once, without waiting for the next append.
  edit.SetMaxLines(1);
  EXPECT_EQ(edit.Text(), Lines(5, 5));
  edit.SetMaxLines(0);
  edit.Append(Lines(6, 9));
  EXPECT_EQ(edit.Text(), Lines(5, 9));
}

TEST(TimerModel, IntervalZeroStopsTicks) {
  Timer timer("t");
  int ticks = 0;
  timer.tick.Connect([&] { ++ticks; });
  // A new timer has no interval yet, so this tick is ignored.
  timer.Tick();
  EXPECT_EQ(ticks, 0);
  timer.SetInterval(1000);
  timer.Tick();
  timer.SetInterval(0);
  timer.Tick();
  EXPECT_EQ(ticks, 1);
  // A negative interval stops the timer as 0 does.
  timer.SetInterval(-5);
  EXPECT_FALSE(timer.Running());
  timer.SetInterval(1000);
  timer.Tick();
  EXPECT_EQ(ticks, 2);
}

TEST(SmallControls, ProgressTabsCheckMenu) {
  ProgressBar bar("bar");
  bar.SetPosition(150);
  EXPECT_EQ(bar.Position(), 100);
  bar.SetPosition(-3);
  EXPECT_EQ(bar.Position(), 0);

  TabControl tabs("tabs");
  tabs.AddPage("a");
  tabs.AddPage("b");
  int page = -1;
  tabs.pageChanged.Connect([&](int p) { page = p; });
  tabs.SelectPage(1);
  EXPECT_EQ(page, 1);
  tabs.SelectPage(5);
  EXPECT_EQ(tabs.CurrentPage(), 1);

  Menu sub("sub");
  sub.AddItem("inner");
  Menu menu("menu");
  menu.AddItem("one");
  menu.AddSeparator();
  menu.AddSubmenu(sub);
  EXPECT_TRUE(menu.HasItem("one"));
  // The separator does not count as an item with an empty name.
  EXPECT_FALSE(menu.HasItem(""));
  std::string chosen;
  menu.chosen.Connect([&](const std::string& item) { chosen = item; });
  menu.Choose("one");
  EXPECT_EQ(chosen, "one");
}

TEST(WindowModel, CloseCanBeRefusedAndDestroysOnce) {
  Window window("w", {50, 50, 315, 187});
  int destroyed = 0;
  window.aboutToBeDestroyed.Connect([&] { ++destroyed; });
  // The handler answers through the bool reference; while it is connected, RequestClose returns
  // false and the window stays open.
  runtime::Connection refuser = window.closeRequested.Connect([](bool& refuse) { refuse = true; });
  EXPECT_FALSE(window.RequestClose());
  EXPECT_FALSE(window.Closed());
  refuser.Disconnect();
  EXPECT_TRUE(window.RequestClose());
  // The window is already closed here, so this second close must not announce the destruction
  // again.
  window.Close();
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(window.Visible());
}

TEST(MenuModel, AnItemBindingRunsOnlyForItsItem) {
  Menu sub("sub");
  sub.AddItem("inner");
  Menu menu("menu");
  menu.AddItems({"one", kMenuSeparator, "two"});
  menu.AddSubmenu(sub);
  ASSERT_EQ(menu.Items().size(), 4u);
  EXPECT_TRUE(menu.Items()[1].separator);

  int ones = 0, twos = 0;
  runtime::ScopedConnection one = menu.OnItem("one", [&] { ++ones; });
  // The returned connection is dropped, yet the binding stays; the ScopedConnection above is kept
  // so that it can be disconnected by hand.
  menu.OnItem("two", [&] { ++twos; });
  menu.Choose("one");
  menu.Choose("three");
  EXPECT_EQ(ones, 1);
  EXPECT_EQ(twos, 0);
  one.Disconnect();
  menu.Choose("one");
  menu.Choose("two");
  EXPECT_EQ(ones, 1);
  EXPECT_EQ(twos, 1);
}

TEST(MenuModelDeathTest, BindingAnItemTheMenuDoesNotHoldEndsTheProcess) {
  Menu sub("sub");
  Menu menu("menu");
  menu.AddItems({"one", kMenuSeparator});
  menu.AddSubmenu(sub);
  // EXPECT_DEATH runs its statement in a child process, so the test goes on afterwards. "on" is
  // the beginning of "one", which shows that names are matched whole.
  EXPECT_DEATH(menu.OnItem("on", [] {}), "menu \"menu\" has no item \"on\"");
  // A submenu's entry cannot be bound by its name, nor can a separator by the empty one.
  EXPECT_DEATH(menu.OnItem("sub", [] {}), "has no item \"sub\"");
  EXPECT_DEATH(menu.OnItem("", [] {}), "has no item");
}

TEST(ListViewModel, ColumnsComeFromThePageTableInOrder) {
  static constexpr ColumnSpec kColumns[] = {{0, "序", 25}, {1, "卡片名", 0}};
  // The order is checked at compile time, so a table whose indexes do not run 0, 1, ... can be
  // rejected by the build.
  static_assert(ColumnsInOrder(kColumns));
  static constexpr ColumnSpec kSwapped[] = {{1, "a", 1}, {0, "b", 1}};
  static_assert(!ColumnsInOrder(kSwapped));
  ListView list("list");
  list.AddColumns(kColumns);
  ASSERT_EQ(list.ColumnCount(), 2);
  // The table holds UTF-8 titles, while the list stores them converted to GB bytes.
  EXPECT_EQ(list.Columns()[0].title, text::Gb("序"));
  EXPECT_EQ(list.Columns()[1].width, 0);
}

}  // namespace
}  // namespace tallowby::ui
