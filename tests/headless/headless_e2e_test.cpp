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
#include <set>
#include <tuple>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/account_store.h"
#include "gamedata/card_catalogue.h"
#include "headless/headless_app.h"
#include "support/client_fixture.h"
#include "support/json_value.h"
#include "support/service_support.h"
#include "text/text.h"

namespace tallowby::e2e {
namespace {

using namespace std::chrono_literals;

// The headless executable on pipes. With `stateApart` its standard error is what WaitFor reads
// (`output`), and its standard output is kept apart in `state`.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args, bool stateApart = false) {
    int in[2], out[2], state[2] = {-1, -1};
    if (pipe(in) != 0 || pipe(out) != 0) return;
    if (stateApart && pipe(state) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      if (stateApart) {
        dup2(out[1], 2);
        dup2(state[1], 1);
        close(state[0]);
      } else {
        dup2(out[1], 1);
      }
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
    if (stateApart) {
      close(state[1]);
      state_ = state[0];
    }
  }
  ~Child() {
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
    if (state_ >= 0) close(state_);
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
      // Read as it comes: a child whose pipe is full would never end.
      ReadState(100ms);
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        Drain();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }

  std::string output;
  std::string state;

 private:
  // Whatever the ended child wrote last.
  void Drain() {
    char buffer[4096];
    for (ssize_t got; (got = read(output_, buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(got));
    if (state_ < 0) return;
    for (ssize_t got; (got = read(state_, buffer, sizeof buffer)) > 0;) state.append(buffer, static_cast<std::size_t>(got));
  }

  // What the standard output kept apart has to give within `wait`.
  void ReadState(std::chrono::milliseconds wait) {
    if (state_ < 0) {
      std::this_thread::sleep_for(wait);
      return;
    }
    pollfd p{state_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return;
    char buffer[4096];
    const ssize_t got = read(state_, buffer, sizeof buffer);
    if (got > 0) state.append(buffer, static_cast<std::size_t>(got));
    if (got == 0) std::this_thread::sleep_for(wait);
  }

  pid_t pid_ = -1;
  int input_ = -1, output_ = -1, state_ = -1;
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

// --goal with the theme's name as a person types it (UTF-8): stored in config.ini, worked towards
// unattended with the real clock and one-second refines, and the goal-reached notice told once.
TEST_F(Headless, GoalCompletesTheNamedThemeAndTellsItOnce) {
  ASSERT_TRUE(Control("/test/time", "offset=0")) << "the service clock runs, so refines finish";
  ASSERT_NE(StartRefine(), 0);  // registers 10001 and loads the catalogue in this process
  const gamedata::CardCatalogue& catalogue = gamedata::Catalogue();
  const int theme = 1;
  std::vector<int> cards;
  for (int id = 1; id <= gamedata::CardCatalogue::kMaxCardId; ++id) {
    if (!catalogue.Card(id).name.empty() && catalogue.Card(id).themeId == std::to_string(theme)) cards.push_back(id);
  }
  ASSERT_GE(cards.size(), 3u);
  // Every card but the last two of the theme, and coins enough.
  for (int slot = 0; slot < 10; ++slot) ASSERT_TRUE(Control("/test/card", "qq=10001&box=0&slot=" + std::to_string(slot) + "&id=0"));
  for (std::size_t i = 0; i + 2 < cards.size(); ++i) {
    ASSERT_TRUE(Control("/test/card", "qq=10001&box=1&slot=" + std::to_string(i) + "&id=" + std::to_string(cards[i])));
  }
  ASSERT_TRUE(Control("/test/money", "qq=10001&money=5000"));
  const std::string name = text::Gb18030ToUtf8(catalogue.Theme(theme).name);

  // A theme the catalogue does not have: a clear line and the status of a bad command line.
  {
    Child wrong({TALLOWBY_HEADLESS_EXE, "--server", HostPort(), "--data-dir", dir_.Path().string(), "--account",
                 "10001", "--goal", "没有这个套装"});
    ASSERT_TRUE(wrong.WaitFor("密码: ")) << wrong.output;
    wrong.Type("secret");
    ASSERT_TRUE(wrong.WaitFor("验证码: "));
    wrong.Type(kCode);
    EXPECT_EQ(wrong.Wait(), headless::kExitUsage) << wrong.output;
    EXPECT_NE(wrong.output.find("--goal: 卡片资料里没有套装“没有这个套装”"), std::string::npos) << wrong.output;
  }

  Child child({TALLOWBY_HEADLESS_EXE, "--server", HostPort(), "--data-dir", dir_.Path().string(), "--account", "10001",
               "--goal", name});
  ASSERT_TRUE(child.WaitFor("密码: ")) << child.output;
  child.Type("secret");
  ASSERT_TRUE(child.WaitFor("验证码: "));
  child.Type(kCode);
  ASSERT_TRUE(child.WaitFor("[目标]开始收集套装【" + name + "】")) << child.output;
  ASSERT_TRUE(child.WaitFor("[通知]套装已集齐", 60s)) << child.output;
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(child.StopWith(SIGINT), headless::kExitStopped) << child.output;
  std::size_t told = 0;
  for (std::size_t at = 0; (at = child.output.find("[通知]套装已集齐", at)) != std::string::npos; ++at) ++told;
  EXPECT_EQ(told, 1u) << child.output;

  std::ifstream config(dir_.Path() / "10001" / "config.ini", std::ios::binary);
  const std::string stored((std::istreambuf_iterator<char>(config)), std::istreambuf_iterator<char>());
  EXPECT_NE(stored.find(text::Gb("目标套装=" + std::to_string(theme))), std::string::npos) << text::Gb18030ToUtf8(stored);
  EXPECT_NE(stored.find(text::Gb("目标开启=0")), std::string::npos) << "reached: not started again after a restart";

  server::testing::Peer peer(server_->Port());
  ASSERT_TRUE(peer.Login(10001, "secret", kCode));
  const std::string answer = peer.Body("/cgi-bin/card_user_infoget", "");
  std::multiset<int> held = server::testing::GroupCards(answer, 0);
  for (int id : server::testing::GroupCards(answer, 1)) held.insert(id);
  for (int id : cards) EXPECT_TRUE(held.contains(id)) << "card " << id;
}

// Saved accounts side by side in one process: each captcha asked on a line of its own, the lines
// marked with their account, and SIGTERM ending them all with status 0.
TEST_F(Headless, SeveralSavedAccountsRunSideBySideAndEndTogetherOnSigterm) {
  const app::AccountStore store(dir_.Path(), std::string(app::kDefaultStorePassword));
  ASSERT_TRUE(store.EnsureStore());
  for (const char* qq : {"10001", "10002"}) {
    ASSERT_TRUE(Control("/test/account", std::string("qq=") + qq + "&password=pw" + qq));
    ASSERT_NE(store.SaveAccount(qq, std::string("pw") + qq), app::AccountStore::SaveResult::Failed);
  }

  // An account that is not saved cannot run among others: nobody could type its password.
  Child unsaved({TALLOWBY_HEADLESS_EXE, "--server", HostPort(), "--data-dir", dir_.Path().string(), "--accounts",
                 "10001,10003"});
  EXPECT_EQ(unsaved.Wait(), headless::kExitCannotStart);
  EXPECT_NE(unsaved.output.find("account 10003 is not saved in user.dll"), std::string::npos) << unsaved.output;

  Child child({TALLOWBY_HEADLESS_EXE, "--server", HostPort(), "--data-dir", dir_.Path().string(), "--all-accounts"});
  ASSERT_TRUE(child.WaitFor("2 个帐号")) << child.output;
  // Both ask, in whichever order their logins get there.
  ASSERT_TRUE(child.WaitFor("] 验证码: ")) << child.output;
  ASSERT_TRUE(child.WaitFor("] 验证码: ")) << child.output;
  for (const char* qq : {"10001", "10002"}) {
    EXPECT_NE(child.output.find(std::string("[") + qq + "] 验证码: "), std::string::npos) << child.output;
  }
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "captcha-10001.png") ||
              std::filesystem::exists(dir_.Path() / "captcha-10001.gif"))
      << "each account's own captcha image";
  child.Type(kCode);  // the account that has waited longest
  child.Type(kCode);
  ASSERT_TRUE(child.WaitFor("登录成功：帐号 1000")) << child.output;
  ASSERT_TRUE(child.WaitFor("登录成功：帐号 1000")) << child.output;
  EXPECT_EQ(child.StopWith(SIGTERM), headless::kExitStopped) << child.output;
  for (const char* qq : {"10001", "10002"}) {
    const std::string stopped = std::string("[") + qq + "] ";
    bool found = false;
    for (const std::string& line : text::Split(child.output, "\n")) {
      if (line.starts_with(stopped) && line.ends_with("已停止。")) found = true;
    }
    EXPECT_TRUE(found) << qq << " ended cleanly:\n" << child.output;
    std::ifstream log(dir_.Path() / qq / headless::kActivityLogName, std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find(std::string("登录成功：帐号 ") + qq), std::string::npos) << "its own activity.log";
  }
}

// tallowby-headless --print-state for an account the service has set up: three cards in known
// slots, coins, draws and a config.ini with switches and an order.
class PrintState : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    // A first login in this process registers the account and loads the catalogue.
    loginScript = TypeLogin("10001", "secret", kCode);
    app::Client& client = NewClient();
    ASSERT_TRUE(client.RunCreationSequence());
    read_ = client.State();
    const gamedata::CardCatalogue& catalogue = gamedata::Catalogue();
    for (int id = 1; id <= gamedata::CardCatalogue::kMaxCardId && cards_.size() < 3; ++id) {
      if (!catalogue.Card(id).name.empty()) cards_.push_back(id);
    }
    ASSERT_EQ(cards_.size(), 3u);
    ASSERT_TRUE(Control("/test/card", "qq=10001&box=0&slot=0&id=" + std::to_string(cards_[0])));
    ASSERT_TRUE(Control("/test/card", "qq=10001&box=0&slot=2&id=" + std::to_string(cards_[1])));
    ASSERT_TRUE(Control("/test/card", "qq=10001&box=1&slot=1&id=" + std::to_string(cards_[2])));
    ASSERT_TRUE(Control("/test/money", "qq=10001&money=4321"));
    ASSERT_TRUE(Control("/test/randchance", "qq=10001&randchance=7"));
    std::ofstream(dir_.Path() / "10001" / "config.ini", std::ios::binary)
        << text::Gb("[10001]\r\n自动取卡=1\r\n自动偷炉=0\r\n指定偷炉炼账号=10002\r\n自炉炼卡顺序=" +
                    std::to_string(cards_[1]) + "|" + std::to_string(cards_[0]) + "|\r\n");
  }

