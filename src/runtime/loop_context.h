// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One event loop's own surroundings. A program that runs several accounts side by side gives each
// account's loop a thread and a LoopContext: its services (message boxes become that account's
// lines, its windows open on its own prompts), its pending-events hook (its own timers) and a label
// that marks its diagnostic lines. Code on a thread with a context installed sees that context
// through CurrentServices, ProcessPendingEvents and Diagnose; every other thread sees the process's.

#include <string>

#include "runtime/pending_events.h"
#include "runtime/services.h"

namespace tallowby::runtime {

struct LoopContext {
  Services services;
  PendingEventsHook pendingEvents;
  // Put before every diagnostic line of the thread as "[label] " (empty: nothing).
  std::string label;
};

// The context installed on the calling thread, or null.
LoopContext* CurrentLoopContext();

// Installs `context` on the calling thread for the object's lifetime (the context must outlive
// it); the one installed before comes back afterwards.
class ScopedLoopContext {
 public:
  explicit ScopedLoopContext(LoopContext& context);
  ~ScopedLoopContext();
  ScopedLoopContext(const ScopedLoopContext&) = delete;
  ScopedLoopContext& operator=(const ScopedLoopContext&) = delete;

 private:
  LoopContext* previous_;
};

}  // namespace tallowby::runtime
