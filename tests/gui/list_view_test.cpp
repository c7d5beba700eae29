// SPDX-License-Identifier: GPL-3.0-or-later
// The list view: rows, cells, hidden columns, selection and the mouse gestures.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "gui_test_support.h"
#include "ui/qt/window_view.h"

namespace tallowby::ui::qt {
namespace {

using testing::Find;
using testing::Gb;
using testing::Q;

// Columns 0 and 3 have width 0 and columns 1 and 2 are visible, so one list covers both cases. The
// tests address cells by these indexes.
class ListWindow : public Window {
 public:
  ListWindow() : Window("ListWindow", {0, 0, 420, 300}) {
    list.AddColumn(Gb("序"), 0);
    list.AddColumn(Gb("卡片名"), 100);
    list.AddColumn(Gb("价值"), 37);
    list.AddColumn(Gb("卡片ID"), 0);
    Register(list);
  }
  ListView list{"超级列表框3", {4, 13, 300, 184}};
};

class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The widget carries the control's name as its objectName. A failed ASSERT here keeps the test
    // body from running with a null tree.
    tree = Find<QTreeView>(view.Widget(), "超级列表框3");
    ASSERT_NE(tree, nullptr);
    view.Show();
  }
  // Row i gets "卡片i" in column 1 and 100 + i in column 3, so row 7 holds "卡片7" and "107". Column 2
  // stays unset. Numbering starts at 0 on each call, but cells are written at the row AppendRow
  // returned.
  void Fill(int rows) {
    for (int i = 0; i < rows; ++i) {
      const int row = model.list.AppendRow(std::to_string(i));
      model.list.SetCell(row, 1, Gb("卡片") + std::to_string(i));
      model.list.SetCell(row, 3, std::to_string(100 + i));
    }
  }
  QString Shown(int row, int column) const { return tree->model()->index(row, column).data().toString(); }
  // Column 1 is used because it is visible; a hidden column has an empty visual rectangle and
  // would give no usable point.
  QPoint RowCenter(int row) const { return tree->visualRect(tree->model()->index(row, 1)).center(); }
  // The position is in viewport coordinates, and sendEvent delivers the event before it returns,
  // so the results can be checked at once.
  void RightClickAt(const QPoint& pos) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, tree->viewport()->mapToGlobal(pos));
    QCoreApplication::sendEvent(tree->viewport(), &event);
  }

  // The view refers to the model, so the model is declared first and destroyed last.
  ListWindow model;
  WindowView view{model};
  QTreeView* tree = nullptr;
};

TEST_F(ListViewTest, ColumnsHaveTheirTitlesAndWidthsAndZeroWidthHides) {
  ASSERT_EQ(tree->model()->columnCount(), 4);
  EXPECT_EQ(tree->model()->headerData(1, Qt::Horizontal).toString(), Q("卡片名"));
  EXPECT_TRUE(tree->isColumnHidden(0));
  EXPECT_FALSE(tree->isColumnHidden(1));
  EXPECT_EQ(tree->columnWidth(1), 100);
  EXPECT_EQ(tree->columnWidth(2), 37);
  EXPECT_TRUE(tree->isColumnHidden(3));
}

