// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening the account store costs a key derivation, about a tenth of a second. The start-up login
// window needs the store created and its accounts listed; this does both on a worker thread while
// the toolkit and the version check start, so the first window does not wait for it.

#include <future>
#include <string>
#include <vector>

#include "app/account_store.h"

namespace tallowby::app {

class SavedAccountsPrefetch {
 public:
  struct Result {
    bool storeReady = false;            // EnsureStore's answer
    std::vector<std::string> accounts;  // ListAccounts's answer
  };

  // Starts the worker at once.
  explicit SavedAccountsPrefetch(AccountStore store);
  // Waits for the worker when its result was never taken.
  ~SavedAccountsPrefetch() = default;
  SavedAccountsPrefetch(const SavedAccountsPrefetch&) = delete;
  SavedAccountsPrefetch& operator=(const SavedAccountsPrefetch&) = delete;

  // Waits for the worker and hands its result over; false on every later call.
  bool Take(Result& result);

 private:
  std::future<Result> result_;
};

}  // namespace tallowby::app
