// SPDX-License-Identifier: GPL-3.0-or-later
// A writer killed with SIGKILL at random moments leaves a sound file that holds every batch it
// reported committed; only the batch it was writing when it died may be there in part.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlcipher/sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>

#include "settings/scratch_dir.h"

namespace {

constexpr int kRowsPerBatch = 200;

struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child Start(const std::string& db, int firstBatch) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    const std::string first = std::to_string(firstBatch);
    execl(TALLOWBY_HISTORY_WRITER_CHILD, "history_writer_child", db.c_str(), first.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

// Reads the batch numbers the child prints for `duration`; the highest one seen.
int ReadFinished(int fd, std::chrono::milliseconds duration, int lastSoFar) {
  const auto end = std::chrono::steady_clock::now() + duration;
  std::string pending;
  int last = lastSoFar;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t line; (line = pending.find('\n')) != std::string::npos; pending.erase(0, line + 1)) {
      last = std::max(last, std::stoi(pending.substr(0, line)));
    }
  }
  return last;
}

std::string IntegrityCheck(sqlite3* db) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
  std::string result;
  while (sqlite3_step(statement) == SQLITE_ROW) result += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  sqlite3_finalize(statement);
  return result;
}

// Rows per batch number, events and samples together.
std::map<int, int> RowsPerBatch(sqlite3* db) {
  std::map<int, int> rows;
  for (const char* sql : {"SELECT card, count(*) FROM events GROUP BY card",
                          "SELECT coins, count(*) FROM samples GROUP BY coins"}) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      rows[sqlite3_column_int(statement, 0)] += sqlite3_column_int(statement, 1);
    }
    sqlite3_finalize(statement);
  }
  return rows;
}

TEST(HistoryCrashTest, TwentyKillsLeaveASoundFileWithEveryFinishedBatch) {
  tallowby::testing::ScratchDir dir;
  const std::string db = (dir.Path() / "history.db").string();
  std::mt19937 random(20261215);
  std::map<int, bool> reported;  // batch -> the child said it was committed
  std::set<int> cutShort;        // the batch each child was writing when it was killed
  int killsMidRun = 0;
  for (int round = 0; round < 20; ++round) {
    const int first = round * 100000;
    const Child child = Start(db, first);
    ASSERT_GT(child.pid, 0);
    const int delay = std::uniform_int_distribution<int>(30, 400)(random);
    const int last = ReadFinished(child.out, std::chrono::milliseconds(delay), first - 1);
    kill(child.pid, SIGKILL);
    int status = 0;
    waitpid(child.pid, &status, 0);
    close(child.out);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself in round " << round;
    if (last >= first) ++killsMidRun;
    for (int batch = first; batch <= last; ++batch) reported[batch] = true;
    cutShort.insert(last + 1);

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(IntegrityCheck(raw), "ok") << "round " << round;
    const std::map<int, int> rows = RowsPerBatch(raw);
    sqlite3_close(raw);
    for (const auto& [batch, count] : rows) {
      EXPECT_LE(count, kRowsPerBatch) << "batch " << batch;
      if (count != kRowsPerBatch) {
        EXPECT_TRUE(cutShort.contains(batch)) << "batch " << batch << " is in the file only in part";
      }
    }
    for (const auto& [batch, done] : reported) {
      EXPECT_TRUE(rows.contains(batch)) << "batch " << batch << " was reported committed but is missing";
    }
  }
  // The kills came while batches were being written, not before the first.
  EXPECT_GT(killsMidRun, 10);
}

}  // namespace
