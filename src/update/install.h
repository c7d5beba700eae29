// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Putting a verified update in place of the running executable and starting it.
//
// The new file is downloaded beside the executable (its own directory, never the current one,
// which may be anywhere the user started the program from), under a hidden temporary name. It
// takes the executable's permission bits, is flushed to the disk and renamed over the executable
// in one step, and the directory is flushed: a crash leaves the old program or the new one, never
// neither. The running process keeps its own (now unlinked) image until it ends. Nothing else is
// touched: other running copies go on with the old program.

#include <filesystem>
#include <string>
#include <vector>

namespace tallowby::update {

// "<dir>/.<name>.update-tmp-<process id>" beside `executable`: this process's download. The id
// tells a download still under way in another copy of the program from one that a kill or a crash
// left behind.
std::filesystem::path UpdateTemporaryPath(const std::filesystem::path& executable);

// Removes the update temporaries beside `executable` whose process is no longer running (a
// download stopped by a kill, a crash or a power cut), and the one name without a process id that
// earlier versions used. Anything else in the directory is left alone.
void RemoveStaleUpdateTemporaries(const std::filesystem::path& executable);

// Renames `temporary` over `executable` as above. False, with `error` saying why, when any step
// failed; the executable is then as it was (the temporary file is left to the caller).
bool InstallUpdate(const std::filesystem::path& temporary, const std::filesystem::path& executable,
                   std::string* error);

// Starts `executable` with `arguments` (argv[1] on), the same environment and no file descriptor
// but standard input, output and error; does not wait. False, with `error`, when it did not start.
bool StartProgram(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                  std::string* error);

}  // namespace tallowby::update
