// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/html_view.h"

#include <utility>

namespace tallowby::ui {

// The new address or title is stored before the signal goes out, so a handler that calls Url() or
// Title() already gets it.
void HtmlView::Navigate(std::string url) {
  url_ = std::move(url);
  navigationRequested.Emit(url_);
}

void HtmlView::ReportTitle(std::string title) {
  title_ = std::move(title);
  titleChanged.Emit();
}

void HtmlView::ReportLoadStep(LoadStep step, std::string title) {
  title_ = std::move(title);
  loadStep.Emit(step);
}

}  // namespace tallowby::ui