  // Runs the program, logs in at its prompts and reads the JSON it printed.
  testing::JsonValue Run() {
    Child child({TALLOWBY_HEADLESS_EXE, "--print-state", "--server", HostPort(), "--data-dir", dir_.Path().string(),
                 "--account", "10001"},
                /*stateApart=*/true);
    EXPECT_TRUE(child.WaitFor("密码: ")) << child.output;
    child.Type("secret");
    EXPECT_TRUE(child.WaitFor("验证码: ")) << child.output;
    child.Type(kCode);
    EXPECT_EQ(child.Wait(), headless::kExitStatePrinted) << child.output;
    EXPECT_TRUE(child.state.ends_with("}\n")) << "one JSON object on one line: " << child.state;
    EXPECT_EQ(child.state.find("登录成功"), std::string::npos) << "the lines go to standard error";
    std::string error;
    const auto json = testing::ParseJson(child.state, &error);
    EXPECT_TRUE(json) << error << "\n" << child.state;
    return json.value_or(testing::JsonValue{});
  }

  static std::string Utf8(const std::string& gb) { return text::Gb18030ToUtf8(gb); }

  // The slot of `box` that has number `slot`.
  static const testing::JsonValue& Slot(const testing::JsonValue& box, std::int64_t slot) {
    for (std::size_t i = 0; i < box.Size(); ++i) {
      if (box[i]["slot"].Int() == slot) return box[i];
    }
    static const testing::JsonValue none;
    return none;
  }

