// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A tab control whose page children are placed relative to the whole tab control, as the designed
// layout gives them, instead of relative to the page area that Qt leaves beside the tab bar.

#include <QPointer>
#include <QRect>
#include <QTabWidget>
#include <utility>
#include <vector>

namespace tallowby::ui::qt {

class TabControlWidget : public QTabWidget {
  Q_OBJECT
 public:
  explicit TabControlWidget(QWidget* parent = nullptr);
  ~TabControlWidget() override;

  // The page widget for `page`, or null.
  QWidget* Page(int page) const { return widget(page); }
  // Puts `child` (a child of a page) at `designed`, in the tab control's coordinates.
  void Place(QWidget* child, const QRect& designed);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void PlaceAll();
  void PlaceOne(QWidget* child, const QRect& designed);

  QPointer<QWidget> stack_;
  std::vector<std::pair<QPointer<QWidget>, QRect>> designed_;
};

}  // namespace tallowby::ui::qt
