// SPDX-License-Identifier: GPL-3.0-or-later
// Putting a verified file in place of the executable, and starting the new program.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "settings/scratch_dir.h"
#include "update/install.h"

namespace tallowby::update {
namespace {

using tallowby::testing::ReadBytes;
using tallowby::testing::ScratchDir;
using tallowby::testing::WriteBytes;
namespace fs = std::filesystem;

// Checks the file-system side of an update in a scratch directory, using real files, modes, links
// and processes. UpdateTemporaryPath gives a hidden name beside the executable that carries the
// process id, RemoveStaleUpdateTemporaries uses that id to tell leftovers from downloads still
// running, InstallUpdate moves the temporary over the executable, and StartProgram launches the
// result. The failure cases look at the executable's contents as well as the returned value, since
// a refused step must leave the old program in place.
TEST(InstallUpdate, TheTemporaryFileLiesBesideTheExecutableNotInTheCurrentDirectory) {
  const std::string pid = std::to_string(::getpid());
  EXPECT_EQ(UpdateTemporaryPath("/opt/tallowby/bin/tallowby"),
            fs::path("/opt/tallowby/bin/.tallowby.update-tmp-" + pid));
  EXPECT_EQ(UpdateTemporaryPath("/opt/t/Tallowby魔卡"), fs::path("/opt/t/.Tallowby魔卡.update-tmp-" + pid));
}

// A process id that is no longer alive: a child that has ended and been reaped.
long DeadProcessId() {
  // The parent waits for the child because an ended child that is not reaped keeps its process id
  // and would still look alive.
  const pid_t child = ::fork();
  // _exit skips the exit handlers and stream buffers inherited from the test program, which a
  // plain exit would run and flush a second time.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(InstallUpdate, TheTemporariesOfEndedProcessesAreRemovedAndNothingElse) {
  ScratchDir dir;
  const fs::path exe = dir.Path() / "tallowby";
  WriteBytes(exe, "program");
  const std::string dead = std::to_string(DeadProcessId());
  // The parent process outlives this test, so its id serves as that of another running copy.
  const std::string alive = std::to_string(::getppid());
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {".tallowby.update-tmp-" + dead, true},             // a killed download
      {".tallowby.update-tmp", true},                     // the name earlier versions used
      {".tallowby.update-tmp-" + alive, false},           // another copy, still downloading
      {UpdateTemporaryPath(exe).filename().string(), false},  // this process's own
      {".tallowby.update-tmp-" + dead + "x", false},      // not a process id
      {".tallowby.update-tmp-", false},
      {".other.update-tmp-" + dead, false},               // another program's
      {"tallowby.update-tmp-" + dead, false},
      {"notes.txt", false},
  };
  for (const Case& c : cases) WriteBytes(dir.Path() / c.name, "part");
  // A directory of the same name is not the download's file.
  fs::create_directory(dir.Path() / "dir");
  // The name still ends in digits after the prefix, so the name alone does not rule it out; being
  // a directory does.
  fs::create_directory(dir.Path() / (".tallowby.update-tmp-" + dead + "0"));

  RemoveStaleUpdateTemporaries(exe);
  // A file must exist exactly when its case does not expect removal, so both directions are
  // checked in one pass.
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir.Path() / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(dir.Path() / (".tallowby.update-tmp-" + dead + "0")));
  EXPECT_EQ(ReadBytes(exe), "program");
}

TEST(InstallUpdate, ReplacesTheExecutableInOneRenameKeepingItsMode) {
  ScratchDir dir;
  const fs::path exe = dir.Path() / "tallowby";
  const fs::path temporary = UpdateTemporaryPath(exe);
  WriteBytes(exe, "old");
  // The two files get different modes, 0750 here and 0600 for the temporary, so the check below
  // can tell which one the installed file ended up with.
  fs::permissions(exe, fs::perms(0750));
  WriteBytes(temporary, "new");
  fs::permissions(temporary, fs::perms(0600));

  std::string error;
  ASSERT_TRUE(InstallUpdate(temporary, exe, &error)) << error;
  EXPECT_EQ(ReadBytes(exe), "new");
  EXPECT_EQ(fs::status(exe).permissions(), fs::perms(0750));
  EXPECT_FALSE(fs::exists(temporary));
  // The directory holds the executable and nothing else: no temporary and no backup copy.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"tallowby"});
}

TEST(InstallUpdate, AFailedStepLeavesTheExecutableAsItWas) {
  ScratchDir dir;
  const fs::path exe = dir.Path() / "tallowby";
  WriteBytes(exe, "old");
  std::string error;
  EXPECT_FALSE(InstallUpdate(UpdateTemporaryPath(exe), exe, &error)) << "no temporary file";
  // The error names the temporary file, the part that was missing, and so tells the reader which
  // step failed.
  EXPECT_NE(error.find(".tallowby.update-tmp"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(exe), "old");

  // A temporary name that is a symbolic link is not followed (nor is its target made executable).
  WriteBytes(dir.Path() / "elsewhere", "planted");
  // The link takes the temporary's own name. Following it would install the contents of
  // "elsewhere" as the program.
  fs::create_symlink(dir.Path() / "elsewhere", UpdateTemporaryPath(exe));
  EXPECT_FALSE(InstallUpdate(UpdateTemporaryPath(exe), exe, &error));
  EXPECT_EQ(ReadBytes(exe), "old");

  EXPECT_FALSE(InstallUpdate(UpdateTemporaryPath(dir.Path() / "missing"), dir.Path() / "missing", &error));
}

TEST(StartProgram, StartsTheProgramWithItsArgumentsAndReportsOneThatCannotStart) {
  ScratchDir dir;
  const fs::path program = dir.Path() / "program";
  const fs::path marker = dir.Path() / "started";
  // The script writes to a ".part" file and renames it, so the marker appears complete and the
  // polling below cannot read half of it. printf repeats its format for each argument:
  // "--data-dir", "a b" and "" give "--data-dir|a b||", which shows that the space does not split
  // an argument and the empty one is not lost.
  WriteBytes(program, "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + marker.string() + ".part\"\nmv \"" + marker.string() +
                          ".part\" \"" + marker.string() + "\"\n");
  fs::permissions(program, fs::perms(0755));
  std::string error;
  ASSERT_TRUE(StartProgram(program, {"--data-dir", "a b", ""}, &error)) << error;
  // The program runs on its own after StartProgram returns, so the test polls for up to 10 seconds
  // (1000 times 10 ms).
  for (int i = 0; i < 1000 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadBytes(marker), "--data-dir|a b||");

  // A program that cannot be started is reported to the caller, with its path in the error.
  EXPECT_FALSE(StartProgram(dir.Path() / "absent", {}, &error));
  EXPECT_NE(error.find("absent"), std::string::npos) << error;
}

}  // namespace
}  // namespace tallowby::update
