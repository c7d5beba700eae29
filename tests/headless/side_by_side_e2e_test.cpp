// SPDX-License-Identifier: GPL-3.0-or-later
// Three accounts in one program against the local game service, each on its own loop: each one
// collects and refines its own order; one account's connection is held by a proxy, another's login
// expires and waits for its captcha (answered as the web panel answers it), and the third goes on
// collecting on time all the while.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "support/catalogue_picks.h"
#include "support/output_pipe.h"
#include "app/account_store.h"
#include "gamedata/card_catalogue.h"
#include "headless/headless_app.h"
#include "headless/prompt_desk.h"
#include "panel/panel_accounts.h"
#include "support/client_fixture.h"
#include "support/recording_proxy.h"
#include "support/service_support.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kRefineSeconds = 5;

using testing::NameOf;
using testing::SourcesOf;

std::vector<int> Targets(std::size_t count) { return testing::DisjointRecipeTargets(count); }

using testing::OutputPipe;

class SideBySide : public ClientFixture {
 protected:
  void ConfigureService(server::ServerOptions& options) override {
    options.refineSeconds = kRefineSeconds;
  }

  void SetUp() override {
    ClientFixture::SetUp();
    ASSERT_TRUE(Control("/test/time", "offset=0")) << "the service clock runs, so refines finish";
    // The catalogue this process reads once for every account.
    output_ = std::make_unique<OutputPipe>();
    output_shared_ = std::make_unique<headless::SharedOutput>(output_->File());
    themes_ = headless::ReadSharedCatalogue(*output_shared_);
    ASSERT_GT(gamedata::Catalogue().Card(Targets(1).at(0)).name.size(), 0u);
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    input_ = in[0];
    typing_ = in[1];
  }

  void TearDown() override {
    stop_ = true;
    if (runner_.joinable()) runner_.join();
    close(typing_);
    close(input_);
    output_shared_.reset();
    output_.reset();
    ClientFixture::TearDown();
  }

  // A saved account with its settings file and a refine of `first` already in its stove.
  void PrepareAccount(const std::string& qq, int first, const std::vector<int>& order) {
    const std::string password = "pw" + qq;
    ASSERT_TRUE(Control("/test/account", "qq=" + qq + "&password=" + password));
    const app::AccountStore store(dir_.Path(), std::string(app::kDefaultStorePassword));
    ASSERT_TRUE(store.EnsureStore());
    ASSERT_NE(store.SaveAccount(qq, password), app::AccountStore::SaveResult::Failed);
    for (int box = 0; box < 2; ++box) {
      for (int slot = 0; slot < 10; ++slot) {
        ASSERT_TRUE(Control("/test/card", "qq=" + qq + "&box=" + std::to_string(box) + "&slot=" +
                                              std::to_string(slot) + "&id=0"));
      }
    }
    // The sources of every card of the order, in the ExchangeBox from slot 3 on.
    int slot = 3;
    for (int card : order) {
      for (int source : SourcesOf(card)) {
        ASSERT_TRUE(Control("/test/card", "qq=" + qq + "&box=0&slot=" + std::to_string(slot++) + "&id=" +
                                              std::to_string(source)));
      }
    }
    std::string orderText;
    for (int card : order) orderText += std::to_string(card) + "|";
    std::filesystem::create_directories(dir_.Path() / qq);
    std::ofstream(dir_.Path() / qq / "config.ini", std::ios::binary)
        << text::Gb("[" + qq + "]\r\n自动取卡=1\r\n自动炼卡=1\r\n自炉炼卡顺序=" + orderText + "\r\n");
    StartRefine(qq, first);
  }

  // Another peer of the account starts refining `target` from slots 0..2.
  void StartRefine(const std::string& qq, int target) {
    const std::vector<int> sources = SourcesOf(target);
    std::string body;
    for (int slot = 0; slot < 3; ++slot) {
      ASSERT_TRUE(Control("/test/card", "qq=" + qq + "&box=0&slot=" + std::to_string(slot) + "&id=" +
                                            std::to_string(sources[static_cast<std::size_t>(slot)])));
      body += "slot" + std::to_string(slot + 1) + "=" + std::to_string(slot) + "&";
    }
    server::testing::Peer peer(server_->Port());
    ASSERT_TRUE(peer.Login(std::stoll(qq), "pw" + qq, kCode));
    body += "slottype1=0&slottype2=0&slottype3=0&themeid=" + gamedata::Catalogue().Card(target).themeId +
            "&targetid=" + std::to_string(target) + "&targettype=1&ver=1";
    peer.Body("/cgi-bin/card_stove_refine", body);
  }

