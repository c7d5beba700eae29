// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/process.h"

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <limits>

namespace tallowby::runtime {

bool ProcessAlive(long pid) {
  // 0 and negative ids name process groups for kill(); an id beyond pid_t is nobody.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // Signal 0 checks only; EPERM means the process exists but belongs to someone else.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace tallowby::runtime
