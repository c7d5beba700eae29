// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What one account's requests share: where each role of the game service lives and a cookie store
// of their own, so accounts logged in side by side in one process never carry each other's login
// cookies. A thread with a session installed sends every request through it (Hosts(), the cookie
// store of Request and Fetch); other threads use the process-wide hosts and cookies.

#include <memory>

#include "transport/hosts.h"

namespace tallowby::transport {

class CookieStore;

class Session {
 public:
  explicit Session(HostConfig hosts);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const HostConfig& Hosts() const { return hosts_; }
  CookieStore& Cookies() { return *cookies_; }

 private:
  HostConfig hosts_;
  std::unique_ptr<CookieStore> cookies_;
};

// The session installed on the calling thread, or null.
Session* CurrentSession();

// Installs `session` on the calling thread for the object's lifetime (the session must outlive
// it, and every request made through it).
class ScopedSession {
 public:
  explicit ScopedSession(Session& session);
  ~ScopedSession();
  ScopedSession(const ScopedSession&) = delete;
  ScopedSession& operator=(const ScopedSession&) = delete;

 private:
  Session* previous_;
};

}  // namespace tallowby::transport
