// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/session.h"

#include <utility>

#include "transport/cookie_store.h"

namespace tallowby::transport {
namespace {
thread_local Session* installed = nullptr;
}  // namespace

Session::Session(HostConfig hosts) : hosts_(std::move(hosts)) {
  // libcurl is initialised once, by the process-wide store, before any other store exists.
  CookieStore::Process();
  cookies_ = std::make_unique<CookieStore>();
}

Session::~Session() = default;

Session* CurrentSession() { return installed; }

ScopedSession::ScopedSession(Session& session) : previous_(installed) { installed = &session; }

ScopedSession::~ScopedSession() { installed = previous_; }

}  // namespace tallowby::transport
