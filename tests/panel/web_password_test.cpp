// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/web_password.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace tallowby::panel {
namespace {

namespace fs = std::filesystem;

// Hashes made for the tests are cheap; the default count is tried once below.
constexpr int kCheap = 1000;

// Tests the web panel's password from hash to ini file to command. The hash tests check the stored
// form and that malformed values are refused; the file test checks that writing a hash leaves the
// other lines alone; the command tests drive SetWebPassword through a pipe and through a
// pseudo-terminal. Tests that write files work in a fresh TempDir, and files are read back as raw
// bytes, so line endings count.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X's in place, so it needs a writable string that outlives the call.
    std::string pattern = (fs::temp_directory_path() / "panel-password-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(WebPasswordHash, MatchesItsPasswordOnly) {
  const std::string hash = HashWebPassword("correct horse", kCheap);
  ASSERT_EQ(hash.rfind("pbkdf2-sha256$1000$", 0), 0u) << hash;
  // A prefix of 19 characters, 32 of salt, a '$' and 64 of hash: 116 in all.
  EXPECT_EQ(hash.size(), std::string("pbkdf2-sha256$1000$").size() + 32 + 1 + 64);
  EXPECT_TRUE(IsWebPasswordHash(hash));
  EXPECT_TRUE(CheckWebPassword("correct horse", hash));
  EXPECT_FALSE(CheckWebPassword("correct horsE", hash));
  EXPECT_FALSE(CheckWebPassword("", hash));
  EXPECT_NE(HashWebPassword("correct horse", kCheap), hash) << "each hash has its own salt";

  const std::string slow = HashWebPassword("密码");
  EXPECT_EQ(slow.rfind("pbkdf2-sha256$600000$", 0), 0u) << slow;
  EXPECT_TRUE(CheckWebPassword("密码", slow));
}

TEST(WebPasswordHash, MalformedStoredValueNeverMatches) {
  const std::string good = HashWebPassword("pw", kCheap);
  // The first '$' stands at index 13, so a search from 15 finds the second, at 18; the salt is the
  // 32 characters from 19.
  const std::string salt = good.substr(good.find('$', 15) + 1, 32);
  const std::string hash = good.substr(good.rfind('$') + 1);
  // After the first two, each case spoils one part of a value that does match. A lenient parser
  // could still accept some of them: 01000 read as a number is 1000, and the salt and hash beside
  // it are genuine.
  const std::string cases[] = {
      "",
      "pw",  // the password in the clear
      "pbkdf2-sha1$1000$" + salt + "$" + hash,
      "pbkdf2-sha256$1000$" + salt,
      "pbkdf2-sha256$1000$" + salt + "$" + hash + "$",
      "pbkdf2-sha256$0$" + salt + "$" + hash,
      "pbkdf2-sha256$01000$" + salt + "$" + hash,
      "pbkdf2-sha256$-1000$" + salt + "$" + hash,
      "pbkdf2-sha256$99999999$" + salt + "$" + hash,  // more work than a login may take
      "pbkdf2-sha256$1000$$" + hash,
      "pbkdf2-sha256$1000$" + salt + "$" + hash.substr(0, 62),
      "pbkdf2-sha256$1000$" + salt + "$" + hash.substr(0, 63),
      "pbkdf2-sha256$1000$" + salt + "$" + hash + "00",
      "pbkdf2-sha256$1000$" + salt + "$" + hash.substr(0, 63) + "g",
      "pbkdf2-sha256$1000$" + salt.substr(0, 31) + "x$" + hash,
  };
  ASSERT_TRUE(CheckWebPassword("pw", good));
  for (const std::string& stored : cases) {
    EXPECT_FALSE(IsWebPasswordHash(stored)) << stored;
    EXPECT_FALSE(CheckWebPassword("pw", stored)) << stored;
  }
  std::string changed = good;
  // Changing the last hex digit keeps the form valid, so this value passes the form check and
  // fails only at the comparison.
  changed.back() = changed.back() == '0' ? '1' : '0';
  EXPECT_TRUE(IsWebPasswordHash(changed));
  EXPECT_FALSE(CheckWebPassword("pw", changed));
}

TEST(WebSettingsFile, PasswordWriteKeepsTheRestOfTheFile) {
  const TempDir dir;
  const fs::path ini = dir.path() / "tallowby.ini";
  const std::string before =
      "; the player's own notes\n[hosts]\nserver=127.0.0.1:8080\n\n[web]\nhosts= panel.example.org, 192.168.1.5:8080 ,\n"
      "\n[account-store]\npassword=abc\n";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read.
  std::ofstream(ini, std::ios::binary) << before;

  // The file does have a password key, but under [account-store], and that one must not be taken
  // for the web password.
  EXPECT_TRUE(ReadWebSettings(ini).passwordHash.empty());
  const std::string hash = HashWebPassword("pw", kCheap);
  ASSERT_TRUE(WriteWebPasswordHash(ini, hash));
  const std::string after = ReadAll(ini);
  // The new line goes after hosts, before the blank line that ends the section, and has CRLF
  // although the rest of the file uses LF.
  EXPECT_EQ(after, "; the player's own notes\n[hosts]\nserver=127.0.0.1:8080\n\n[web]\nhosts= panel.example.org, "
                   "192.168.1.5:8080 ,\npassword=" + hash + "\r\n\n[account-store]\npassword=abc\n");
  const WebSettings web = ReadWebSettings(ini);
  EXPECT_EQ(web.passwordHash, hash);
  EXPECT_EQ(web.hosts, (std::vector<std::string>{"panel.example.org", "192.168.1.5:8080"}));

  const fs::path fresh = dir.path() / "new.ini";
  ASSERT_TRUE(WriteWebPasswordHash(fresh, hash));
  EXPECT_EQ(ReadWebSettings(fresh).passwordHash, hash);
}

// SetWebPassword fed through a pipe, as a script would.
struct PipedRun {
  int status = -1;
  std::string output;
};

PipedRun SetFromPipe(const std::string& input, const fs::path& ini) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // Nothing reads the pipe yet, so the input must fit in its buffer or this write would block; the
  // longest input used here is 4002 bytes.
  EXPECT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  // With the write end closed the reader meets end of file, which the inputs of one line or none
  // depend on.
  close(fds[1]);
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  PipedRun run;
  run.status = SetWebPassword(fds[0], out, ini);
  // Closing the stream settles buffer and size, so it comes before the copy; the buffer is then
  // the caller's to free.
  std::fclose(out);
  run.output.assign(buffer, size);
  std::free(buffer);
  close(fds[0]);
  return run;
}

