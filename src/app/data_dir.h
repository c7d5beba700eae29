// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a copy of the program keeps its data (user.dll, the account folders, the embedded game
// service's database) and where it looks for tallowby.ini.
//
// Data directory, first match wins:
//   1. --data-dir DIR;
//   2. a file "tallowby.portable" beside the executable (the portable layout, which a build tree
//      has): the executable's directory;
//   3. an installed copy: $XDG_DATA_HOME/tallowby, or ~/.local/share/tallowby when XDG_DATA_HOME is
//      unset, empty or not an absolute path (relative values are invalid and ignored).
// With neither an absolute XDG_DATA_HOME nor an absolute HOME, an installed copy has no data
// directory: the choice carries an error instead, asking for --data-dir.
//
// tallowby.ini: a portable copy reads it beside the executable only. An installed copy reads
// $XDG_CONFIG_HOME/tallowby/tallowby.ini (default ~/.config/tallowby/tallowby.ini) and, when that
// file does not exist, the one beside the executable: the first file that exists is the only one read.
//
// ChooseDataDir and IniFileCandidates are pure; ReadDataDirEnvironment is the only part that looks
// at the process environment and the file system.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tallowby::app {

inline constexpr char kPortableMarkerName[] = "tallowby.portable";

// What the choice depends on besides the command line and the executable's directory.
struct DataDirEnvironment {
  std::optional<std::string> xdgDataHome;
  std::optional<std::string> xdgConfigHome;
  std::optional<std::string> home;
  bool portableMarker = false;  // kPortableMarkerName exists beside the executable
};

struct DataDirChoice {
  std::filesystem::path dir;  // empty when `error` is set
  bool portable = false;      // the data lives beside the executable
  std::string error;
};

DataDirChoice ChooseDataDir(const std::optional<std::filesystem::path>& dataDirOption,
                            const std::filesystem::path& exeDir, const DataDirEnvironment& environment);

// The tallowby.ini files to look at, in order; the first one that exists is used.
std::vector<std::filesystem::path> IniFileCandidates(const std::filesystem::path& exeDir,
                                                     const DataDirEnvironment& environment);

// XDG_DATA_HOME, XDG_CONFIG_HOME and HOME of this process, and whether the marker file is there.
DataDirEnvironment ReadDataDirEnvironment(const std::filesystem::path& exeDir);

// The first of `files` that exists; the last one when none does (so that a message names a file).
std::filesystem::path FirstExistingFile(const std::vector<std::filesystem::path>& files);

// Where a program in `exeDir` keeps its data and which tallowby.ini it reads, from the command
// line's --data-dir, the environment and the file system; the data directory exists afterwards.
// A data directory that other users can read is told in one line on standard error
// (ExposedDataDirNotice).
struct StartPaths {
  std::filesystem::path dataDir;
  std::filesystem::path iniFile;
  std::string error;  // set when there is no usable data directory
};
StartPaths ResolveStartPaths(const std::optional<std::filesystem::path>& dataDirOption,
                             const std::filesystem::path& exeDir);

// Creates the data directory if missing (new directories readable by their owner only). False,
// with `error` set, when it cannot be made.
[[nodiscard]] bool EnsureDataDir(const std::filesystem::path& dir, std::string* error);

// What to tell of a data directory that users besides its owner may list or enter (group or
// others have read or search permission): the saved accounts and the game's database are still
// the owner's alone, but the account folders and anything a user put there are not. Empty for
// a private directory, or one that cannot be looked at. An existing directory is never changed:
// who may read it is its owner's choice.
std::string ExposedDataDirNotice(const std::filesystem::path& dir);

}  // namespace tallowby::app
