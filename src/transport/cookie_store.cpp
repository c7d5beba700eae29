// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/cookie_store.h"

#include <cstddef>

#include "transport/session.h"

namespace tallowby::transport {

// Wraps a curl share handle so that requests attached to it use one set of cookies, guarded by
// this object's mutexes. curl calls the static Lock and Unlock with the pointer registered here,
// and MutexFor picks the mutex for the kind of data. Current prefers the calling thread's session
// store and falls back on Process.
CookieStore::CookieStore() {
  share_ = curl_share_init();
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieStore::Lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieStore::Unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

CookieStore::~CookieStore() {
  // The members outlive this body, so the mutexes still exist if curl locks during the cleanup.
  if (share_ != nullptr) curl_share_cleanup(share_);
}

CookieStore& CookieStore::Process() {
  // The static's initialiser runs once even when threads race here, and libcurl is initialised
  // before the constructor calls it.
  static CookieStore* store = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return new CookieStore;
  }();
  return *store;
}

CookieStore& CookieStore::Current() {
  if (Session* session = CurrentSession()) return session->Cookies();
  return Process();
}

std::recursive_mutex& CookieStore::MutexFor(curl_lock_data data) {
  const auto index = static_cast<std::size_t>(data);
  // Lock and Unlock both choose through this function, so a value outside the array still locks
  // and unlocks the same mutex.
  return mutexes_[index < mutexes_.size() ? index : 0];
}

void CookieStore::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<CookieStore*>(self)->MutexFor(data).lock();
}

void CookieStore::Unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<CookieStore*>(self)->MutexFor(data).unlock();
}

}  // namespace tallowby::transport
