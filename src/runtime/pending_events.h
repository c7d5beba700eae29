// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one point where window events run nested inside a running operation.
//
// The app installs a hook that lets Qt process its waiting events; tests install a fake (run due
// timers, or nothing). Any code may call ProcessPendingEvents, including code already running
// inside the hook: nesting is allowed and expected.

#include <functional>

namespace tallowby::runtime {

using PendingEventsHook = std::function<void()>;

// Installs the hook for the whole process and returns the previous one (a thread with a loop
// context of its own runs that context's hook instead; runtime/loop_context.h). An empty hook does nothing.
PendingEventsHook SetPendingEventsHook(PendingEventsHook hook);

void ProcessPendingEvents();

}  // namespace tallowby::runtime
