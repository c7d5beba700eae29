// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/picture_widget.h"

#include <QMouseEvent>
#include <QPixmap>

namespace tallowby::ui::qt {

// Decodes image bytes into the label's pixmap, pinned to the top-left, and hands left presses to a
// callback when one is set.
PictureWidget::PictureWidget(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignLeft | Qt::AlignTop); }

void PictureWidget::ShowImage(const std::string& imageBytes) {
  QPixmap pixmap;
  if (imageBytes.empty() ||
      !pixmap.loadFromData(reinterpret_cast<const uchar*>(imageBytes.data()), static_cast<uint>(imageBytes.size()))) {
    // A failed decode also drops the picture shown before, so HasImage turns false.
    clear();
    return;
  }
  setPixmap(pixmap);
}

bool PictureWidget::HasImage() const { return !pixmap().isNull(); }

// Without a callback, QLabel gets the press.
void PictureWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && onLeftButtonPressed) {
    onLeftButtonPressed();
    event->accept();
    return;
  }
  QLabel::mousePressEvent(event);
}

}  // namespace tallowby::ui::qt
