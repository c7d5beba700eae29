// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ini_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "settings/scratch_dir.h"

namespace tallowby::settings {
namespace {

using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

// 自动 in GBK.
const std::string kGbkWord = "\xD7\xD4\xB6\xAF";

// Each line is there for one parsing rule, and the order matters: orphan must come before the
// first header, [general] must repeat [General], and the last line must lack a line end. A key
// line added to [General] also changes the exact list in SectionListsKeyLinesInOrder. The string
// is built from kGbkWord at start-up, so it has to stay below that constant.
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

// An empty `expected` covers a missing section, a missing key and a key without a value alike,
// because Value answers all of them with an empty string.
struct ReadCase {
  std::string section;
  std::string key;
  std::string expected;
};

TEST(IniDocument, ReadsAsWindowsProfilesDo) {
  const IniDocument doc = ParseIni(kFixture);
  // Blanks around Name's value are trimmed, while the quotes around Quoted keep its blanks. Lone
  // is a single quote character, which makes no pair and so stays in the value. In the section
  // named "\x81]" the byte 0x81 opens a double-byte character and takes the first bracket as its
  // second byte, so only the next bracket closes the header.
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
  // Section lists lines where Value resolves names, so the second name and the nameless line both
  // appear. NoEquals is left out for want of an "=", and Extra because it stands under the later
  // [general].
  const std::vector<IniEntry> expected = {
      {"Name", "Alpha"}, {"name", "second"}, {"Quoted", "  spaced  "}, {"Single", "x"},
      {"Lone", "\""},    {"", "nameless"},   {"Gbk", kGbkWord},
  };
  EXPECT_EQ(doc.Section("general"), expected);
  // An empty list alone does not prove that a section is missing, so HasSection is checked beside
  // it.
  EXPECT_TRUE(doc.Section("Missing").empty());
  EXPECT_TRUE(doc.HasSection("LAST"));
  EXPECT_FALSE(doc.HasSection("Missing"));
}

// The same profile with each of the three line ends: Windows gives the same answers for all.
std::string WithLineEnd(std::string_view text, std::string_view lineEnd) {
  std::string out;
  for (char c : text) {
    // Only the LF is replaced, so the text passed in must use bare LF. A CR LF in it would turn
    // into CR CR LF when lineEnd is CR LF.
    if (c == '\n') {
      out += lineEnd;
    } else {
      out += c;
    }
  }
  return out;
}

// Kept in bare LF for WithLineEnd. The blank line before [Other] and the second [10001] show where
// a new key lands: before the blank line, and in the first section of the name.
const std::string kLineEndFixture =
    "; settings\n"
    "[10001]\n"
    "  Name = Alpha \n"
    "NoEquals\n"
    "Order=85|86|\n"
    "\n"
    "[Other]\n"
    "Order=1|\n"
    "[10001]\n"
    "Late=in a later section of the same name\n";

// The first member labels a failure message, since the line end itself would not be visible there.
const std::vector<std::pair<const char*, std::string>> kLineEnds = {{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR", "\r"}};

TEST(IniDocument, ReadsTheSameWithEveryLineEnd) {
  // Late is expected empty although the file holds it, because lookups stop at the first [10001].
  // Order is asked in two sections to show that a value does not leak from one to the other.
  const std::vector<ReadCase> cases = {
      {"10001", "name", "Alpha"}, {"10001", "Order", "85|86|"}, {"Other", "Order", "1|"},
      {"10001", "NoEquals", ""},  {"10001", "Late", ""},        {"Missing", "Order", ""},
  };
  for (const auto& [what, lineEnd] : kLineEnds) {
    const IniDocument doc = ParseIni(WithLineEnd(kLineEndFixture, lineEnd));
    for (const ReadCase& c : cases) {
      EXPECT_EQ(doc.Value(c.section, c.key), c.expected) << what << " [" << c.section << "] " << c.key;
    }
    // A line without "=" is no key of the section's list.
    const std::vector<IniEntry> keys = {{"Name", "Alpha"}, {"Order", "85|86|"}};
    EXPECT_EQ(doc.Section("10001"), keys) << what;
    EXPECT_TRUE(doc.HasSection("other")) << what;
  }
}

TEST(IniDocument, WritesIntoTheExistingSectionWithEveryLineEnd) {
  for (const auto& [what, lineEnd] : kLineEnds) {
    const std::string before = WithLineEnd(kLineEndFixture, lineEnd);
    // An existing key: its line is rewritten in place and keeps its line end.
    IniDocument doc = ParseIni(before);
    ASSERT_TRUE(doc.SetValue("10001", "order", "7|")) << what;
    std::string expected = before;
    // The key was passed as "order" but the line keeps the file's own spelling, "Order". The 12 is
    // the length of "Order=85|86|", so the line end after it is outside the replaced range and
    // must survive.
    expected.replace(expected.find("Order=85|86|"), 12, "Order=7|");
    EXPECT_EQ(doc.Bytes(), expected) << what;

    // A new key joins the first section of the name, after its last non-blank line; no second
    // section header is written.
    doc = ParseIni(before);
    ASSERT_TRUE(doc.SetValue("10001", "New", "1")) << what;
    expected = before;
    const std::string anchor = "Order=85|86|" + lineEnd;
    // The added line ends in CR LF whichever line end the file uses, so an LF or CR file becomes
    // mixed. As the anchor includes its own line end, New=1 goes directly before the blank line
    // and not after it.
    expected.insert(expected.find(anchor) + anchor.size(), "New=1\r\n");
    EXPECT_EQ(doc.Bytes(), expected) << what;
    // The same document is asked after the edit, so SetValue has to keep its lookups in step with
    // its bytes.
    EXPECT_EQ(doc.Value("10001", "New"), "1") << what;
    EXPECT_EQ(doc.Value("10001", "Order"), "85|86|") << what;

    // A new section goes at the end.
    doc = ParseIni(before);
    ASSERT_TRUE(doc.SetValue("20002", "k", "v")) << what;
    EXPECT_EQ(doc.Bytes(), before + "[20002]\r\nk=v\r\n") << what;
  }
}

TEST(IniDocument, MixedLineEndsSplitAtEachBreak) {
  // A lone CR ends the header, and CR LF counts as one break. After z=3 comes a lone CR and then a
  // CR LF, which makes an empty line between z and w that must not show up as an entry.
  const IniDocument doc = ParseIni("[a]\rx=1\r\ny=2\nz=3\r\r\nw=4");
  const std::vector<IniEntry> keys = {{"x", "1"}, {"y", "2"}, {"z", "3"}, {"w", "4"}};
  EXPECT_EQ(doc.Section("a"), keys);
}

// Both `before` and `after` are whole documents, so a case also pins the bytes around the edited
// line.
struct EditCase {
  const char* what;
  std::string before;
  std::string section;
  std::string key;
  std::string value;
  std::string after;
};

TEST(IniDocument, WritesOneLineAndKeepsTheRest) {
  // In the first case "; x" belongs to the old value and goes with it, as do the blanks around the
  // "=". A last line without a line end gets a CR LF before the new line, but a lone CR already
  // ends its line, so nothing is added after it. A new key goes before the blank lines that close
  // a section.
  const std::vector<EditCase> cases = {
      {"replace in place", "[a]\r\nk = old ; x\r\nz=1\r\n", "A", "K", "new", "[a]\r\nk=new\r\nz=1\r\n"},
      {"replace keeps an LF line end", "[a]\nk=old\nz=1\n", "a", "k", "new", "[a]\nk=new\nz=1\n"},
      {"first match replaced", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "9", "[a]\r\nk=9\r\nk=2\r\n"},
      {"first section of a name only", "[a]\r\nx=1\r\n[A]\r\nk=old\r\n", "a", "k", "new",
       "[a]\r\nx=1\r\nk=new\r\n[A]\r\nk=old\r\n"},
      {"append after the section's last line", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n", "a", "k", "v",
       "[a]\r\nx=1\r\nk=v\r\n\r\n[b]\r\ny=2\r\n"},
      {"append to a last line without line end", "[a]\r\nx=1", "a", "k", "v", "[a]\r\nx=1\r\nk=v\r\n"},
      {"append after a last line ending in a lone CR", "[a]\r\nx=1\r", "a", "k", "v", "[a]\r\nx=1\rk=v\r\n"},
      {"append after a header ending in a lone CR", "[a]\r", "a", "k", "v", "[a]\rk=v\r\n"},
      {"new section at the end", "[a]\r\nx=1\r\n", "b", "k", "v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
      {"new section after a lone CR", "[a]\r\nx=1\r", "b", "k", "v", "[a]\r\nx=1\r[b]\r\nk=v\r\n"},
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
    // Reading back with the names as passed also covers the padded case: " 12345 " and " k " are
    // written without blanks and must still be found.
    EXPECT_EQ(doc.Value(c.section, c.key), c.value) << c.what;
  }
}

TEST(IniDocument, RefusesWritesThatWouldNotReadBack) {
  // Each input would read back as something else. A line break in the value could start a section
  // of its own, and the lead byte 0x81 at the end of a section name would swallow the closing
  // bracket. The NUL case splits its literal so that the 2 does not join the octal escape, and
  // passes length 3 so that the string does not stop at the NUL.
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
    // The existing k=old must stay byte for byte, which shows that the names and value are judged
    // before anything is changed.
    EXPECT_EQ(doc.Bytes(), "[a]\r\nk=old\r\n") << c.what;
  }
}

TEST(IniFile, MissingFileReadsEmpty) {
  ScratchDir dir;
  // Constructing an IniFile does not create the file, and reading a missing one gives the same
  // empty answers as a missing key.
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
  // "A" and "K" match the existing names without regard to case, so this write changes k from 1 to
  // 3 and keeps the file's spelling. The file ends with k=3 before z=2, in the order the keys were
  // first written.
  ASSERT_TRUE(file.WriteValue("A", "K", "3"));
  EXPECT_EQ(ReadBytes(file.Path()), "[a]\r\nk=3\r\nz=2\r\n");
  EXPECT_EQ(file.ReadValue("a", "k"), "3");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"config.ini"});
}

TEST(IniFile, WriteKeepsForeignBytesAndPermissions) {
  ScratchDir dir;
  const IniFile file(dir.Path() / "config.ini");
  // Mixes LF and CR LF, several blank lines and bytes that are not valid GBK. Any normalising or
  // recoding of the text on its way through the write would change them.
  const std::string hand_edited = "; kept\n[a]\r\n  k = 1   \r\n\r\n\r\n[other]\nx=\xFF\xFE\n";
  WriteBytes(file.Path(), hand_edited);
  ::chmod(file.Path().c_str(), 0640);
  ASSERT_TRUE(file.WriteValue("a", "k", "2"));
  EXPECT_EQ(ReadBytes(file.Path()), "; kept\n[a]\r\nk=2\r\n\r\n\r\n[other]\nx=\xFF\xFE\n");
  struct stat info {};
  ASSERT_EQ(::stat(file.Path().c_str(), &info), 0);
  // The write puts a new file in place of the old one, so the mode has to be carried over on
  // purpose. The mask 07777 removes the file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(IniFile, WriteIntoMissingDirectoryFails) {
  ScratchDir dir;
  const IniFile file(dir.Path() / "absent" / "config.ini");
  EXPECT_FALSE(file.WriteValue("a", "k", "1"));
  // The empty listing shows that the write neither created the parent directory nor left a
  // temporary file elsewhere in the scratch directory.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

TEST(IniFile, RefusedValueLeavesTheFileUntouched) {
  ScratchDir dir;
  const IniFile file(dir.Path() / "config.ini");
  ASSERT_TRUE(file.WriteValue("a", "k", "1"));
  // The pair for z is valid and comes first, yet it must not reach the file either: one refused
  // value refuses the whole call.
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
  // By default SIGXFSZ ends the process. When it is ignored, a write beyond the limit returns an
  // error instead, which is the failure this test needs.
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, because an unprivileged process could not raise a lowered hard
  // limit again. The new content would take 209 bytes: 7 for "[a]\r\nk=", 200 for the value and 2
  // for the line end. That is well beyond 64.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is stored and checked only after the limit and the signal handler are restored, so
  // the test framework's own output is not subject to the limit.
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
  // With mode 0555 no entry can be created or renamed in the directory. The file config.ini itself
  // is still writable, so a write that changed it in place would succeed here.
  EXPECT_FALSE(file.WriteValue("a", "k", "new"));
  ::chmod(dir.Path().c_str(), 0755);
  EXPECT_EQ(ReadBytes(file.Path()), "[a]\r\nk=old\r\n");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"config.ini"});
}

// Sets the file's modification time to `secondsAgo` before now (0: now), keeping its content.
timespec SetModified(const std::filesystem::path& file, long secondsAgo) {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The nanoseconds are set to zero, so the returned stamp is a whole second that SetModifiedTo
  // can put back exactly.
  const timespec when{now.tv_sec - secondsAgo, 0};
  // utimensat takes the access time first and the modification time second; both get the same
  // value.
  const timespec times[2] = {when, when};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
  return when;
}

// Puts back a stamp that SetModified returned, so that a rewrite leaves the modification time as
// it was.
void SetModifiedTo(const std::filesystem::path& file, timespec when) {
  const timespec times[2] = {when, when};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// Rewrites the file in place (same inode), as an editor that does not rename would.
void RewriteInPlace(const std::filesystem::path& file, const std::string& bytes) { WriteBytes(file, bytes); }

TEST(IniFile, ParsesOnceAndRereadsOnlyWhenTheFileChanged) {
  ScratchDir dir;
  const IniFile file(dir.Path() / "config.ini");
  WriteBytes(file.Path(), "[a]\r\nk=1\r\n");
  // An hour is old enough for the parse to be kept. With a fresh time the next read would go to
  // the disk again, as RereadsAFileChangedWithinTheSameTimeTick shows.
  const timespec old = SetModified(file.Path(), 3600);
  ASSERT_EQ(file.ReadValue("a", "k"), "1");

  // Same inode, size and time: the parse stands, the bytes are not read again.
  RewriteInPlace(file.Path(), "[a]\r\nk=2\r\n");
  // Both texts are 10 bytes long and the rewrite keeps the inode, so with the time put back none
  // of the three gives the change away.
  SetModifiedTo(file.Path(), old);
  EXPECT_EQ(file.ReadValue("a", "k"), "1");
  EXPECT_EQ(IniFile(file.Path()).ReadValue("a", "k"), "2");  // a fresh reader sees the disk

  // Another modification time, another size, another inode: each is read again.
  SetModified(file.Path(), 1800);
  EXPECT_EQ(file.ReadValue("a", "k"), "2");
  RewriteInPlace(file.Path(), "[a]\r\nk=333\r\n");
  SetModifiedTo(file.Path(), old);
  EXPECT_EQ(file.ReadValue("a", "k"), "333");
  // A separately constructed IniFile does not share the parse that `file` holds, so `file` can
  // learn of this write only by noticing the change on disk.
  ASSERT_TRUE(IniFile(file.Path()).WriteValue("a", "k", "4"));
  EXPECT_EQ(file.ReadValue("a", "k"), "4");
  std::filesystem::remove(file.Path());
  // Once the file is gone the kept parse must not answer any more.
  EXPECT_EQ(file.ReadValue("a", "k"), "");
}

// File times tick coarsely: a file changed within the tick it was read in keeps its time, so a
// fresh version is not trusted until its time is well in the past.
TEST(IniFile, RereadsAFileChangedWithinTheSameTimeTick) {
  ScratchDir dir;
  const IniFile file(dir.Path() / "config.ini");
  WriteBytes(file.Path(), "[a]\r\nk=1\r\n");
  const timespec now = SetModified(file.Path(), 0);
  ASSERT_EQ(file.ReadValue("a", "k"), "1");
  RewriteInPlace(file.Path(), "[a]\r\nk=2\r\n");
  // Inode, size and time again match those of the first read. Only the age of the stamp differs
  // from the test above, and it alone must cause the second read.
  SetModifiedTo(file.Path(), now);
  EXPECT_EQ(file.ReadValue("a", "k"), "2");
}

TEST(IniFile, OwnWritesBecomeTheParseAndCopiesShareIt) {
  ScratchDir dir;
  const IniFile file(dir.Path() / "config.ini");
  // Copied before the first write, so the values it reads later cannot have come along with the
  // copy.
  const IniFile copy = file;
  ASSERT_TRUE(file.WriteValues("a", {{"k", "1"}, {"z", "2"}}));
  EXPECT_EQ(copy.ReadValue("a", "k"), "1");
  ASSERT_TRUE(copy.WriteValue("a", "z", "3"));
  EXPECT_EQ(file.ReadSection("a"), (std::vector<IniEntry>{{"k", "1"}, {"z", "3"}}));
  EXPECT_EQ(ReadBytes(file.Path()), "[a]\r\nk=1\r\nz=3\r\n");
}

TEST(IniFile, RefusesAFileOverTheSizeLimit) {
  ScratchDir dir;
  const IniFile file(dir.Path() / "config.ini");
  std::vector<std::uintmax_t> told;
  file.OnTooLarge([&](const std::filesystem::path& path, std::uintmax_t size) {
    EXPECT_EQ(path, file.Path());
    told.push_back(size);
  });
  const std::string head = "[a]\r\nk=1\r\n;";
  // The head is 11 bytes long and ends in ";", so the padding is one long comment line and the
  // file is exactly kMaxBytes long. This size must still be read, as the limit itself is allowed.
  const std::string atLimit = head + std::string(IniFile::kMaxBytes - head.size(), 'x');
  WriteBytes(file.Path(), atLimit);
  EXPECT_EQ(file.ReadValue("a", "k"), "1");
  EXPECT_TRUE(told.empty());

  WriteBytes(file.Path(), atLimit + "x");
  EXPECT_EQ(file.ReadValue("a", "k"), "");
  EXPECT_TRUE(file.ReadSection("a").empty());
  EXPECT_EQ(file.ReadValue("a", "k"), "");
  EXPECT_EQ(told, std::vector<std::uintmax_t>{IniFile::kMaxBytes + 1});  // once per version of the file
  // An oversized file reads as empty, so a write based on that reading would replace all of it
  // with a single key. It has to be refused instead.
  EXPECT_FALSE(file.WriteValue("a", "k", "2"));
  EXPECT_EQ(ReadBytes(file.Path()), atLimit + "x");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"config.ini"});

