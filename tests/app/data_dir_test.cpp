// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/data_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "runtime/diagnostics.h"
#include "settings/scratch_dir.h"

namespace tallowby::app {
namespace {

using Path = std::filesystem::path;
using std::nullopt;

// Checks how the program picks its data directory and ini file, and how it creates and reports on
// that directory. The choosing functions get the environment as a plain struct, so precedence is
// tested with made-up paths such as this one and without touching real variables. The other tests
// work on scratch directories, where the marker file, permissions and failures are real.
// ResolveStartPaths comes last, joining the choice, the creation and the notice about a readable
// directory.
const Path kExeDir = "/opt/tallowby/bin";

struct ChoiceCase {
  const char* name;
  std::optional<Path> option;
  // The cases fill this in the order XDG_DATA_HOME, XDG_CONFIG_HOME, HOME, marker present. An
  // unset variable is nullopt, kept apart from one set to an empty string.
  DataDirEnvironment environment;
  Path dir;  // empty: an error is expected
  bool portable;
};

// The option comes first, then the marker, then an absolute XDG_DATA_HOME, then .local/share under
// an absolute HOME. Empty and relative values count as unset, and when nothing usable remains the
// result is an error.
TEST(DataDir, ChoiceByOptionMarkerAndEnvironment) {
  const std::vector<ChoiceCase> cases = {
      {"--data-dir wins over the marker", Path("/srv/data"), {"/x", nullopt, "/home/u", true}, "/srv/data", false},
      {"--data-dir needs no HOME", Path("rel/data"), {nullopt, nullopt, nullopt, false}, "rel/data", false},
      {"the marker keeps the data beside the executable", nullopt, {"/x", nullopt, "/home/u", true}, kExeDir, true},
      {"the marker needs no HOME", nullopt, {nullopt, nullopt, nullopt, true}, kExeDir, true},
      {"XDG_DATA_HOME", nullopt, {"/x/data", nullopt, "/home/u", false}, "/x/data/tallowby", false},
      {"XDG_DATA_HOME without HOME", nullopt, {"/x/data", nullopt, nullopt, false}, "/x/data/tallowby", false},
      {"XDG_DATA_HOME unset", nullopt, {nullopt, nullopt, "/home/u", false}, "/home/u/.local/share/tallowby", false},
      {"XDG_DATA_HOME empty", nullopt, {"", nullopt, "/home/u", false}, "/home/u/.local/share/tallowby", false},
      {"XDG_DATA_HOME relative is ignored", nullopt, {"data", nullopt, "/home/u", false},
       "/home/u/.local/share/tallowby", false},
      {"XDG_DATA_HOME dot-relative is ignored", nullopt, {"./data", nullopt, "/home/u", false},
       "/home/u/.local/share/tallowby", false},
      {"XDG_CONFIG_HOME does not place data", nullopt, {nullopt, "/cfg", "/home/u", false},
       "/home/u/.local/share/tallowby", false},
      {"no HOME", nullopt, {nullopt, nullopt, nullopt, false}, "", false},
      {"empty HOME", nullopt, {nullopt, nullopt, "", false}, "", false},
      {"relative HOME", nullopt, {nullopt, nullopt, "home/u", false}, "", false},
      {"relative XDG_DATA_HOME and no HOME", nullopt, {"data", nullopt, nullopt, false}, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DataDirChoice choice = ChooseDataDir(c.option, kExeDir, c.environment);
    EXPECT_EQ(choice.dir, c.dir);
    EXPECT_EQ(choice.portable, c.portable);
    // An empty expected path stands for failure, where the message must mention the option; a
    // successful choice must leave the error empty.
    if (c.dir.empty()) {
      EXPECT_NE(choice.error.find("--data-dir"), std::string::npos) << "the error names the way out: " << choice.error;
    } else {
      EXPECT_EQ(choice.error, "");
    }
  }
}

TEST(DataDir, IniFilesOfPortableAndInstalledCopies) {
  struct Case {
    const char* name;
    DataDirEnvironment environment;
    std::vector<Path> files;
  };
  // This file is a candidate in each case and comes last, so a user's own ini file is preferred.
  // With the marker it is the only one, even when XDG_CONFIG_HOME is set.
  const Path beside = kExeDir / "tallowby.ini";
  const std::vector<Case> cases = {
      {"portable: beside the executable only", {"/x", "/cfg", "/home/u", true}, {beside}},
      {"XDG_CONFIG_HOME first", {nullopt, "/cfg", "/home/u", false}, {"/cfg/tallowby/tallowby.ini", beside}},
      {"XDG_CONFIG_HOME unset", {nullopt, nullopt, "/home/u", false}, {"/home/u/.config/tallowby/tallowby.ini", beside}},
      {"XDG_CONFIG_HOME relative is ignored", {nullopt, "cfg", "/home/u", false},
       {"/home/u/.config/tallowby/tallowby.ini", beside}},
      {"no HOME: beside the executable only", {nullopt, nullopt, nullopt, false}, {beside}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IniFileCandidates(kExeDir, c.environment), c.files);
  }
}

TEST(DataDir, MarkerIsAFileBesideTheExecutable) {
  testing::ScratchDir exeDir;
  EXPECT_FALSE(ReadDataDirEnvironment(exeDir.Path()).portableMarker);
  std::filesystem::create_directory(exeDir.Path() / kPortableMarkerName);
  EXPECT_FALSE(ReadDataDirEnvironment(exeDir.Path()).portableMarker) << "a directory of that name is no marker";
  std::filesystem::remove(exeDir.Path() / kPortableMarkerName);
  testing::WriteBytes(exeDir.Path() / kPortableMarkerName, "");
  EXPECT_TRUE(ReadDataDirEnvironment(exeDir.Path()).portableMarker);
}

#ifdef TALLOWBY_CLIENT_DIR
// Built only when TALLOWBY_CLIENT_DIR is defined; it reads the real directory, so the marker has
// to be there before the test runs.
TEST(DataDir, BuildTreeClientIsPortable) {
  const Path exeDir = TALLOWBY_CLIENT_DIR;
  const DataDirEnvironment environment = ReadDataDirEnvironment(exeDir);
  EXPECT_TRUE(environment.portableMarker) << "no " << kPortableMarkerName << " in " << exeDir;
  EXPECT_EQ(ChooseDataDir(nullopt, exeDir, environment).dir, exeDir);
  EXPECT_EQ(IniFileCandidates(exeDir, environment), std::vector<Path>{exeDir / "tallowby.ini"});
}
#endif

TEST(DataDir, FirstExistingIniFileIsRead) {
  testing::ScratchDir dir;
  // Listed in order of preference. With neither present the last is still returned, so a caller
  // gets a path to name but cannot take it as proof that the file exists.
  const std::vector<Path> files = {dir.Path() / "user.ini", dir.Path() / "beside.ini"};
  EXPECT_EQ(FirstExistingFile(files), files[1]) << "none exists: the last one is named";
  testing::WriteBytes(files[1], "");
  EXPECT_EQ(FirstExistingFile(files), files[1]);
  testing::WriteBytes(files[0], "");
  EXPECT_EQ(FirstExistingFile(files), files[0]);
}

TEST(DataDir, EnsureCreatesPrivateDirectoriesAndReportsFailures) {
  testing::ScratchDir dir;
  // Neither share nor tallowby exists yet, so the call has to create two levels.
  const Path data = dir.Path() / "share" / "tallowby";
  std::string error;
  ASSERT_TRUE(EnsureDataDir(data, &error)) << error;
  struct stat info {};
  ASSERT_EQ(::stat(data.c_str(), &info), 0);
  // 077 covers all group and other bits, so any access beyond the owner's fails the check.
  EXPECT_EQ(info.st_mode & 077, 0u) << "the data directory holds the saved accounts";
  EXPECT_TRUE(EnsureDataDir(data, &error)) << "an existing directory is fine: " << error;

  testing::WriteBytes(dir.Path() / "file", "");
  EXPECT_FALSE(EnsureDataDir(dir.Path() / "file", &error));
  EXPECT_NE(error.find("file"), std::string::npos);
  error.clear();
  // The parent is a regular file, so nothing can be created below it. The error was cleared first,
  // so the text checked next comes from this call.
  EXPECT_FALSE(EnsureDataDir(dir.Path() / "file" / "below", &error));
  EXPECT_NE(error.find("below"), std::string::npos) << error;
}

TEST(DataDir, ADirectoryOthersCanReadIsToldAndLeftAsItIs) {
  testing::ScratchDir dir;
  // The outcomes fit a test of the read and search bits of group and others, mask 055: 0710 leaves
  // 010 and is told, while 0720 has only group write, leaves 0 and is not.
  const struct {
    unsigned mode;
    bool told;
  } cases[] = {{0700, false}, {0750, true}, {0710, true}, {0705, true}, {0701, true}, {0755, true}, {0720, false}};
  for (const auto& c : cases) {
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(c.mode));
    const std::string notice = ExposedDataDirNotice(dir.Path());
    EXPECT_EQ(!notice.empty(), c.told) << std::oct << c.mode << ": " << notice;
    if (c.told) {
      EXPECT_NE(notice.find(dir.Path().string()), std::string::npos) << notice;
    }
  }
  std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
  EXPECT_NE(ExposedDataDirNotice(dir.Path()).find("(mode 0755)"), std::string::npos);
  // A directory that does not exist gives no notice rather than an error.
  EXPECT_EQ(ExposedDataDirNotice(dir.Path() / "missing"), "");
}

TEST(DataDir, TheStartTellsOfAReadableDataDirectoryOnce) {
  testing::ScratchDir dir;
  std::vector<std::string> lines;
  // Collects diagnostics in a local vector and keeps the earlier sink, which is put back at the
  // end because the lambda refers to that vector.
  const runtime::DiagnosticSink saved =
      runtime::SetDiagnosticSink([&lines](const std::string& line) { lines.push_back(line); });
  const Path shared = dir.Path() / "shared";
  std::filesystem::create_directory(shared);
  // Sets the mode outright, since the one given at creation depends on the umask.
  std::filesystem::permissions(shared, std::filesystem::perms(0755));
  EXPECT_EQ(ResolveStartPaths(shared, dir.Path()).dataDir, shared);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("can be read by other users"), std::string::npos) << lines[0];
  EXPECT_EQ(std::filesystem::status(shared).permissions(), std::filesystem::perms(0755)) << "not changed";

  lines.clear();
  // Neither level exists, so this start creates the directory itself and must print no notice.
  const Path made = dir.Path() / "new" / "data";
  EXPECT_EQ(ResolveStartPaths(made, dir.Path()).dataDir, made);
  EXPECT_TRUE(lines.empty()) << "a directory the program makes is private: " << lines.front();
  runtime::SetDiagnosticSink(saved);
}

}  // namespace
}  // namespace tallowby::app
