// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/data_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "app/start_options.h"
#include "runtime/diagnostics.h"

namespace tallowby::app {
namespace {

// Settles where the program keeps its data and which ini file it reads. ResolveStartPaths takes
// one snapshot of the environment and the marker file and makes both choices from it, so they
// agree on whether the copy is portable. The data directory is created before the ini file is
// looked for; a failure in the choice or the creation returns early with only the error set.
constexpr char kAppDirName[] = "tallowby";

// An environment value that names a directory: set, non-empty and absolute.
std::optional<std::filesystem::path> AbsoluteDir(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  std::filesystem::path path(*value);
  // A relative path would make the result depend on the working directory.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// $<xdgVariable>, or $HOME/<homeRelative> when it is not usable; nothing without an absolute HOME.
std::optional<std::filesystem::path> XdgBase(const std::optional<std::string>& xdgValue,
                                             const std::optional<std::string>& home, const char* homeRelative) {
  if (auto dir = AbsoluteDir(xdgValue)) return dir;
  // With XDG_DATA_HOME=data and HOME=/home/u, the first value is relative and dropped, and the
  // data base becomes /home/u/.local/share.
  if (auto dir = AbsoluteDir(home)) return *dir / homeRelative;
  return std::nullopt;
}

std::optional<std::string> Env(const char* name) {
  // getenv's pointer may go stale when the environment changes, hence the copy into a string.
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

DataDirChoice ChooseDataDir(const std::optional<std::filesystem::path>& dataDirOption,
                            const std::filesystem::path& exeDir, const DataDirEnvironment& environment) {
  DataDirChoice choice;
  // Taken as given, relative or not, and `portable` stays false even when the marker exists.
  if (dataDirOption) {
    choice.dir = *dataDirOption;
    return choice;
  }
  if (environment.portableMarker) {
    choice.dir = exeDir;
    choice.portable = true;
    return choice;
  }
  if (auto base = XdgBase(environment.xdgDataHome, environment.home, ".local/share")) {
    choice.dir = *base / kAppDirName;
    return choice;
  }
  choice.error =
      "no data directory: neither XDG_DATA_HOME nor HOME is set to an absolute path; "
      "start with --data-dir DIR (or put a file " + std::string(kPortableMarkerName) + " beside the executable "
      "to keep the data there)";
  return choice;
}

std::vector<std::filesystem::path> IniFileCandidates(const std::filesystem::path& exeDir,
                                                     const DataDirEnvironment& environment) {
  std::vector<std::filesystem::path> files;
  if (!environment.portableMarker) {
    if (auto base = XdgBase(environment.xdgConfigHome, environment.home, ".config")) {
      files.push_back(*base / kAppDirName / kHostsFileName);
    }
  }
  // Added in both layouts, so the list is never empty.
  files.push_back(exeDir / kHostsFileName);
  return files;
}

DataDirEnvironment ReadDataDirEnvironment(const std::filesystem::path& exeDir) {
  DataDirEnvironment environment;
  environment.xdgDataHome = Env("XDG_DATA_HOME");
  environment.xdgConfigHome = Env("XDG_CONFIG_HOME");
  environment.home = Env("HOME");
  // The error_code overload does not throw: a marker that cannot be looked at counts as absent.
  std::error_code ignored;
  environment.portableMarker = std::filesystem::is_regular_file(exeDir / kPortableMarkerName, ignored);
  return environment;
}

std::filesystem::path FirstExistingFile(const std::vector<std::filesystem::path>& files) {
  for (const auto& file : files) {
    std::error_code ignored;
    if (std::filesystem::exists(file, ignored)) return file;
  }
  return files.empty() ? std::filesystem::path() : files.back();
}

bool EnsureDataDir(const std::filesystem::path& dir, std::string* error) {
  std::filesystem::path prefix;
  // Walks down one level at a time, so that missing parents get mode 0700 too; levels made before
  // a failure stay. For /a/b the calls are for /, /a and /a/b.
  for (const auto& part : dir) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      if (error != nullptr) *error = "cannot create the data directory " + prefix.string() + ": " + std::strerror(errno);
      return false;
    }
  }
  // mkdir also reports EEXIST for a plain file, and an empty path skips the loop; both are caught
  // here.
  std::error_code code;
  if (!std::filesystem::is_directory(dir, code)) {
    if (error != nullptr) *error = "the data directory " + dir.string() + " is not a directory";
    return false;
  }
  return true;
}

std::string ExposedDataDirNotice(const std::filesystem::path& dir) {
  struct stat status {};
  // 0755 & 0055 is 0055 and gives a notice; 0700 & 0055 is 0 and gives none.
  if (::stat(dir.c_str(), &status) != 0 || (status.st_mode & 0055) == 0) return {};
  char mode[8];
  // 07777 drops the file type bits, so 040755 prints as 0755.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
  return "the data directory " + dir.string() + " can be read by other users (mode " + mode +
         "); chmod 700 on it keeps it to you alone";
}

StartPaths ResolveStartPaths(const std::optional<std::filesystem::path>& dataDirOption,
                             const std::filesystem::path& exeDir) {
  const DataDirEnvironment environment = ReadDataDirEnvironment(exeDir);
  const DataDirChoice data = ChooseDataDir(dataDirOption, exeDir, environment);
  StartPaths paths;
  paths.error = data.error;
  // EnsureDataDir must run only on a chosen directory; otherwise its own message would replace the
  // one from the choice.
  if (!paths.error.empty() || !EnsureDataDir(data.dir, &paths.error)) return paths;
  paths.dataDir = data.dir;
  paths.iniFile = FirstExistingFile(IniFileCandidates(exeDir, environment));
  if (const std::string notice = ExposedDataDirNotice(paths.dataDir); !notice.empty()) runtime::Diagnose(notice);
  return paths;
}

}  // namespace tallowby::app
