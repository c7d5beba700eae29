// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/saved_accounts_prefetch.h"

#include <utility>

namespace tallowby::app {

// Prepares the account store on a worker thread: the constructor moves the store into the task,
// and Take hands over the result.
SavedAccountsPrefetch::SavedAccountsPrefetch(AccountStore store)
    : result_(std::async(std::launch::async, [store = std::move(store)] {
        Result result;
        result.storeReady = store.EnsureStore();
        result.accounts = store.ListAccounts();
        return result;
      })) {}

bool SavedAccountsPrefetch::Take(Result& result) {
  if (!result_.valid()) return false;
  // get() leaves the future invalid, which makes later calls return false.
  result = result_.get();
  return true;
}

}  // namespace tallowby::app
