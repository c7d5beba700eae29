// SPDX-License-Identifier: GPL-3.0-or-later
// tallowby-headless as a person runs it, against the local game service: the password and the
// code typed at its prompts, the captcha written to a file, the login line, the stove automation's
// lines streaming, and SIGINT ending it with status 0.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gamedata/card_catalogue.h"
#include "headless/headless_app.h"
#include "support/client_fixture.h"
#include "support/service_support.h"
#include "text/text.h"

namespace tallowby::e2e {
namespace {

using namespace std::chrono_literals;

// The headless executable on pipes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~Child() {
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void Type(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // Reads until the output holds `wanted` (after what was read before); the output so far.
  bool WaitFor(const std::string& wanted, std::chrono::seconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (output.find(wanted, seen_) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      pollfd p{output_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      const ssize_t got = read(output_, buffer, sizeof buffer);
      if (got <= 0) return false;
      output.append(buffer, static_cast<std::size_t>(got));
    }
    seen_ = output.find(wanted, seen_) + wanted.size();
    return true;
  }

  // Ends the input (end of file at the child's next read).
  void Close() {
    close(input_);
    input_ = -1;
  }

  // The exit status after `signal`, or -1.
  int StopWith(int signal) {
    kill(pid_, signal);
    return Wait();
  }

  // The exit status once the child ends (within 30 s), or -1.
  int Wait() {
    int status = 0;
    for (int i = 0; i < 300; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        Drain();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(100ms);
    }
    return -1;
  }

  std::string output;

 private:
  // Whatever the ended child wrote last.
  void Drain() {
    char buffer[4096];
    for (ssize_t got; (got = read(output_, buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(got));
  }

  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
  std::size_t seen_ = 0;
  bool reaped_ = false;
};

class Headless : public ClientFixture {
 protected:
  void ConfigureService(server::ServerOptions& options) override { options.refineSeconds = 1; }

  // A card refining in a stove of 10001 (started by another peer), ready a second later.
  int StartRefine() {
    // A first login in this process registers the account and loads the catalogue.
    loginScript = TypeLogin("10001", "secret", kCode);
    if (!NewClient().RunCreationSequence()) return 0;
    const gamedata::CardCatalogue& catalogue = gamedata::Catalogue();
    for (int id = 1; id <= gamedata::CardCatalogue::kMaxRecipeId; ++id) {
      const auto sources = text::Split(catalogue.Recipe(id).requiredIds, ",");
      if (sources.size() != 3 || catalogue.Card(id).name.empty()) continue;
      server::testing::Peer peer(server_->Port());
      EXPECT_TRUE(peer.Login(10001, "secret", kCode));
      std::string body;
      for (int slot = 0; slot < 3; ++slot) {
        EXPECT_TRUE(Control("/test/card", "qq=10001&box=0&slot=" + std::to_string(slot) + "&id=" + text::Trim(sources[slot])));
        body += "slot" + std::to_string(slot + 1) + "=" + std::to_string(slot) + "&";
      }
      body += "slottype1=0&slottype2=0&slottype3=0&themeid=" + catalogue.Card(id).themeId + "&targetid=" +
              std::to_string(id) + "&targettype=1&ver=1";
      peer.Body("/cgi-bin/card_stove_refine", body);
      return id;
    }
    return 0;
  }
};

TEST_F(Headless, LogsInAtThePromptsStreamsTheAutomationAndStopsCleanlyOnSigint) {
  ASSERT_TRUE(Control("/test/time", "offset=0")) << "the service clock runs, so refines finish";
  const int target = StartRefine();
  ASSERT_NE(target, 0);
  // 自动取卡 on in the account's settings, as the window's switch would leave it.
  std::filesystem::create_directories(dir_.Path() / "10001");
  std::ofstream(dir_.Path() / "10001" / "config.ini", std::ios::binary)
      << text::Gb("[10001]\r\n自动取卡=1\r\n");

  Child child({TALLOWBY_HEADLESS_EXE, "--server", HostPort(), "--data-dir", dir_.Path().string(), "--account", "10001"});
  ASSERT_TRUE(child.WaitFor("密码: ")) << child.output;
  child.Type("secret");
  ASSERT_TRUE(child.WaitFor("验证码图片: ")) << child.output;
  ASSERT_TRUE(child.WaitFor("\n"));
  const std::size_t from = child.output.find("验证码图片: ") + std::string("验证码图片: ").size();
  const std::filesystem::path captcha = child.output.substr(from, child.output.find('\n', from) - from);
  EXPECT_EQ(captcha.parent_path(), dir_.Path());
  std::ifstream image(captcha, std::ios::binary);
  std::string head(4, '\0');
  image.read(head.data(), 4);
  EXPECT_TRUE(head == "GIF8" || head == "\x89PNG") << "the image the service sent";
  ASSERT_TRUE(child.WaitFor("验证码: "));
  child.Type(kCode);

  ASSERT_TRUE(child.WaitFor("登录成功：帐号 10001，昵称 ")) << child.output;
  const std::string name = text::Gb18030ToUtf8(gamedata::Catalogue().Card(target).name);
  ASSERT_TRUE(child.WaitFor("[取卡]您从炼卡炉取出【" + name + "】魔法卡片")) << child.output;
  EXPECT_EQ(child.output.find("secret"), std::string::npos) << "the password is never echoed";

  EXPECT_EQ(child.StopWith(SIGINT), headless::kExitStopped) << child.output;
  EXPECT_NE(child.output.find("已停止。"), std::string::npos) << child.output;

  // The same lines, in the log beside config.ini.
  std::ifstream log(dir_.Path() / "10001" / headless::kActivityLogName, std::ios::binary);
  const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("[取卡]您从炼卡炉取出【" + name + "】"), std::string::npos) << logged;
  EXPECT_NE(logged.find("登录成功：帐号 10001"), std::string::npos) << logged;
}

TEST_F(Headless, InputThatEndsBeforeALoginEndsWithItsOwnStatus) {
  Child child({TALLOWBY_HEADLESS_EXE, "--server", HostPort(), "--data-dir", dir_.Path().string()});
  ASSERT_TRUE(child.WaitFor("QQ帐号: ")) << child.output;
  child.Type("10001");
  ASSERT_TRUE(child.WaitFor("密码: "));
  child.Type("secret");
  ASSERT_TRUE(child.WaitFor("验证码: "));
  child.Type("XXXX");  // wrong: the failure is a line, and a new captcha is asked for
  ASSERT_TRUE(child.WaitFor("登陆失败，请检查是否输入正确！")) << child.output;
  ASSERT_TRUE(child.WaitFor("密码: "));
  child.Close();
  EXPECT_EQ(child.Wait(), headless::kExitInputEnded) << child.output;
}

}  // namespace
}  // namespace tallowby::e2e
