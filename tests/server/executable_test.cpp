// SPDX-License-Identifier: GPL-3.0-or-later
// The tallowby-server program: help, start-up line, serving, clean stop on a signal.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// Runs the server program as a real child process and judges it from outside, by its standard
// output, its HTTP answers and its exit status. Spawn puts a pipe on the child's standard output,
// the tests read from that pipe, and Wait reaps the child.
extern char** environ;

namespace {

struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's standard output
};

Child Spawn(std::vector<std::string> args) {
  args.insert(args.begin(), TALLOWBY_SERVER_PATH);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  Child child;
  if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go, or a read up to end of file would never finish.
  close(pipeFds[1]);
  child.out = pipeFds[0];
  return child;
}

std::string ReadLine(int fd) {
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

// A child killed by a signal gives -1, so 0 after SIGTERM means that the program caught it and
// exited by itself.
int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ServerProgram, HelpListsTheOptionsAndExitsZero) {
  Child child = Spawn({"--help"});
  ASSERT_GT(child.pid, 0);
  std::string text;
  char buffer[4096];
  // Drained before Wait, so that a long text cannot fill the pipe and block the child.
  for (ssize_t n; (n = read(child.out, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  EXPECT_NE(text.find("--test-control"), std::string::npos);
  EXPECT_EQ(Wait(child.pid), 0);
  close(child.out);
}

TEST(ServerProgram, BadOptionExitsWithAnError) {
  Child child = Spawn({"--port", "nope"});
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(Wait(child.pid), 2);
  close(child.out);
}

TEST(ServerProgram, PrintsItsAddressServesAndStopsOnSigterm) {
  Child child = Spawn({"--port", "0", "--version-text", "v9"});
  ASSERT_GT(child.pid, 0);
  const std::string line = ReadLine(child.out);
  ASSERT_EQ(line.rfind("listening on http://127.0.0.1:", 0), 0U) << line;
  const int port = std::stoi(line.substr(line.rfind(':') + 1));
  httplib::Client client("127.0.0.1", port);
  auto result = client.Get("/up.php");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->body, "v9");
  kill(child.pid, SIGTERM);
  EXPECT_EQ(Wait(child.pid), 0);
  close(child.out);
}

}  // namespace
