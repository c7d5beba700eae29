// SPDX-License-Identifier: GPL-3.0-or-later
// The window program itself, in a process of its own on the offscreen platform: SIGTERM and SIGINT
// end it as 退出 does, with status 0 and the process-end clean-up (an update's download is stopped
// and its temporary file removed), and a download that a kill cut short is cleared away at the
// next start.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "server/game_server.h"
#include "server/server_options.h"
#include "settings/scratch_dir.h"
#include "support/local_http_server.h"
#include "text/encoding.h"

namespace tallowby {
namespace {

using namespace std::chrono_literals;
using testing::ScratchDir;
using testing::WriteBytes;
namespace fs = std::filesystem;

// A hard link where the file system allows one (the program is large), a copy otherwise.
void PlaceProgram(const fs::path& program, const fs::path& at) {
  std::error_code error;
  fs::create_hard_link(program, at, error);
  if (error) fs::copy_file(program, at);
}

// Waits until `done` holds, for at most `limit`.
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The program in a scratch install directory of its own, its hosts named by the tallowby.ini there.
class Program {
 public:
  Program(const fs::path& installDir, const fs::path& home, const std::vector<std::string>& args) {
    const fs::path exe = installDir / "tallowby";
    const fs::path log = home / "program.log";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("HOME", home.c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
      ::setenv("XDG_DATA_HOME", (home / "share").c_str(), 1);
      std::FILE* out = std::freopen(log.c_str(), "w", stdout);
      if (out != nullptr) ::dup2(::fileno(out), 2);
      std::vector<char*> argv;
      const std::string program = exe.string();
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t Pid() const { return pid_; }

  // The wait status once the process ended after `signal` (within a minute), or nothing.
  std::optional<int> StopWith(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    if (!WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; })) return std::nullopt;
    reaped_ = true;
    return status;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

TEST(Program, StopSignalsEndItCleanlyWithStatusZero) {
  const std::string ownVersion = server::DefaultVersionText();
  const std::string newVersion = text::Gb("Tallowby魔卡 v99");
  const std::string part = "#!/bin/sh\n";
  struct Case {
    const char* name;
    int signal;
    bool updating;  // the update window is up with its download under way
  };
  const Case cases[] = {
      {"SIGTERM during an update's download", SIGTERM, true},
      {"SIGINT at the login window", SIGINT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path installDir = dir.Path() / "install";
    fs::create_directories(installDir);
    fs::create_directories(dir.Path() / "config");
    PlaceProgram(TALLOWBY_EXE, installDir / "tallowby");

    server::GameServer game(server::ServerOptions{});
    ASSERT_TRUE(game.Start());
    // The login and update roles: the captcha fetches are counted, the file is held back after
    // its first bytes until the test ends.
    std::atomic<int> captchas{0};
    std::atomic<bool> release{false};
    transport::testing::LocalHttpServer host([&](httplib::Server& server) {
      server.Get("/getimage", [&](const httplib::Request&, httplib::Response& res) {
        ++captchas;
        res.set_content("GIF89a", "image/gif");
      });
      server.Get("/up.php", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(c.updating ? newVersion : ownVersion, "text/plain");
      });
      server.Get("/download/tallowby.sig", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(64, 's'), "application/octet-stream");
      });
      server.Get("/download/tallowby", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1000, "application/octet-stream",
                                 [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   if (offset == 0) return sink.write(part.data(), part.size());
                                   while (!release) std::this_thread::sleep_for(10ms);
                                   return false;
                                 });
      });
    });
    const std::string gameHost = "127.0.0.1:" + std::to_string(game.Port());
    WriteBytes(installDir / "tallowby.ini",
               "[hosts]\r\nlogin=" + host.HostPort() + "\r\nupdate=" + host.HostPort() + "\r\ngame=" + gameHost +
                   "\r\nstatic=" + gameHost + "\r\navatar=" + gameHost + "\r\nimagecache=" + gameHost +
                   "\r\n[update]\r\npublic-key=" + std::string(64, 'b') + "\r\n");
    // What a download killed with the program in an earlier run left behind.
    const fs::path killed = installDir / ".tallowby.update-tmp-999999999";
    WriteBytes(killed, part);

    Program program(installDir, dir.Path(), {"--data-dir", (dir.Path() / "data").string()});
    const fs::path temporary = installDir / (".tallowby.update-tmp-" + std::to_string(program.Pid()));
    if (c.updating) {
      ASSERT_TRUE(WaitUntil([&] {
        std::error_code error;
        return fs::file_size(temporary, error) == part.size() && !error;
      })) << "the download did not start";
    } else {
      ASSERT_TRUE(WaitUntil([&] { return captchas > 0; })) << "the login window did not open";
    }
    EXPECT_FALSE(fs::exists(killed)) << "removed at the start";

    const std::optional<int> status = program.StopWith(c.signal);
    release = true;
    ASSERT_TRUE(status) << "it did not end";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 0);
    EXPECT_EQ(dir.Entries(installDir), (std::vector<std::string>{"tallowby", "tallowby.ini"}))
        << "the download's temporary file is gone";
    game.Stop();
  }
}

}  // namespace
}  // namespace tallowby
