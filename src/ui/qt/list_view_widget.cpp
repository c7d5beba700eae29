// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/list_view_widget.h"

#include <QContextMenuEvent>
#include <QHeaderView>

#include "ui/qt/qt_text.h"

namespace tallowby::ui::qt {

// Presents a list to Qt as a flat table and shows it in a tree view set up like a report. Row and
// column counts come from a stored copy, while cell text is read from the list at each request, so
// the change calls have to follow the list's own changes. The view side translates points,
// selection and context-menu gestures into row numbers, with -1 for no row.
ListViewItemModel::ListViewItemModel(ui::ListView& list, QObject* parent)
    : QAbstractTableModel(parent), list_(&list), rows_(list.RowCount()), columns_(list.ColumnCount()) {}

int ListViewItemModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ListViewItemModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant ListViewItemModel::data(const QModelIndex& index, int role) const {
  if (!list_ || !index.isValid() || role != Qt::DisplayRole) return {};
  return FromGb(list_->Cell(index.row(), index.column()));
}

QVariant ListViewItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (!list_ || orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Checked against the list's live column count, not columns_, because the title is read straight
  // from the list.
  if (section < 0 || section >= list_->ColumnCount()) return {};
  return FromGb(list_->Columns()[static_cast<std::size_t>(section)].title);
}

void ListViewItemModel::RowAppended(int row) {
  if (!list_) return;
  // Only the row just past the announced ones can be inserted alone: with rows_ at 3, row 3 is
  // inserted, while row 5 forces a full reset.
  if (row != rows_ || row >= list_->RowCount()) {
    Reset();
    return;
  }
  beginInsertRows({}, row, row);
  ++rows_;
  endInsertRows();
}

void ListViewItemModel::CellChanged(int row, int column) {
  // A cell outside the announced counts is ignored, since Qt has no index for it yet.
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
  const QModelIndex cell = index(row, column);
  emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void ListViewItemModel::Reset() {
  beginResetModel();
  rows_ = list_ ? list_->RowCount() : 0;
  columns_ = list_ ? list_->ColumnCount() : 0;
  endResetModel();
}

void ListViewItemModel::Forget() {
  // Cleared before the reset, so both counts become 0 and data() returns before touching the list.
  list_ = nullptr;
  Reset();
}

ListViewWidget::ListViewWidget(QWidget* parent) : QTreeView(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  header()->setSectionsClickable(false);
  // Narrow designed columns (序 is 25 pixels) would otherwise be widened to the style's minimum.
  header()->setMinimumSectionSize(1);
}

int ListViewWidget::RowAt(const QPoint& viewportPos) const {
  const QModelIndex index = indexAt(viewportPos);
  return index.isValid() ? index.row() : -1;
}

int ListViewWidget::SelectedRow() const {
  if (!selectionModel()) return -1;
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

void ListViewWidget::SelectRow(int row) {
  if (!model() || !selectionModel()) return;
  if (row < 0 || row >= model()->rowCount()) {
    // This drops the selection but leaves the current index where it was.
    selectionModel()->clearSelection();
    return;
  }
  // Picks the first visible column: with columns 0 and 1 of 4 hidden, it stops at 2. If all are
  // hidden, it ends on the last.
  int column = 0;
  while (column < model()->columnCount() - 1 && isColumnHidden(column)) ++column;
  const QModelIndex index = model()->index(row, column);
  // The Rows flag widens the selection to the whole row, which selectedRows() in SelectedRow()
  // requires.
  selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(index, QAbstractItemView::EnsureVisible);
}

void ListViewWidget::contextMenuEvent(QContextMenuEvent* event) {
  // From the keyboard there is no pointer: the gesture is about the selected row.
  const int row = event->reason() == QContextMenuEvent::Keyboard ? SelectedRow() : RowAt(event->pos());
  if (onRightClick) onRightClick(row);
  event->accept();
}

}  // namespace tallowby::ui::qt
