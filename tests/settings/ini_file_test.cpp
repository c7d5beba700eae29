#include "settings/ini_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "settings/scratch_dir.h"

namespace tallowby::settings {
namespace {

using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

// 自动 in GBK.
const std::string kGbkWord = "\xD7\xD4\xB6\xAF";

const std::string kFixture =
    "; comment\r\n"
    "orphan=before any section\r\n"
    "[General]\r\n"
    "  Name = Alpha \r\n"
    "name=second\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Lone=\"\r\n"
    "NoEquals\r\n"
    "=nameless\r\n"
    "Gbk=" + kGbkWord + "\r\n"
    "\r\n"
    "[ Spaced ]\n"
    "k=lf only\n"
    "[general]\r\n"
    "Extra=in a later section of the same name\r\n"
    "[\x81]]\r\n"
    "k=trail byte is a bracket\r\n"
    "[s]\r\n"
    "\x81\x61=lower trail\r\n"
    "[Last]\r\n"
    "k=no line end";

struct ReadCase {
  std::string section;
  std::string key;
  std::string expected;
};

TEST(IniDocument, ReadsAsWindowsProfilesDo) {
  const IniDocument doc = ParseIni(kFixture);
  const std::vector<ReadCase> cases = {
      {"General", "Name", "Alpha"},
      {"GENERAL", "NAME", "Alpha"},  // case-insensitive, first key wins
      {"  general ", " name\t", "Alpha"},
      {"General", "Quoted", "  spaced  "},
      {"General", "Single", "x"},
      {"General", "Lone", "\""},
      {"General", "NoEquals", ""},
      {"General", " ", ""},  // an empty key names nothing
      {"General", "Gbk", kGbkWord},
      {"General", "Extra", ""},  // only the first section of a name is consulted
      {"Spaced", "k", "lf only"},
      {"\x81]", "k", "trail byte is a bracket"},
      {"s", "\x81\x41", ""},  // a different double-byte character, not a case variant
      {"s", "\x81\x61", "lower trail"},
      {"Last", "k", "no line end"},
      {"General", "orphan", ""},
      {"", "orphan", ""},
      {"Missing", "k", ""},
      {"General", "Missing", ""},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(doc.Value(c.section, c.key), c.expected) << "[" << c.section << "] " << c.key;
  }
}

TEST(IniDocument, SectionListsKeyLinesInOrder) {
  const IniDocument doc = ParseIni(kFixture);
  const std::vector<IniEntry> expected = {
      {"Name", "Alpha"}, {"name", "second"}, {"Quoted", "  spaced  "}, {"Single", "x"},
      {"Lone", "\""},    {"NoEquals", ""},   {"", "nameless"}, {"Gbk", kGbkWord},
  };
  EXPECT_EQ(doc.Section("general"), expected);
  EXPECT_TRUE(doc.Section("Missing").empty());
  EXPECT_TRUE(doc.HasSection("LAST"));
  EXPECT_FALSE(doc.HasSection("Missing"));
}

struct EditCase {
  const char* what;
  std::string before;
  std::string section;
  std::string key;
  std::string value;
  std::string after;
};

TEST(IniDocument, WritesOneLineAndKeepsTheRest) {
  const std::vector<EditCase> cases = {
      {"replace in place", "[a]\r\nk = old ; x\r\nz=1\r\n", "A", "K", "new", "[a]\r\nk=new\r\nz=1\r\n"},
      {"replace keeps an LF line end", "[a]\nk=old\nz=1\n", "a", "k", "new", "[a]\nk=new\nz=1\n"},
      {"first match replaced", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "9", "[a]\r\nk=9\r\nk=2\r\n"},
      {"first section of a name only", "[a]\r\nx=1\r\n[A]\r\nk=old\r\n", "a", "k", "new",
       "[a]\r\nx=1\r\nk=new\r\n[A]\r\nk=old\r\n"},
      {"append after the section's last line", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n", "a", "k", "v",
       "[a]\r\nx=1\r\nk=v\r\n\r\n[b]\r\ny=2\r\n"},
      {"append to a last line without line end", "[a]\r\nx=1", "a", "k", "v", "[a]\r\nx=1\r\nk=v\r\n"},
      {"append after a last line ending in a lone CR", "[a]\r\nx=1\r", "a", "k", "v", "[a]\r\nx=1\r\r\nk=v\r\n"},
      {"append after a header ending in a lone CR", "[a]\r", "a", "k", "v", "[a]\r\r\nk=v\r\n"},
      {"new section at the end", "[a]\r\nx=1\r\n", "b", "k", "v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
      {"new section after a lone CR", "[a]\r\nx=1\r", "b", "k", "v", "[a]\r\nx=1\r\r\n[b]\r\nk=v\r\n"},
      {"new section after a line without line end", "[a]\r\nx=1", "b", "k", "v",
       "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
      {"new file", "", "b", "k", "v", "[b]\r\nk=v\r\n"},
      {"names written without blanks", "", " 12345 ", " k ", "v", "[12345]\r\nk=v\r\n"},
      {"empty value", "[a]\r\nk=1\r\n", "a", "k", "", "[a]\r\nk=\r\n"},
      {"GBK value byte for byte", "[a]\r\n", "a", kGbkWord, kGbkWord + "|1|",
       "[a]\r\n" + kGbkWord + "=" + kGbkWord + "|1|\r\n"},
  };
  for (const EditCase& c : cases) {
    IniDocument doc = ParseIni(c.before);
    EXPECT_TRUE(doc.SetValue(c.section, c.key, c.value)) << c.what;
    EXPECT_EQ(doc.Bytes(), c.after) << c.what;
    EXPECT_EQ(doc.Value(c.section, c.key), c.value) << c.what;
  }
}

TEST(IniDocument, RefusesWritesThatWouldNotReadBack) {
  const std::vector<EditCase> cases = {
      {"line break in value", "", "a", "k", "1\r\n[b]", ""},
      {"NUL in value", "", "a", "k", std::string("1\0" "2", 3), ""},
      {"line break in section", "", "a\nb", "k", "v", ""},
      {"section ending in a broken lead byte", "", "\x81", "k", "v", ""},
      {"empty key", "", "a", "  ", "v", ""},
      {"key with =", "", "a", "k=1", "v", ""},
      {"key read as a section", "", "a", "[k]", "v", ""},
      {"key read as a comment", "", "a", ";k", "v", ""},
  };
  for (const EditCase& c : cases) {
    IniDocument doc = ParseIni("[a]\r\nk=old\r\n");
    EXPECT_FALSE(doc.SetValue(c.section, c.key, c.value)) << c.what;
    EXPECT_EQ(doc.Bytes(), "[a]\r\nk=old\r\n") << c.what;
  }
}

TEST(IniFile, MissingFileReadsEmpty) {
  ScratchDir dir;
  const IniFile file(dir.Path() / "none.ini");
  EXPECT_FALSE(file.Exists());
  EXPECT_EQ(file.ReadValue("a", "k"), "");
  EXPECT_TRUE(file.ReadSection("a").empty());
}

TEST(IniFile, WritesReplaceTheFileAndLeaveNoTemporary) {
  ScratchDir dir;
  const IniFile file(dir.Path() / "config.ini");
  ASSERT_TRUE(file.WriteValue("a", "k", "1"));
  ASSERT_TRUE(file.WriteValue("a", "z", "2"));
  ASSERT_TRUE(file.WriteValue("A", "K", "3"));
  EXPECT_EQ(ReadBytes(file.Path()), "[a]\r\nk=3\r\nz=2\r\n");
  EXPECT_EQ(file.ReadValue("a", "k"), "3");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"config.ini"});
}

TEST(IniFile, WriteKeepsForeignBytesAndPermissions) {
  ScratchDir dir;
  const IniFile file(dir.Path() / "config.ini");
  const std::string hand_edited = "; kept\n[a]\r\n  k = 1   \r\n\r\n\r\n[other]\nx=\xFF\xFE\n";
  WriteBytes(file.Path(), hand_edited);
  ::chmod(file.Path().c_str(), 0640);
  ASSERT_TRUE(file.WriteValue("a", "k", "2"));
  EXPECT_EQ(ReadBytes(file.Path()), "; kept\n[a]\r\nk=2\r\n\r\n\r\n[other]\nx=\xFF\xFE\n");
  struct stat info {};
  ASSERT_EQ(::stat(file.Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(IniFile, WriteIntoMissingDirectoryFails) {
  ScratchDir dir;
  const IniFile file(dir.Path() / "absent" / "config.ini");
  EXPECT_FALSE(file.WriteValue("a", "k", "1"));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

TEST(IniFile, RefusedValueLeavesTheFileUntouched) {
  ScratchDir dir;
  const IniFile file(dir.Path() / "config.ini");
  ASSERT_TRUE(file.WriteValue("a", "k", "1"));
  EXPECT_FALSE(file.WriteValues("a", {{"z", "2"}, {"k", "bad\nvalue"}}));
  EXPECT_EQ(ReadBytes(file.Path()), "[a]\r\nk=1\r\n");
}

// A write cut short by the disk (here: the process's file size limit) must keep the old content.
TEST(IniFile, FailedWriteKeepsOldContent) {
  ScratchDir dir;
  const IniFile file(dir.Path() / "config.ini");
  ASSERT_TRUE(file.WriteValue("a", "k", "old"));

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = file.WriteValue("a", "k", std::string(200, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_FALSE(written);
  EXPECT_EQ(ReadBytes(file.Path()), "[a]\r\nk=old\r\n");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"config.ini"});
}

TEST(IniFile, WriteIntoReadOnlyDirectoryFails) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  ScratchDir dir;
  const IniFile file(dir.Path() / "config.ini");
  ASSERT_TRUE(file.WriteValue("a", "k", "old"));
  ::chmod(dir.Path().c_str(), 0555);
  EXPECT_FALSE(file.WriteValue("a", "k", "new"));
  ::chmod(dir.Path().c_str(), 0755);
  EXPECT_EQ(ReadBytes(file.Path()), "[a]\r\nk=old\r\n");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"config.ini"});
}

}  // namespace
}  // namespace tallowby::settings
