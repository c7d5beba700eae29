// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The process services as tests want them: the clock standing at 2024-05-06 07:08:09, message
// boxes recorded instead of shown, and no pending-events hook. What was there before comes back
// when the object goes.

#include <string>
#include <vector>

#include "runtime/pending_events.h"
#include "runtime/services.h"

namespace tallowby::testing {

class RecordedServices {
 public:
  struct Message {
    std::string text, title;
  };

  RecordedServices() : saved_(runtime::CurrentServices()), savedHook_(runtime::SetPendingEventsHook({})) {
    runtime::CurrentServices().now = [] { return runtime::LocalTime{2024, 5, 6, 7, 8, 9}; };
    runtime::CurrentServices().messageBox = [this](const std::string& text, const std::string& title) {
      messages.push_back({text, title});
    };
  }
  ~RecordedServices() {
    runtime::SetPendingEventsHook(savedHook_);
    runtime::CurrentServices() = saved_;
  }
  RecordedServices(const RecordedServices&) = delete;
  RecordedServices& operator=(const RecordedServices&) = delete;

  std::vector<Message> messages;

 private:
  runtime::Services saved_;
  runtime::PendingEventsHook savedHook_;
};

}  // namespace tallowby::testing
