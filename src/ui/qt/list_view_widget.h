// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list view: a Qt item model that reads a ui::ListView in place, and a report-style tree view.
//
// The item model mirrors the row and column counts it has announced to Qt, so that the list may
// grow before the view hears of it: the core appends first and notifies after, and Qt must see
// every insertion bracketed by begin/end calls against the count it last knew.

#include <QAbstractTableModel>
#include <QTreeView>
#include <functional>

#include "ui/controls.h"

namespace tallowby::ui::qt {

class ListViewItemModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ListViewItemModel(ui::ListView& list, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // Brings the announced counts up to the list: one appended row, one cell, or everything.
  void RowAppended(int row);
  void CellChanged(int row, int column);
  void Reset();
  // The list is going away: show nothing from now on.
  void Forget();

 private:
  ui::ListView* list_;
  int rows_ = 0;
  int columns_ = 0;
};

class ListViewWidget : public QTreeView {
  Q_OBJECT
 public:
  explicit ListViewWidget(QWidget* parent = nullptr);

  // Row under a viewport point, -1 off the items.
  int RowAt(const QPoint& viewportPos) const;
  int SelectedRow() const;
  // Selects `row` (-1 clears) and scrolls it into view.
  void SelectRow(int row);

  // Right-click (or the context-menu key) on a row, or -1 off the items.
  std::function<void(int row)> onRightClick;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace tallowby::ui::qt