  headless::AccountRunSettings Settings(const std::string& qq, const std::string& hostPort) {
    headless::AccountRunSettings settings;
    settings.account = qq;
    settings.dataDir = dir_.Path();
    settings.captchaStem = dir_.Path() / ("captcha-" + qq);
    settings.storePassword = std::string(app::kDefaultStorePassword);
    settings.hosts = transport::HostConfigForServer(hostPort);
    settings.catalogueThemes = themes_;
    settings.label = qq;
    return settings;
  }

  void Start(std::vector<headless::AccountRunSettings> accounts) {
    io_.inputFd = input_;
    io_.out = output_->File();
    io_.stopRequested = [this] { return stop_.load(); };
    io_.noticeRaised = [this](const std::string& account, gamedata::NoticeCause cause, const std::string&) {
      const std::lock_guard lock(noticesMutex_);
      notices_.push_back(account + ":" + text::Gb18030ToUtf8(gamedata::Notices::Title(cause)));
    };
    io_.attach = [this](panel::PanelAccounts& accounts) {
      panel_ = &accounts;
      return std::shared_ptr<void>(nullptr, [this](void*) { panel_ = nullptr; });
    };
    runner_ = std::thread([this, accounts = std::move(accounts)]() mutable {
      status_ = headless::RunSideBySide(std::move(accounts), *output_shared_, io_);
    });
  }

