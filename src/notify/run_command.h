// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the player's notice program: no shell, the process's environment plus the notice's, standard
// input and output on /dev/null (standard error stays, so its complaints reach the terminal or the
// journal), in a process group of its own so that a time-out ends whatever it started too.

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tallowby::notify {

struct CommandOutcome {
  bool ok = false;         // ran and exited with status 0
  bool abandoned = false;  // `abandon` said so before it ended: killed, not judged
  std::string failure;     // UTF-8, what went wrong, for a line of the activity log
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs `words` (program found on PATH unless it holds a '/'), with `extra` added to (or replacing
// the same names of) the environment, and waits at most `limit`; past that it kills the process
// group and reaps it. `abandon` is asked while it waits (about every 10 ms); true kills it too.
CommandOutcome RunCommand(const std::vector<std::string>& words, const Environment& extra,
                          std::chrono::milliseconds limit, const std::function<bool()>& abandon);

}  // namespace tallowby::notify
