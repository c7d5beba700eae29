// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/pending_events.h"

#include <memory>
#include <utility>

#include "runtime/loop_context.h"

namespace tallowby::runtime {
namespace {
// Held by shared_ptr so a hook that replaces itself while it runs stays alive until it returns.
std::shared_ptr<PendingEventsHook>& Hook() {
  static std::shared_ptr<PendingEventsHook> hook;
  return hook;
}
}  // namespace

PendingEventsHook SetPendingEventsHook(PendingEventsHook hook) {
  auto previous = std::exchange(Hook(), hook ? std::make_shared<PendingEventsHook>(std::move(hook)) : nullptr);
  return previous ? *previous : PendingEventsHook{};
}

void ProcessPendingEvents() {
  if (LoopContext* loop = CurrentLoopContext()) {
    // Copied, so a hook that replaces itself while it runs stays alive until it returns.
    const PendingEventsHook hook = loop->pendingEvents;
    if (hook) hook();
    return;
  }
  const auto hook = Hook();
  if (hook) (*hook)();
}

}  // namespace tallowby::runtime