  void Type(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(typing_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  std::size_t Count(const std::string& what) {
    const std::string text = output_->Text();
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
  }

  // A copy of the program whose tallowby.ini sits beside it (a portable copy), with a notice
  // command: a script that appends `printed` (a printf format and its arguments) to Received()
  // and ends with `exitStatus`.
  std::filesystem::path PortableCopyWithNoticeCommand(const std::string& printed, int exitStatus = 0) {
    const std::filesystem::path exeDir = dir_.Path() / "program";
    std::filesystem::create_directories(exeDir);
    std::ofstream(exeDir / "tallowby.portable") << "";
    const std::filesystem::path script = dir_.Path() / "notice.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf " << printed << " >> '" << (dir_.Path() / "received.txt").string()
                          << "'\nexit " << exitStatus << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::ofstream(exeDir / "tallowby.ini") << "[notify]\ncommand=" << script.string() << "\n";
    return exeDir;
  }
  std::string Received() const {
    std::ifstream in(dir_.Path() / "received.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The whole program (RunHeadless) on the fixture's input and output, on a thread of its own.
  void StartProgram(app::StartOptions options, const std::filesystem::path& exeDir) {
    io_.inputFd = input_;
    io_.out = output_->File();
    io_.stopRequested = [this] { return stop_.load(); };
    options.server = HostPort();
    options.dataDir = dir_.Path();
    runner_ = std::thread([this, options, exeDir] { status_ = headless::RunHeadless(options, exeDir, io_); });
  }

  // Whether a line of account `qq` holds `what`.
  bool HasLine(const std::string& qq, const std::string& what) {
    for (const std::string& line : text::Split(output_->Text(), "\n")) {
      if (line.starts_with("[" + qq + "] ") && line.find(what) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<std::string> Notices() {
    const std::lock_guard lock(noticesMutex_);
    return notices_;
  }

  std::unique_ptr<OutputPipe> output_;
  std::unique_ptr<headless::SharedOutput> output_shared_;
  std::shared_ptr<const std::vector<gamedata::ThemeEntry>> themes_;
  int input_ = -1, typing_ = -1;
  headless::HeadlessIo io_;
  std::atomic<bool> stop_{false};
  std::atomic<int> status_{-1};
  // The accounts as the web panel sees them, while they run.
  std::atomic<panel::PanelAccounts*> panel_{nullptr};
  std::thread runner_;
  std::mutex noticesMutex_;
  std::vector<std::string> notices_;
};

TEST_F(SideBySide, EachAccountRunsItsOwnOrderWhileAnotherIsStalledAndAThirdWaitsForItsCaptcha) {
  const std::vector<int> cards = Targets(6);
  ASSERT_EQ(cards.size(), 6u);
  // 10001 refines cards[0], then its order cards[1], cards[2]; 10002 cards[3], then cards[4];
  // 10003 cards[5].
  PrepareAccount("10001", cards[0], {cards[1], cards[2]});
  PrepareAccount("10002", cards[3], {cards[4]});
  testing::RecordingProxy proxy(server_->Port());
  PrepareAccount("10003", cards[5], {});

  std::vector<headless::AccountRunSettings> accounts;
  accounts.push_back(Settings("10001", HostPort()));
  accounts.push_back(Settings("10002", HostPort()));
  accounts.push_back(Settings("10003", proxy.HostPort()));
  Start(std::move(accounts));
  for (const char* qq : {"10001", "10002", "10003"}) {
    ASSERT_TRUE(output_->WaitFor(std::string("[") + qq + "] 验证码: ")) << output_->Text();
  }
  Type("10003 " + std::string(kCode));
  Type("10001 " + std::string(kCode));
  Type("10002 " + std::string(kCode));
  for (const char* qq : {"10001", "10002", "10003"}) {
    ASSERT_TRUE(output_->WaitFor(std::string("]登录成功：帐号 ") + qq)) << output_->Text();
  }
  // 10003's connection stalls: every request it sends from now on is held, for 30 s at least.
  proxy.Hold(true);
  const auto heldSince = std::chrono::steady_clock::now();
  const auto collected = [](int card) { return "[取卡]您从炼卡炉取出【" + NameOf(card) + "】魔法卡片"; };
  const auto waitLine = [&](const std::string& qq, const std::string& what) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!HasLine(qq, what)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  };

  // 10002 collects its first card and starts its order; then its login ends on the service.
  ASSERT_TRUE(waitLine("10002", collected(cards[3]))) << output_->Text();
  ASSERT_TRUE(waitLine("10002", "[炼卡]你增加要练【" + NameOf(cards[4]) + "】")) << output_->Text();
  ASSERT_TRUE(Control("/test/logout", "qq=10002"));

  // 10001 goes through its whole order on time, while 10003 is held and 10002 waits for a login.
  ASSERT_TRUE(waitLine("10001", collected(cards[0]))) << output_->Text();
  ASSERT_TRUE(waitLine("10001", collected(cards[1]))) << output_->Text();
  ASSERT_TRUE(waitLine("10002", "登录已失效，请重新登录。")) << output_->Text();
  ASSERT_TRUE(waitLine("10001", collected(cards[2]))) << output_->Text();
  EXPECT_FALSE(HasLine("10003", "[取卡]")) << "10003's requests are held: " << output_->Text();
  EXPECT_EQ(Count("]登录成功：帐号 10002"), 1u) << "10002 still waits for its captcha";

  // Seen as the web panel sees it: 10002 waits for a captcha and shows its image, the others run.
  panel::PanelAccounts* seen = panel_.load();
  ASSERT_NE(seen, nullptr);
  std::vector<panel::AccountView> views = seen->Accounts();
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[0].qq, "10001");
  EXPECT_EQ(views[0].state, panel::RunState::kLoggedIn);
  EXPECT_EQ(views[1].state, panel::RunState::kWaitingForCaptcha);
  ASSERT_NE(views[1].snapshot, nullptr);
  EXPECT_EQ(views[1].snapshot->account->login, gamedata::LoginState::kExpired);
  const auto image = seen->CaptchaImage("10002");
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->starts_with("\x89PNG") || image->starts_with("GIF8"));
  EXPECT_FALSE(seen->CaptchaImage("10001")) << "10001 waits for none";
  EXPECT_FALSE(seen->AnswerCaptcha("10001", kCode));

  // A task posted into 10001's loop runs there, with its client.
  std::promise<std::string> ranWith;
  ASSERT_TRUE(seen->Post("10001", [&](app::Client& client) { ranWith.set_value(client.State().session.qq); }));
  auto ran = ranWith.get_future();
  ASSERT_EQ(ran.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(ran.get(), "10001");
  EXPECT_FALSE(seen->Post("10009", [](app::Client&) {}));

  // 10002 logs in again with the code given through the panel, and collects what its stove made
  // meanwhile.
  EXPECT_TRUE(seen->AnswerCaptcha("10002", kCode));
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (Count("]登录成功：帐号 10002") < 2 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(Count("]登录成功：帐号 10002"), 2u) << output_->Text();
  ASSERT_TRUE(waitLine("10002", collected(cards[4]))) << output_->Text();

  // Still held: 10003 has collected nothing. Released after 30 s, it collects too.
  EXPECT_FALSE(HasLine("10003", "[取卡]"));
  std::this_thread::sleep_until(heldSince + 30s);
  EXPECT_FALSE(HasLine("10003", "[取卡]"));
  proxy.Hold(false);
  ASSERT_TRUE(waitLine("10003", collected(cards[5]))) << output_->Text();

  stop_ = true;
  runner_.join();
  EXPECT_EQ(status_, headless::kExitStopped);
  const std::vector<std::string> notices = Notices();
  const std::string expired = "10002:" + text::Gb18030ToUtf8(gamedata::Notices::Title(gamedata::NoticeCause::kLoginExpired));
  EXPECT_EQ(std::count(notices.begin(), notices.end(), expired), 1) << "told once";
  for (const char* qq : {"10001", "10002", "10003"}) {
    EXPECT_TRUE(HasLine(qq, "已停止。")) << qq << "\n" << output_->Text();
  }

  // What the service holds: each account's ExchangeBox has every card it refined, and every
  // source it held went into them.
  const auto exchangeBox = [&](const std::string& qq) {
    server::testing::Peer observer(server_->Port());
    EXPECT_TRUE(observer.Login(20009, "observer", kCode));
    return server::testing::GroupCards(observer.Body("/cgi-bin/card_user_infoget", "opuin=" + qq + "&field=1&code=&r="), 0);
  };
  EXPECT_EQ(exchangeBox("10001"), (std::multiset<int>{cards[0], cards[1], cards[2]}));
  EXPECT_EQ(exchangeBox("10002"), (std::multiset<int>{cards[3], cards[4]}));
  EXPECT_EQ(exchangeBox("10003"), (std::multiset<int>{cards[5]}));
}

// The program's whole run with [notify] in its tallowby.ini: a notice of one account reaches the
// player's command with that account in its environment, once; a channel that fails (here the
// command's own exit status) says so in that account's own lines and activity.log.
TEST_F(SideBySide, NoticesGoToTheCommandOfTheSettingsAndAFailingChannelIsToldInTheAccountsLines) {
  for (const char* qq : {"10001", "10002"}) PrepareAccount(qq, Targets(1).at(0), {});
  // 10002's ExchangeBox is full: the collect of its finished card is refused, a notice.
  for (int slot = 0; slot < 10; ++slot) {
    ASSERT_TRUE(Control("/test/card", "qq=10002&box=0&slot=" + std::to_string(slot) + "&id=" +
                                          std::to_string(Targets(1).at(0))));
  }
  const std::filesystem::path exeDir = PortableCopyWithNoticeCommand(
      "'%s|%s|%s\\n' \"$TALLOWBY_ACCOUNT\" \"$TALLOWBY_CAUSE\" \"$TALLOWBY_TEXT\"", 3);
  app::StartOptions options;
  options.accounts = {"10001", "10002"};
  StartProgram(options, exeDir);
  ASSERT_TRUE(output_->WaitFor("[10001] 验证码: ")) << output_->Text();
  ASSERT_TRUE(output_->WaitFor("[10002] 验证码: ")) << output_->Text();
  Type("10001 " + std::string(kCode));
  Type("10002 " + std::string(kCode));
  ASSERT_TRUE(output_->WaitFor("]登录成功：帐号 10002")) << output_->Text();

  const auto until = std::chrono::steady_clock::now() + 30s;
  while (Received().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
  const std::string refused = text::Gb18030ToUtf8(gamedata::Notices::Text(gamedata::NoticeCause::kCollectRefused));
  EXPECT_EQ(Received(), "10002|collectRefused|" + refused + "\n") << "once, for 10002 only";
  ASSERT_TRUE(output_->WaitFor("[通知]发送失败（command）")) << output_->Text();
  EXPECT_TRUE(HasLine("10002", "[通知]发送失败（command）")) << "in 10002's own lines: " << output_->Text();
  EXPECT_FALSE(HasLine("10001", "发送失败"));

  stop_ = true;
  runner_.join();
  EXPECT_EQ(status_, headless::kExitStopped);
  EXPECT_EQ(Received(), "10002|collectRefused|" + refused + "\n") << "the refused retries tell no more";
  std::ifstream log(dir_.Path() / "10002" / headless::kActivityLogName, std::ios::binary);
  const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("[通知]发送失败（command）"), std::string::npos) << "filed with the account's lines";
}

// A notice that carries a reason (a stopped goal) sends it to the channels of a run of several
// accounts too, not only the cause's fixed text.
TEST_F(SideBySide, AStoppedGoalsNoticeCarriesItsReasonToTheChannels) {
  for (const char* qq : {"10001", "10002"}) {
    PrepareAccount(qq, Targets(1).at(0), {});
    ASSERT_TRUE(Control("/test/money", std::string("qq=") + qq + "&money=130"));  // 30 above the floor
  }
  const std::filesystem::path exeDir =
      PortableCopyWithNoticeCommand("'%s|%s|%s\\n' \"$TALLOWBY_ACCOUNT\" \"$TALLOWBY_CAUSE\" \"$TALLOWBY_TEXT\"");
  std::ofstream(exeDir / "tallowby.ini", std::ios::app) << "[goal]\nkeep-coins=100\n";
  app::StartOptions options;
  options.accounts = {"10001", "10002"};
  options.goal = gamedata::Catalogue().Card(Targets(1).at(0)).themeId;
  StartProgram(options, exeDir);
  ASSERT_TRUE(output_->WaitFor("[10001] 验证码: ")) << output_->Text();
  ASSERT_TRUE(output_->WaitFor("[10002] 验证码: ")) << output_->Text();
  Type("10001 " + std::string(kCode));
  Type("10002 " + std::string(kCode));

  const auto until = std::chrono::steady_clock::now() + 30s;
  while (text::Split(Received(), "\n").size() < 3 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }
  const std::string fixed = text::Gb18030ToUtf8(gamedata::Notices::Text(gamedata::NoticeCause::kGoalStopped));
  std::set<std::string> accounts;
  for (const std::string& line : text::Split(Received(), "\n")) {
    if (line.empty()) continue;
    const std::vector<std::string> fields = text::Split(line, "|");
    ASSERT_EQ(fields.size(), 3u) << line;
    EXPECT_EQ(fields[1], "goalStopped") << line;
    EXPECT_TRUE(fields[2].starts_with(fixed)) << line;
    EXPECT_NE(fields[2].find("金币不够"), std::string::npos) << "the reason, not only the fixed text: " << line;
    accounts.insert(fields[0]);
  }
  EXPECT_EQ(accounts, (std::set<std::string>{"10001", "10002"})) << Received();
}

// The whole program with --web: the panel's address is printed, the accounts read through it, and
// a captcha answered there logs its account in; a notice carries the panel's address.
TEST_F(SideBySide, TheWebPanelServesTheRunningAccountsAndTakesTheirCaptcha) {
  for (const char* qq : {"10001", "10002"}) PrepareAccount(qq, Targets(1).at(0), {});
  const std::filesystem::path exeDir = PortableCopyWithNoticeCommand("'%s\\n' \"$TALLOWBY_LINK\"");
  app::StartOptions options;
  options.accounts = {"10001", "10002"};
  options.web = "0";
  StartProgram(options, exeDir);
  ASSERT_TRUE(output_->WaitFor("/（没有设置密码，只在本机可用）")) << output_->Text();
  const std::string text = output_->Text();
  const std::size_t at = text.find("控制面板：http://127.0.0.1:") + std::string("控制面板：http://127.0.0.1:").size();
  const int port = std::stoi(text.substr(at));
  ASSERT_TRUE(output_->WaitFor("[10002] 验证码: ")) << output_->Text();
  ASSERT_TRUE(output_->WaitFor("[10001] 验证码: ")) << output_->Text();

  httplib::Client panel("127.0.0.1", port);
  auto accounts = panel.Get("/api/accounts");
  ASSERT_TRUE(accounts);
  EXPECT_EQ(accounts->status, 200);
  EXPECT_NE(accounts->body.find("\"qq\":\"10001\",\"state\":\"waitingForCaptcha\""), std::string::npos) << accounts->body;
  EXPECT_NE(accounts->body.find("\"qq\":\"10002\""), std::string::npos);
  auto login = panel.Post("/api/login", "password=", "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  const std::size_t token = login->body.find("\"csrf\":\"");
  ASSERT_NE(token, std::string::npos) << login->body;
  const std::string csrf = login->body.substr(token + 8, 64);
  std::string cookie = login->get_header_value("Set-Cookie");
  cookie = cookie.substr(0, cookie.find(';'));
  auto answered = panel.Post("/api/accounts/10002/captcha", {{"X-CSRF-Token", csrf}, {"Cookie", cookie}},
                             "code=" + std::string(kCode), "application/x-www-form-urlencoded");
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200) << answered->body;
  ASSERT_TRUE(output_->WaitFor("]登录成功：帐号 10002")) << output_->Text();
  EXPECT_FALSE(HasLine("10001", "登录成功")) << "10001 still waits for its own code";

  // 10002's card is collected into a box with room, and its login expires: a notice with the link.
  ASSERT_TRUE(Control("/test/logout", "qq=10002"));
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (Received().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(Received(), "http://127.0.0.1:" + std::to_string(port) + "/accounts/10002/captcha\n")
      << "the notice opens the captcha page of its account";

  stop_ = true;
  runner_.join();
  EXPECT_EQ(status_, headless::kExitStopped);
  EXPECT_FALSE(panel.Get("/api/accounts")) << "the panel ends with the program";
}

}  // namespace
}  // namespace tallowby::e2e
