// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A cookie store: a curl share handle that requests attach to. The transport's own files use it;
// everyone else reaches cookies through http_client.h and session.h.
//
// The locks are recursive so that a curl call made while the same thread already holds one (a
// request nested inside another one's wait) cannot deadlock; curl holds them only inside its own
// calls, never across the pending-events hook.

#include <curl/curl.h>

#include <array>
#include <mutex>

namespace tallowby::transport {

class CookieStore {
 public:
  CookieStore();
  ~CookieStore();
  CookieStore(const CookieStore&) = delete;
  CookieStore& operator=(const CookieStore&) = delete;

  // The process-wide store. It lives until the process ends, because a request may still be
  // running on another thread at exit. Its creation initialises libcurl.
  static CookieStore& Process();
  // The store of the calling thread's session (session.h), or else the process-wide one.
  static CookieStore& Current();

  CURLSH* share() const { return share_; }

 private:
  std::recursive_mutex& MutexFor(curl_lock_data data);
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void Unlock(CURL*, curl_lock_data data, void* self);

  CURLSH* share_ = nullptr;
  std::array<std::recursive_mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

}  // namespace tallowby::transport
