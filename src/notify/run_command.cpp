// SPDX-License-Identifier: GPL-3.0-or-later
#include "notify/run_command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

// Starts a program with posix_spawnp and watches it until it ends, the caller abandons it or the
// time limit passes. RunCommand prepares argv, the merged environment and a SpawnSetup, then polls
// waitpid without blocking between short sleeps. A program that ended by itself goes to Judge,
// which reads its wait status; the other two endings go through KillAndReap. The process group set
// up in SpawnSetup is what KillAndReap aims at, so the two have to change together.
extern char** environ;

namespace tallowby::notify {
namespace {

std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

// The process's environment without the names `extra` sets, then `extra`.
std::vector<std::string> ChildEnvironment(const Environment& extra) {
  // Holds views into the names of `extra`, which has to stay unchanged while the set is used.
  std::set<std::string_view> replaced;
  for (const auto& [name, value] : extra) replaced.insert(name);
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The name is what stands before the first '='; an entry without one is compared whole,
    // because substr takes npos as "to the end".
    if (replaced.contains(text.substr(0, text.find('=')))) continue;
    entries.emplace_back(text);
  }
  for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
  return entries;
}

// The result points into `strings` and ends with the null that argv and envp need. The strings
// must stay alive and unchanged until the spawn call has returned.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Spawn attributes and file actions, released however the spawn ends.
struct SpawnSetup {
  posix_spawnattr_t attributes{};
  posix_spawn_file_actions_t actions{};
  bool ready = false;

  SpawnSetup() {
    if (posix_spawnattr_init(&attributes) != 0) return;
    if (posix_spawn_file_actions_init(&actions) != 0) {
      // With the second init failed, the first is undone here, since the destructor does nothing
      // unless `ready` is set.
      posix_spawnattr_destroy(&attributes);
      return;
    }
    ready = true;
    // The program starts with no signal blocked and the usual dispositions, whatever this
    // process ignores (SIGPIPE) or catches; in a group of its own, so a kill reaches its children.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2}) {
      sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Group 0 means a new group whose id is the child's own pid, which makes kill(-pid) reach it.
    posix_spawnattr_setpgroup(&attributes, 0);
    // Without its flag, an attribute set above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The game's connections and files are none of its business.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  }
  ~SpawnSetup() {
    if (!ready) return;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Exit code 3 gives "退出码 3", an end by SIGKILL "被信号 9 结束"; only exit code 0 counts as ok.
CommandOutcome Judge(int status) {
  CommandOutcome outcome;
  if (WIFEXITED(status)) {
    outcome.ok = WEXITSTATUS(status) == 0;
    if (!outcome.ok) outcome.failure = "退出码 " + std::to_string(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    outcome.failure = "被信号 " + std::to_string(WTERMSIG(status)) + " 结束";
  } else {
    outcome.failure = "状态 " + std::to_string(status);
  }
  return outcome;
}

// Kills the group and the program itself, then blocks until the program can be reaped, so no
// zombie stays behind. The wait is repeated when a signal interrupts it. The status is dropped, as
// the caller has its own reason to report.
void KillAndReap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

CommandOutcome RunCommand(const std::vector<std::string>& words, const Environment& extra,
                          std::chrono::milliseconds limit, const std::function<bool()>& abandon) {
  CommandOutcome outcome;
  if (words.empty()) {
    outcome.failure = "没有程序";
    return outcome;
  }
  SpawnSetup setup;
  if (!setup.ready) {
    // The setup keeps no error code of its own, so its failure is reported as lack of memory.
    outcome.failure = "无法启动“" + words.front() + "”：" + ErrorText(ENOMEM);
    return outcome;
  }
  std::vector<std::string> arguments = words;
  std::vector<std::string> environment = ChildEnvironment(extra);
  const std::vector<char*> argv = Pointers(arguments);
  const std::vector<char*> envp = Pointers(environment);
  pid_t pid = 0;
  // posix_spawnp returns the error number instead of setting errno.
  const int error = posix_spawnp(&pid, argv.front(), &setup.actions, &setup.attributes, argv.data(), envp.data());
  if (error != 0) {
    outcome.failure = "无法启动“" + words.front() + "”：" + ErrorText(error);
    return outcome;
  }

  // The steady clock keeps a change of the system time from stretching or shortening the limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    // Asked first in each round, so a program that has already ended is judged by its status even
    // when the deadline has passed too. A result of 0 means it still runs; EINTR falls through and
    // is tried again next round.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return Judge(status);
    if (done < 0 && errno != EINTR) {
      outcome.failure = "等待失败：" + ErrorText(errno);
      return outcome;
    }
    if (abandon && abandon()) {
      KillAndReap(pid);
      outcome.abandoned = true;
      outcome.failure = "程序结束，已终止";
      return outcome;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      KillAndReap(pid);
      const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(limit).count();
      char shown[32];
      std::snprintf(shown, sizeof shown, "%g", seconds);
      outcome.failure = std::string(shown) + "秒内没有结束，已终止";
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace tallowby::notify
