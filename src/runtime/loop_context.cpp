// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/loop_context.h"

namespace tallowby::runtime {
namespace {
// Keeps one context pointer per thread. Each scope saves the pointer it replaces, so nested scopes
// must end in reverse order.
thread_local LoopContext* installed = nullptr;
}  // namespace

LoopContext* CurrentLoopContext() { return installed; }

ScopedLoopContext::ScopedLoopContext(LoopContext& context) : previous_(installed) { installed = &context; }

ScopedLoopContext::~ScopedLoopContext() { installed = previous_; }

}  // namespace tallowby::runtime
