// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SIGINT and SIGTERM as a request to end the program cleanly: the handler only notes the request
// and writes a byte to a pipe. A program without an event loop asks StopRequested() (a blocking
// read that the signal interrupts returns, since the handler does not restart it); a program with
// one watches StopSignalFd() (a socket notifier, poll) and runs its own end from there, with the
// process-end clean-up that the default action would skip.

namespace tallowby::runtime {

// Installs the handlers for SIGINT and SIGTERM, once per process (later calls do nothing). The
// pipe is made first; without it (no file descriptors left) only StopRequested() tells.
void InstallStopSignals();

// True once SIGINT or SIGTERM arrived after InstallStopSignals.
bool StopRequested();

// The read end of the pipe: readable from the first stop request on. -1 before InstallStopSignals
// or without a pipe.
int StopSignalFd();

}  // namespace tallowby::runtime