TEST(SetWebPassword, TakesTwoEqualLinesFromAPipe) {
  const TempDir dir;
  const fs::path ini = dir.path() / "tallowby.ini";
  std::ofstream(ini, std::ios::binary) << "[web]\nhosts=panel.example.org\n";

  const PipedRun run = SetFromPipe("s3cret pass\r\ns3cret pass\r\n", ini);
  EXPECT_EQ(run.status, 0) << run.output;
  const WebSettings web = ReadWebSettings(ini);
  EXPECT_TRUE(CheckWebPassword("s3cret pass", web.passwordHash)) << web.passwordHash;
  EXPECT_EQ(ReadAll(ini).find("s3cret"), std::string::npos) << "never in the clear";
  EXPECT_EQ(web.hosts, std::vector<std::string>{"panel.example.org"});
}

TEST(SetWebPassword, RefusesWhatCannotBeThePassword) {
  // The empty and the overlong case give two equal lines, so a mismatch can't be the reason they
  // are refused.
  const struct {
    std::string input;
    std::string says;
  } cases[] = {
      {"one\ntwo\n", "differ"},
      {"\n\n", "empty"},
      {"only once\n", "only once"},
      {"", "No password"},
      {std::string(2000, 'x') + "\n" + std::string(2000, 'x') + "\n", "longer"},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    const fs::path ini = dir.path() / "tallowby.ini";
    const std::string before = "[web]\npassword=" + HashWebPassword("old", kCheap) + "\n";
    std::ofstream(ini, std::ios::binary) << before;
    const PipedRun run = SetFromPipe(c.input, ini);
    EXPECT_EQ(run.status, 1) << c.says;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_EQ(ReadAll(ini), before) << c.says << ": the old password stays";
  }
}

// Reads the terminal's side until `text` appears (or 10 s pass); all that was read.
std::string ReadUntil(int master, const std::string& text, std::string& seen) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    char buffer[256];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
    if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return seen;
}

TEST(SetWebPassword, AsksTwiceOnATerminalWithoutEchoingThePassword) {
  const TempDir dir;
  const fs::path ini = dir.path() / "tallowby.ini";
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // The stream gets its own descriptor, so fclose(out) leaves slave open for the separate close
  // below.
  std::FILE* out = fdopen(dup(slave), "w");
  int status = -1;
  // SetWebPassword blocks while it waits for typed lines, so it runs on a thread while the test
  // plays the user at the master end.
  std::thread run([&] { status = SetWebPassword(slave, out, ini); });
  std::string seen;
  ReadUntil(master, "password: ", seen);
  ASSERT_EQ(write(master, "hunter22\n", 9), 9);
  ReadUntil(master, "again: ", seen);
  ASSERT_EQ(write(master, "hunter22\n", 9), 9);
  // The thread writes status without a lock; reading it is sound only after the join.
  run.join();
  ReadUntil(master, "saved", seen);
  std::fclose(out);
  close(slave);
  close(master);
  EXPECT_EQ(status, 0) << seen;
  EXPECT_EQ(seen.find("hunter22"), std::string::npos) << seen;
  EXPECT_TRUE(CheckWebPassword("hunter22", ReadWebSettings(ini).passwordHash));
}

}  // namespace
}  // namespace tallowby::panel
