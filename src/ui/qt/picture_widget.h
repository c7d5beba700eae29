// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Picture box and canvas: shows image file bytes at the top-left corner, unscaled.

#include <QLabel>
#include <functional>
#include <string>

namespace tallowby::ui::qt {

class PictureWidget : public QLabel {
  Q_OBJECT
 public:
  explicit PictureWidget(QWidget* parent = nullptr);

  // Empty bytes, or bytes no image reader understands, show no picture.
  void ShowImage(const std::string& imageBytes);
  bool HasImage() const;

  std::function<void()> onLeftButtonPressed;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace tallowby::ui::qt
