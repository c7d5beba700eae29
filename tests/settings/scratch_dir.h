// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh directory under the system's temporary directory, removed with everything in it when
// the test ends.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace tallowby::testing {

// Gives a test its own directory and offers helpers to list, read and write files in it. The name
// joins the process id and a counter, so parallel test processes and several objects in one test
// stay apart. Copying is deleted because each object removes its directory when it ends.
class ScratchDir {
 public:
  ScratchDir() {
    static std::atomic<unsigned> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("tallowby-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    // Clears what an earlier process with the same id may have left behind.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    // A test may have taken away write permission, which would block the removal. The error_code
    // overloads keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // Names of the entries directly inside `dir` (default: the scratch directory), sorted.
  std::vector<std::string> Entries(const std::filesystem::path& dir = {}) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? path_ : dir)) {
      names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, so exact comparisons need the sort.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& file) {
  // A file that cannot be opened gives an empty string, just like an empty file.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  // Truncates an existing file. The temporary stream closes at the end of the statement, so the
  // bytes are written out before the caller continues.
  std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace tallowby::testing