  // Made small again, it is read again.
  WriteBytes(file.Path(), "[a]\r\nk=3\r\n");
  EXPECT_EQ(file.ReadValue("a", "k"), "3");
  EXPECT_TRUE(file.WriteValue("a", "k", "4"));
  // Neither the refused write nor the small file afterwards adds a report to the first one.
  EXPECT_EQ(told.size(), 1u);
}

TEST(IniFile, WhatIsNoReadableFileReadsEmptyAndRefusesWrites) {
  ScratchDir dir;
  const IniFile file(dir.Path() / "config.ini");
  // A directory under the file's name exists but cannot be read as a file. Reads treat it like a
  // missing file, while a write must fail and leave the directory in place.
  std::filesystem::create_directory(file.Path());
  EXPECT_EQ(file.ReadValue("a", "k"), "");
  EXPECT_FALSE(file.WriteValue("a", "k", "1"));
  EXPECT_TRUE(std::filesystem::is_directory(file.Path()));
}

TEST(IniFile, UnreadableFileIsNotReplacedByAWrite) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
  ScratchDir dir;
  const IniFile file(dir.Path() / "config.ini");
  WriteBytes(file.Path(), "[a]\r\nkept=1\r\n");
  ::chmod(file.Path().c_str(), 0200);
  // Mode 0200 lets the owner write but not read. If the failed read were taken for an empty file,
  // this write would replace kept=1 with k=1.
  EXPECT_FALSE(file.WriteValue("a", "k", "1"));
  ::chmod(file.Path().c_str(), 0600);
  EXPECT_EQ(ReadBytes(file.Path()), "[a]\r\nkept=1\r\n");
}

}  // namespace
}  // namespace tallowby::settings
