// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which fill of a control is the newest. Fills let window events run between rows, so a refresh
// can start inside a running one and empty the same list; the running fill then stops where it
// is, and the list shows the newest answer once instead of the rows of both.

#include <cstdint>
#include <map>

namespace tallowby::ui {

class FillTicket {
 public:
  // Takes the next ticket for `target` (any control), superseding every earlier one.
  explicit FillTicket(const void* target) : target_(target), number_(++Counters()[target]) {}
  FillTicket(const FillTicket&) = delete;
  FillTicket& operator=(const FillTicket&) = delete;

  // True once a later fill of the same target has started.
  bool Superseded() const { return Counters()[target_] != number_; }

 private:
  // One count per thread: a control is filled only on the loop of its own window, and accounts
  // that run side by side fill their own controls on their own threads.
  static std::map<const void*, std::uint64_t>& Counters() {
    thread_local std::map<const void*, std::uint64_t> counters;
    return counters;
  }
  const void* target_;
  std::uint64_t number_;
};

}  // namespace tallowby::ui
