// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An embedded web browser as a control model: the program asks it to navigate; its view (an HTML
// engine in the front end, nothing in tests) loads the page and reports back what it shows.

#include <string>

#include "ui/controls.h"

namespace tallowby::ui {

class HtmlView : public Control {
 public:
  using Control::Control;
  ~HtmlView() override { destroying.Emit(); }

  // What the view reports about the page it shows.
  enum class LoadStep { Started, Progress, Finished, Failed };

  // Asks the view to show `url` (an address as the program builds it: plain ASCII).
  void Navigate(std::string url);
  // The address of the last navigation the program asked for ("" before the first).
  const std::string& Url() const { return url_; }

  // The title of the page now shown (GB18030), as the view last reported it.
  const std::string& Title() const { return title_; }

  // The view's reports. Each one sets the title of the page now shown and raises its signal, so a
  // handler reads the current title from Title().
  void ReportTitle(std::string title);
  void ReportLoadStep(LoadStep step, std::string title);

  Signal<const std::string&> navigationRequested;  // url
  Signal<> titleChanged;
  Signal<LoadStep> loadStep;
  // The model is going away: a view must stop reporting to it.
  Signal<> destroying;

 private:
  std::string url_;
  std::string title_;
};

}  // namespace tallowby::ui
