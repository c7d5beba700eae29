// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace tallowby::runtime {
namespace {

// Read by every thread that polls for a stop (each account's loop): a lock-free atomic, which a
// signal handler may also write.
std::atomic<int> stopRequested{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Written by InstallStopSignals before any handler can run; read by the handler.
int pipeFds[2] = {-1, -1};
bool installed = false;

extern "C" void OnStopSignal(int) {
  const int savedErrno = errno;
  stopRequested.store(1);
  if (pipeFds[1] >= 0) {
    const char byte = 1;
    // A full pipe already says it: the write may fail.
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

void InstallStopSignals() {
  if (installed) return;
  installed = true;
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) pipeFds[0] = pipeFds[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return stopRequested.load() != 0; }

int StopSignalFd() { return pipeFds[0]; }

}  // namespace tallowby::runtime