TEST_F(ListViewTest, AppendedRowsAndCellsShowOneRowAtATime) {
  QSignalSpy inserted(tree->model(), &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(tree->model(), &QAbstractItemModel::modelReset);
  Fill(200);
  EXPECT_EQ(tree->model()->rowCount(), 200);
  // One insertion signal per AppendRow: 200 rows give 200 signals.
  EXPECT_EQ(inserted.count(), 200);
  EXPECT_EQ(reset.count(), 0) << "appending must not rebuild the whole list";
  EXPECT_EQ(Shown(7, 1), Q("卡片7"));
  EXPECT_EQ(Shown(7, 3), QStringLiteral("107")) << "a hidden column still carries its values";
  EXPECT_EQ(Shown(7, 2), QString()) << "a cell never set is empty";
  model.list.SetCell(7, 2, "37");
  EXPECT_EQ(Shown(7, 2), QStringLiteral("37"));
}

TEST_F(ListViewTest, RefillingKeepsHiddenColumnsAndTheUsersWidths) {
  Fill(3);
  // 140 differs from the designed 100, so putting the model's width back during the refill would
  // be noticed.
  tree->setColumnWidth(1, 140);
  model.list.DeleteAllRows();
  EXPECT_EQ(tree->model()->rowCount(), 0);
  Fill(2);
  EXPECT_EQ(tree->model()->rowCount(), 2);
  EXPECT_TRUE(tree->isColumnHidden(0));
  EXPECT_TRUE(tree->isColumnHidden(3));
  EXPECT_EQ(tree->columnWidth(1), 140);
}

TEST_F(ListViewTest, ReplacedRowsShowInTheirNewOrder) {
  Fill(3);
  auto rows = model.list.Rows();
  // Rows 0, 1, 2 become 2, 1, 0. The middle row stays where it was, so the two ends show the
  // order.
  std::reverse(rows.begin(), rows.end());
  model.list.ReplaceRows(rows);
  EXPECT_EQ(Shown(0, 1), Q("卡片2"));
  EXPECT_EQ(Shown(2, 1), Q("卡片0"));
}

TEST_F(ListViewTest, TheModelsSelectionShowsAndScrollsIntoView) {
  Fill(200);
  // 200 rows do not fit in a list 184 pixels high, so row 150 is in view only after scrolling.
  model.list.Select(150);
  ASSERT_EQ(tree->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(tree->selectionModel()->selectedRows().front().row(), 150);
  EXPECT_TRUE(tree->viewport()->rect().contains(RowCenter(150)));
  // Row -1 stands for no selection.
  model.list.Select(-1);
  EXPECT_TRUE(tree->selectionModel()->selectedRows().isEmpty());
}

TEST_F(ListViewTest, AClickSelectsTheRowInTheModel) {
  Fill(5);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, RowCenter(3));
  EXPECT_EQ(model.list.SelectedRow(), 3);
}

TEST_F(ListViewTest, ARightClickSelectsTheRowUnderThePointerAndRaisesRightClicked) {
  Fill(5);
  std::vector<int> clicked;
  model.list.rightClicked.Connect([&](int row) { clicked.push_back(row); });
  RightClickAt(RowCenter(2));
  EXPECT_EQ(model.list.SelectedRow(), 2);
  EXPECT_EQ(tree->selectionModel()->selectedRows().front().row(), 2);
  // Five rows end well above the bottom of the viewport, so a point two pixels from its lower edge
  // hits no item and is reported as row -1.
  RightClickAt(QPoint(5, tree->viewport()->height() - 2));
  EXPECT_EQ(clicked, (std::vector<int>{2, -1}));
  EXPECT_EQ(model.list.SelectedRow(), 2) << "a right-click off the items keeps the selection";
}

TEST_F(ListViewTest, ADoubleClickPicksTheRow) {
  Fill(5);
  std::vector<int> picked;
  model.list.picked.Connect([&](int row) { picked.push_back(row); });
  // The single click comes first to show that it does not raise `picked`; the double click then
  // raises it exactly once.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, RowCenter(4));
  EXPECT_TRUE(picked.empty()) << "a single click only selects";
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, RowCenter(4));
  EXPECT_EQ(picked, std::vector<int>{4});
  EXPECT_EQ(model.list.SelectedRow(), 4);
}

TEST_F(ListViewTest, AClosedWindowsListShowsNothingMore) {
  Fill(3);
  // Closing empties the list while its widget still exists, so the tree can still be queried here.
  model.Close();
  EXPECT_EQ(tree->model()->rowCount(), 0);
}

}  // namespace
}  // namespace tallowby::ui::qt