  gamedata::GameState read_;
  std::vector<int> cards_;
};

TEST_F(PrintState, PrintsTheAccountProfileBoxesAndSettingsAsTheServiceHasThem) {
  const testing::JsonValue state = Run();
  ASSERT_TRUE(state.IsObject());
  EXPECT_GE(state["version"].Int(), 1);
  EXPECT_EQ(state["account"]["qq"].String(), "10001");
  EXPECT_EQ(state["account"]["login"].String(), "loggedIn");

  server::testing::Peer peer(server_->Port());
  ASSERT_TRUE(peer.Login(10001, "secret", kCode));
  const std::string answer = peer.Body("/cgi-bin/card_user_infoget", "");

  const testing::JsonValue& profile = state["profile"];
  EXPECT_EQ(profile["name"].String(), Utf8(read_.profile.nick));
  EXPECT_EQ(profile["level"].Int(), read_.profile.lv);
  EXPECT_EQ(profile["experience"].Int(), read_.profile.exp);
  EXPECT_EQ(profile["coins"].Int(), 4321);
  EXPECT_EQ(profile["drawsLeft"].Int(), 7);
  EXPECT_EQ(profile["exchangeBox"]["size"].Int(), read_.profile.slotnu);
  EXPECT_EQ(profile["exchangeBox"]["used"].Int(), server::testing::GroupCards(answer, 0).size());
  EXPECT_EQ(profile["exchangeBox"]["full"].String(), "no");
  EXPECT_EQ(profile["safeBox"]["size"].Int(), read_.profile.coffernu);
  EXPECT_EQ(profile["safeBox"]["used"].Int(), server::testing::GroupCards(answer, 1).size());

  // The boxes card for card as the service's own profile answer lists them.
  const testing::JsonValue& boxes = state["boxes"];
  EXPECT_TRUE(boxes["read"].Bool());
  for (const auto& [name, location] : {std::pair{"exchange", 0}, std::pair{"safe", 1}}) {
    std::multiset<int> listed;
    for (std::size_t i = 0; i < boxes[name].Size(); ++i) {
      if (!boxes[name][i]["empty"].Bool()) listed.insert(static_cast<int>(boxes[name][i]["cardId"].Int()));
    }
    EXPECT_EQ(listed, server::testing::GroupCards(answer, location)) << name;
  }
  const gamedata::CardCatalogue& catalogue = gamedata::Catalogue();
  for (const auto& [box, slot, card] : {std::tuple{"exchange", 0, cards_[0]}, std::tuple{"exchange", 2, cards_[1]},
                                        std::tuple{"safe", 1, cards_[2]}}) {
    const testing::JsonValue& entry = Slot(boxes[box], slot);
    EXPECT_EQ(entry["cardId"].Int(), card) << box << " " << slot;
    EXPECT_EQ(entry["cardName"].String(), Utf8(catalogue.Card(card).name));
    EXPECT_EQ(entry["themeName"].String(), Utf8(catalogue.ThemeNameOf(catalogue.Card(card))));
  }

  const testing::JsonValue& settings = state["settings"];
  EXPECT_TRUE(settings["present"].Bool());
  EXPECT_TRUE(settings["switches"]["autoCollect"].Bool());
  EXPECT_FALSE(settings["switches"]["autoSteal"].Bool());
  EXPECT_EQ(settings["switches"]["stealFriend"].String(), "10002");
  const testing::JsonValue& refine = settings["orders"]["refine"];
  ASSERT_EQ(refine.Size(), 2u);
  EXPECT_EQ(refine[0]["cardId"].Int(), cards_[1]) << "the head first";
  EXPECT_EQ(refine[1]["cardId"].Int(), cards_[0]);
  EXPECT_EQ(refine[0]["cardName"].String(), Utf8(catalogue.Card(cards_[1]).name));
  EXPECT_EQ(settings["orders"]["steal"].Size(), 0u);
  EXPECT_TRUE(state["log"]["lines"].IsArray());
  EXPECT_TRUE(state["notices"].IsArray());
}

// The stoves and the market as the login read them: filled by their own areas.
TEST_F(PrintState, PrintsTheStovesWithTheirCountdownAndTheMarket) {
  const testing::JsonValue state = Run();
  const testing::JsonValue& stoves = state["stoves"];
  EXPECT_TRUE(stoves["serverTime"].IsInt()) << "a usable stove read";
  ASSERT_GT(stoves["rows"].Size(), 0u);
  for (std::size_t i = 0; i < stoves["rows"].Size(); ++i) EXPECT_TRUE(stoves["rows"][i].Has("secondsLeft"));
  const testing::JsonValue& market = state["market"];
  EXPECT_TRUE(market["read"].Bool());
  EXPECT_GT(market["current"].Size(), 0u);
  EXPECT_GT(market["secondsToChange"].Int(), 0);
  EXPECT_FALSE(market["current"][0]["cardName"].String().empty());
}

}  // namespace
}  // namespace tallowby::e2e
