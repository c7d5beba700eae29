// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/account_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "settings/scratch_dir.h"
#include "text/encoding.h"

namespace tallowby::app {
namespace {

using testing::ScratchDir;

// Checks how an account's text becomes a folder name, and what is then made on the disk. The
// NameCases table drives two tests, one for the escaping and one for the way back through
// DecodeAccountFolderName. The remaining tests check the paths built from that name and, in
// scratch directories, the folders made, their modes and a name that is too long.
struct NameCase {
  std::string qq;  // GBK
  std::string folder;  // UTF-8
};

// Each row needs a folder of its own, because the distinctness test collects them all in one set.
// Escaping '%' itself keeps "%2F" (folder "%252F") apart from a real slash, and the lone "%" for
// an empty text cannot be mistaken for an escape, which has two digits after it.
std::vector<NameCase> NameCases() {
  return {
      {"12345", "12345"},
      {" 12345 ", " 12345 "},
      {"12.34.", "12.34."},
      {text::Gb("魔卡"), "魔卡"},
      {"\x81\x5C", text::Gb18030ToUtf8("\x81\x5C")},  // '\' as a trail byte belongs to its character
      {"../x", "%2E%2E%2Fx"},
      {"a/b", "a%2Fb"},
      {"a\\b", "a%5Cb"},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {".hidden", "%2Ehidden"},
      {"", "%"},
      {"\x01", "%01"},
      {std::string("1\0" "2", 3), "1%002"},
      {"a\x7F", "a%7F"},
      {"\t1", "%091"},
      {"%2F", "%252F"},
      {"%", "%25"},
      {"100%/", "100%25%2F"},
      {"\xFF" "1", "%FF1"},            // not GB18030: high bytes escaped
      {"\x80", "%80"},
      {std::string(300, '1'), std::string(300, '1')},  // never shortened
  };
}

TEST(AccountPaths, FolderNamesAreSafeAndOrdinaryNumbersUnchanged) {
  for (const NameCase& c : NameCases()) {
    const std::string name = AccountFolderName(c.qq);
    EXPECT_EQ(name, c.folder) << c.qq;
    EXPECT_EQ(name.find('/'), std::string::npos) << c.qq;
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
    EXPECT_FALSE(name.empty());
  }
}

TEST(AccountPaths, FolderNamesAreDistinctAndReversible) {
  std::set<std::string> seen;
  for (const NameCase& c : NameCases()) {
    const std::string name = AccountFolderName(c.qq);
    // insert reports false in second when an earlier row already gave this name.
    EXPECT_TRUE(seen.insert(name).second) << "two texts share " << name;
    EXPECT_EQ(DecodeAccountFolderName(name), c.qq) << name;
  }
  // None of these is a name the encoder gives: lower-case digits, a cut escape, digits that are
  // not hexadecimal, a bare leading dot, and a lone '%' after other text.
  for (const char* never : {"%2e", "%2", "%zz", ".x", "a%2Fb%"}) {
    EXPECT_EQ(DecodeAccountFolderName(never), std::nullopt) << never;
  }
}

TEST(AccountPaths, FilesLiveInTheAccountFolder) {
  const std::filesystem::path data = "/srv/data";
  EXPECT_EQ(AccountFolder(data, " 123 "), "/srv/data/ 123 ");
  EXPECT_EQ(AvatarFile(data, " 123 "), "/srv/data/ 123 / 123 .gif");
  EXPECT_EQ(SettingsFilePath(data, "123"), "/srv/data/123/config.ini");
  // The escaped name is used twice, for the folder and for the file in it.
  EXPECT_EQ(AvatarFile(data, "../x"), "/srv/data/%2E%2E%2Fx/%2E%2E%2Fx.gif");
  EXPECT_EQ(AvatarFile(data, ""), "/srv/data/%/%.gif");
  EXPECT_EQ(AccountSettings(data, "123").Path(), "/srv/data/123/config.ini");
  EXPECT_EQ(AccountSettings(data, " 123 ").Section(), " 123 ");
}

TEST(AccountPaths, EnsureFolderStaysInsideTheDataDirectory) {
  ScratchDir dir;
  const std::filesystem::path data = dir.Path() / "data";
  for (const std::string qq : {"12345", " 12345 ", "../escape", "..", ".", "", "a/b"}) {
    // The data directory does not exist yet, so the first call has to make it as well.
    EXPECT_TRUE(EnsureAccountFolder(data, qq)) << qq;
    EXPECT_TRUE(std::filesystem::is_directory(AccountFolder(data, qq))) << qq;
  }
  // A folder made by "../escape" would show up here, beside "data".
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"data"});
  // Seven texts give seven folders, listed in byte order: blank, '%', digits, letters.
  EXPECT_EQ(dir.Entries(data),
            (std::vector<std::string>{" 12345 ", "%", "%2E", "%2E%2E", "%2E%2E%2Fescape", "12345", "a%2Fb"}));
}

TEST(AccountPaths, AccountFoldersAreMadeForTheirOwnerOnly) {
  ScratchDir dir;
  // A portable copy keeps its data in the program's folder, which everyone may read.
  std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
  // With this mask an ordinary mkdir would give 0755, so a mode of 0700 must come from
  // EnsureAccountFolder. The mask belongs to the whole process.
  const mode_t savedMask = ::umask(022);
  const bool made = EnsureAccountFolder(dir.Path(), "10001");
  const bool nested = EnsureAccountFolder(dir.Path() / "data" / "dir", "10002");
  ::umask(savedMask);
  // Asserted only after the mask is restored, since a failed ASSERT leaves the test at once.
  ASSERT_TRUE(made && nested);
  struct stat info {};
  for (const std::filesystem::path& folder :
       {AccountFolder(dir.Path(), "10001"), dir.Path() / "data", AccountFolder(dir.Path() / "data" / "dir", "10002")}) {
    ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
    // 07777 drops the file type bits but keeps the set-id and sticky bits in the comparison.
    EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
  }

  // A folder that exists keeps the mode its owner gave it.
  std::filesystem::permissions(AccountFolder(dir.Path(), "10001"), std::filesystem::perms(0750));
  EXPECT_TRUE(EnsureAccountFolder(dir.Path(), "10001"));
  ASSERT_EQ(::stat(AccountFolder(dir.Path(), "10001").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0750u);
}

TEST(AccountPaths, NameTooLongForTheFileSystemIsReportedNotShortened) {
  ScratchDir dir;
  // 300 bytes are more than the 255 that common Linux file systems allow for one name.
  EXPECT_FALSE(EnsureAccountFolder(dir.Path(), std::string(300, '1')));
  // No entry at all shows that no shortened folder was left behind.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tallowby::app
