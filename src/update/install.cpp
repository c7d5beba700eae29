// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/install.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "runtime/process.h"

// POSIX leaves this declaration to the program; StartProgram passes it on so the child inherits
// the current environment.
extern char** environ;

namespace tallowby::update {
namespace {

// Reads errno, so call it straight after the failing call, before a cleanup such as close can
// overwrite it.
std::string Failed(const std::string& what) { return what + ": " + std::strerror(errno); }

// Flushes the directory entry, so that a finished rename survives a power loss. Failures are
// ignored because the new file is already in place by then. An empty path, from a bare file name,
// means the current directory.
void SyncDirectory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

class FileActions {
 public:
  FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    // Only a successful init may be paired with destroy.
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

// The temporary's name before the process id (and the whole name earlier versions gave it).
std::string LegacyTemporaryName(const std::filesystem::path& executable) {
  return "." + executable.filename().string() + ".update-tmp";
}

}  // namespace

// Staying in the executable's directory keeps the later rename on one filesystem. For
// /opt/app/tool and process 4321 the result is /opt/app/.tool.update-tmp-4321.
std::filesystem::path UpdateTemporaryPath(const std::filesystem::path& executable) {
  return executable.parent_path() / (LegacyTemporaryName(executable) + "-" + std::to_string(::getpid()));
}

void RemoveStaleUpdateTemporaries(const std::filesystem::path& executable) {
  const std::string legacy = LegacyTemporaryName(executable);
  const std::string prefix = legacy + "-";
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(executable.parent_path(), error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name != legacy) {
      if (!name.starts_with(prefix)) continue;
      const std::string_view pid = std::string_view(name).substr(prefix.size());
      // Eighteen digits fit a 64-bit long, so std::stol cannot throw on what passes here.
      if (pid.empty() || pid.size() > 18 || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        continue;
      }
      const long owner = std::stol(std::string(pid));
      // A live process may still be using its temporary, and this process keeps its own.
      if (owner == ::getpid() || runtime::ProcessAlive(owner)) continue;
    }
    // A separate error code keeps a failed removal from ending the loop, which stops on error.
    // is_regular_file follows symbolic links, hence the extra check that leaves links alone.
    std::error_code ignored;
    if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) std::filesystem::remove(it->path(), ignored);
  }
}

bool InstallUpdate(const std::filesystem::path& temporary, const std::filesystem::path& executable,
                   std::string* error) {
  auto fail = [error](std::string why) {
    if (error != nullptr) *error = std::move(why);
    return false;
  };
  struct stat old {};
  if (::stat(executable.c_str(), &old) != 0) return fail(Failed("cannot read " + executable.string()));
  const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fail(Failed("cannot open " + temporary.string()));
  std::string why;
  // The download creates its file with mode 0600, which could not be executed; copying the old
  // bits, say 0755, restores that. Mode and contents are settled before the rename, so the
  // executable's name never points at a half-prepared file.
  if (::fchmod(fd, old.st_mode & 07777) != 0) {
    why = Failed("cannot set the mode of " + temporary.string());
  } else if (::fsync(fd) != 0) {
    why = Failed("cannot flush " + temporary.string());
  }
  ::close(fd);
  if (!why.empty()) return fail(why);
  // rename swaps the name in one step: a failure leaves the old program in place, and a process
  // already running it keeps the old file.
  if (::rename(temporary.c_str(), executable.c_str()) != 0) {
    return fail(Failed("cannot rename " + temporary.string() + " to " + executable.string()));
  }
  SyncDirectory(executable.parent_path());
  return true;
}

bool StartProgram(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                  std::string* error) {
  std::vector<std::string> texts;
  texts.push_back(executable.string());
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings, so texts must be complete before this loop and outlive the spawn
  // call.
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  FileActions actions;
  if (!actions.ok()) {
    if (error != nullptr) *error = "cannot prepare the start";
    return false;
  }
  // Sockets, databases and files of this process are not the new one's business (a listening
  // socket handed down would keep its port busy).
  ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno, hence strerror(result). Success
  // means the child was created; nothing here waits for it.
  const int result = ::posix_spawn(&pid, executable.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (result != 0) {
    if (error != nullptr) *error = "cannot start " + executable.string() + ": " + std::strerror(result);
    return false;
  }
  return true;
}

}  // namespace tallowby::update
