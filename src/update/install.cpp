#include "update/install.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace tallowby::update {
namespace {

std::string Failed(const std::string& what) { return what + ": " + std::strerror(errno); }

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

}  // namespace

std::filesystem::path UpdateTemporaryPath(const std::filesystem::path& executable) {
  return executable.parent_path() / ("." + executable.filename().string() + ".update-tmp");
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
  if (::fchmod(fd, old.st_mode & 07777) != 0) {
    why = Failed("cannot set the mode of " + temporary.string());
  } else if (::fsync(fd) != 0) {
    why = Failed("cannot flush " + temporary.string());
  }
  ::close(fd);
  if (!why.empty()) return fail(why);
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
  const int result = ::posix_spawn(&pid, executable.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (result != 0) {
    if (error != nullptr) *error = "cannot start " + executable.string() + ": " + std::strerror(result);
    return false;
  }
  return true;
}

}  // namespace tallowby::update
