// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Counts an operation as under way for as long as this object lives. Window events run inside
// requests, so code that must not start twice, or must not be destroyed while it runs, asks its
// count instead of a flag that a nested run would clear too early.

namespace tallowby::runtime {

class ScopedCount {
 public:
  explicit ScopedCount(int& count) : count_(count) { ++count_; }
  ~ScopedCount() { --count_; }
  ScopedCount(const ScopedCount&) = delete;
  ScopedCount& operator=(const ScopedCount&) = delete;

 private:
  int& count_;
};

}  // namespace tallowby::runtime
