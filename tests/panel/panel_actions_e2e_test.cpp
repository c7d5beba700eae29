// SPDX-License-Identifier: GPL-3.0-or-later
// The web panel's changes against the local game service: an account run as the headless program
// runs it, its panel on a loopback port, and a browser's requests. What the panel writes into
// config.ini is compared byte for byte with what the window's own 保存 and 生成 write; refines,
// collects, sales and moves are seen in the account's activity lines and on the service.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "transport/form_encode.h"
#include "app/account_store.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "headless/headless_app.h"
#include "headless/prompt_desk.h"
#include "panel/panel_accounts.h"
#include "panel/panel_server.h"
#include "settings/settings_file.h"
#include "stoves/orders.h"
#include "stoves/switches.h"
#include "support/catalogue_picks.h"
#include "support/output_pipe.h"
#include "support/client_fixture.h"
#include "support/json_value.h"
#include "support/service_support.h"
#include "text/encoding.h"
#include "text/text.h"
#include "ui/main_window.h"

namespace tallowby::e2e {
namespace {

using namespace std::chrono_literals;
using tallowby::testing::JsonValue;
using tallowby::testing::NameOf;
using tallowby::testing::ParseJson;
using tallowby::testing::SourcesOf;

// Short enough for a test to wait until a refine is done; ConfigureService hands it to the
// service.
constexpr int kRefineSeconds = 3;
constexpr char kQq[] = "10001";

// The tests put the sources of several targets into one box and count them, so the targets must
// not share a source card.
std::vector<int> Targets(std::size_t count) { return testing::DisjointRecipeTargets(count); }

using transport::FormEncode;

// Binary mode keeps the \r\n line ends, which the byte-for-byte comparisons need. A file that
// cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using testing::OutputPipe;

// A status of 0 means that no HTTP answer came; json keeps its default when the body is not JSON.
struct Answer {
  int status = 0;
  JsonValue json;
  std::string body;
};

// Ties together the service, a thread that runs the account, the panel in front of it and an HTTP
// client. A test first calls PrepareAccount and places its cards, then calls Run, and after that
// acts through Post and watches through Snapshot, the files and the service.
class PanelActions : public ClientFixture {
 protected:
  void ConfigureService(server::ServerOptions& options) override { options.refineSeconds = kRefineSeconds; }

  void SetUp() override {
    ClientFixture::SetUp();
    ASSERT_TRUE(Control("/test/time", "offset=0")) << "the service clock runs, so refines finish";
    output_ = std::make_unique<OutputPipe>();
    shared_ = std::make_unique<headless::SharedOutput>(output_->File());
    themes_ = headless::ReadSharedCatalogue(*shared_);
    cards_ = Targets(3);
    // The tests index cards_ from 0 to 2.
    ASSERT_EQ(cards_.size(), 3u);
    // This pipe takes the place of the keyboard: the account reads from one end and Run types the
    // captcha code into the other.
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    input_ = in[0];
    typing_ = in[1];
  }

  void TearDown() override {
    // The panel goes first because it works on the accounts object that the runner thread
    // provides. Then the stop flag ends the run and the join waits for it; only after that may the
    // pipe and the output it uses be closed.
    panel_.reset();
    stop_ = true;
    // A test that failed before the thread was started has nothing to join.
    if (runner_.joinable()) runner_.join();
    close(typing_);
    close(input_);
    shared_.reset();
    output_.reset();
    ClientFixture::TearDown();
  }

  std::filesystem::path ConfigIni() const { return dir_.Path() / kQq / "config.ini"; }
  std::filesystem::path IniFile() const { return dir_.Path() / "tallowby.ini"; }

  // The saved account with its settings file; `config` is the account's section, UTF-8.
  void PrepareAccount(const std::string& config) {
    ASSERT_TRUE(Control("/test/account", std::string("qq=") + kQq + "&password=pw"));
    const app::AccountStore store(dir_.Path(), std::string(app::kDefaultStorePassword));
    ASSERT_TRUE(store.EnsureStore());
    ASSERT_NE(store.SaveAccount(kQq, "pw"), app::AccountStore::SaveResult::Failed);
    // Clears the ten slots tested in both boxes, as id 0 leaves a slot empty. The later counts
    // then see just the cards a test puts there.
    for (int box = 0; box < 2; ++box) {
      for (int slot = 0; slot < 10; ++slot) PutCard(box, slot, 0);
    }
    std::filesystem::create_directories(dir_.Path() / kQq);
    // The section is named after the account, and text::Gb turns the UTF-8 text into the encoding
    // of the file. The temporary stream closes at the end of the statement, so the content is on
    // disk before Run.
    std::ofstream(ConfigIni(), std::ios::binary) << text::Gb(std::string("[") + kQq + "]\r\n" + config);
  }

  void PutCard(int box, int slot, int id) {
    ASSERT_TRUE(Control("/test/card", std::string("qq=") + kQq + "&box=" + std::to_string(box) +
                                          "&slot=" + std::to_string(slot) + "&id=" + std::to_string(id)));
  }

  // Another peer of the account starts refining `target` from ExchangeBox slots 0..2.
  void StartRefine(int target) {
    // The recipe's three sources go into slots 0 to 2, overwriting what was there.
    const std::vector<int> sources = SourcesOf(target);
    std::string body;
    for (int slot = 0; slot < 3; ++slot) {
      PutCard(0, slot, sources[static_cast<std::size_t>(slot)]);
      // Field names count from 1 and slots from 0, which gives "slot1=0&slot2=1&slot3=2&". The
      // last & joins the fields added below.
      body += "slot" + std::to_string(slot + 1) + "=" + std::to_string(slot) + "&";
    }
    // A session of its own, so a refine can be under way before the account under test logs in.
    server::testing::Peer peer(server_->Port());
    ASSERT_TRUE(peer.Login(std::stoll(kQq), "pw", kCode));
    body += "slottype1=0&slottype2=0&slottype3=0&themeid=" + gamedata::Catalogue().Card(target).themeId +
            "&targetid=" + std::to_string(target) + "&targettype=1&ver=1";
    peer.Body("/cgi-bin/card_stove_refine", body);
  }

  // Runs the account as the headless program does, logs it in and opens its panel.
  void Run() {
    headless::AccountRunSettings settings;
    settings.account = kQq;
    settings.dataDir = dir_.Path();
    settings.captchaStem = dir_.Path() / "captcha";
    settings.storePassword = std::string(app::kDefaultStorePassword);
    // Sends the account's requests to the local service instead of the real hosts.
    settings.hosts = transport::HostConfigForServer(HostPort());
    settings.catalogueThemes = themes_;
    settings.label = kQq;
    settings.iniFile = IniFile();
    io_.inputFd = input_;
    io_.out = output_->File();
    // Asked from the runner thread while TearDown sets the flag from the test's thread, hence the
    // atomic.
    io_.stopRequested = [this] { return stop_.load(); };
    // Hands the accounts object to the test. The returned pointer is null but still has a deleter,
    // which runs when its last owner lets go and clears accounts_, so the test does not keep a
    // pointer to an object whose run has ended.
    io_.attach = [this](panel::PanelAccounts& accounts) {
      accounts_ = &accounts;
      return std::shared_ptr<void>(nullptr, [this](void*) { accounts_ = nullptr; });
    };
    // The settings are captured by value because Run returns while the thread is still working.
    runner_ = std::thread([this, settings] {
      std::vector<headless::AccountRunSettings> accounts{settings};
      headless::RunSideBySide(std::move(accounts), *shared_, io_);
    });
    // The code is typed only after the prompt has appeared, and the newline completes the input
    // line.
    ASSERT_TRUE(output_->WaitFor("验证码: ")) << output_->Text();
    const std::string line = std::string(kCode) + "\n";
    ASSERT_EQ(write(typing_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ASSERT_TRUE(output_->WaitFor(std::string("]登录成功：帐号 ") + kQq)) << output_->Text();
    ASSERT_NE(accounts_.load(), nullptr);
    // The login line can be printed before the shared state says logged in, so the state is polled
    // too, for up to 60 seconds.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (accounts_.load()->Accounts().at(0).state != panel::RunState::kLoggedIn) {
      ASSERT_LT(std::chrono::steady_clock::now(), end);
      std::this_thread::sleep_for(20ms);
    }
    panel::PanelOptions options;
    // Port 0 lets the system pick a free port; Port() tells the client which one it was.
    options.listen = {"127.0.0.1", 0};
    panel_ = std::make_unique<panel::PanelServer>(*accounts_.load(), options);
    std::string error;
    ASSERT_TRUE(panel_->Start(&error)) << error;
    client_http_ = std::make_unique<httplib::Client>("127.0.0.1", panel_->Port());
    // Answers to actions report what came of them, so a request can stay open while the account
    // talks to the service.
    client_http_->set_read_timeout(90s);
    // The form is empty because the options above set no password. The answer supplies the two
    // things later changes need: the session cookie and the CSRF token.
    const auto login = client_http_->Post("/api/login", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    ASSERT_EQ(login->status, 200);
    // Keeps the part a browser sends back: "a=b; Path=/" becomes "a=b".
    cookie_ = login->get_header_value("Set-Cookie").substr(0, login->get_header_value("Set-Cookie").find(';'));
    csrf_ = (*ParseJson(login->body))["csrf"].String();
  }

  // Passing false for withToken leaves out the header but still sends the cookie, which tests that
  // the session alone is not enough for a change.
  Answer Post(const std::string& action, const std::string& form, bool withToken = true) {
    httplib::Headers headers{{"Cookie", cookie_}};
    if (withToken) headers.emplace("X-CSRF-Token", csrf_);
    const auto res = client_http_->Post(std::string("/api/accounts/") + kQq + "/" + action, headers, form,
                                        "application/x-www-form-urlencoded");
    Answer answer;
    if (!res) return answer;
    answer.status = res->status;
    answer.body = res->body;
    if (const auto json = ParseJson(res->body)) answer.json = *json;
    return answer;
  }

  // A failed request or unreadable body gives an empty value, so the loops that poll this simply
  // try again.
  JsonValue Snapshot() {
    const auto res = client_http_->Get(std::string("/api/accounts/") + kQq, httplib::Headers{{"Cookie", cookie_}});
    if (!res) return {};
    const auto json = ParseJson(res->body);
    return json ? *json : JsonValue{};
  }

  // Looks for a part of a line, since lines carry more than the words a test knows in advance.
  static bool HasLine(const Answer& answer, const std::string& what) {
    const JsonValue& lines = answer.json["lines"];
    for (std::size_t i = 0; i < lines.Size(); ++i) {
      if (lines[i]["text"].String().find(what) != std::string::npos) return true;
    }
    return false;
  }

  // A box on the service (0 the ExchangeBox, 1 the SafeBox).
  std::multiset<int> Box(int location) {
    // A different account looks at the box, so the session of the account under test is left
    // alone. This shows what the service holds rather than what the panel believes.
    server::testing::Peer observer(server_->Port());
    EXPECT_TRUE(observer.Login(20009, "observer", kCode));
    // A multiset, because the same card can lie in several slots and the tests compare counts.
    return server::testing::GroupCards(
        observer.Body("/cgi-bin/card_user_infoget", std::string("opuin=") + kQq + "&field=1&code=&r="), location);
  }
  std::multiset<int> ExchangeBox() { return Box(0); }

  std::unique_ptr<OutputPipe> output_;
  std::unique_ptr<headless::SharedOutput> shared_;
  std::shared_ptr<const std::vector<gamedata::ThemeEntry>> themes_;
  std::vector<int> cards_;
  int input_ = -1, typing_ = -1;
  headless::HeadlessIo io_;
  std::atomic<bool> stop_{false};
  // Set and cleared by the attach callback and read by the test's thread; null outside a run.
  std::atomic<panel::PanelAccounts*> accounts_{nullptr};
  std::thread runner_;
  std::unique_ptr<panel::PanelServer> panel_;
  std::unique_ptr<httplib::Client> client_http_;
  std::string cookie_;
  std::string csrf_;
};

// What the window's page 功能开关 and button 生成 write into a copy of the same config.ini.
class WindowWriter {
 public:
  // Each new writer is bound to the settings file in the folder, so what it loads is what the
  // previous step left there.
  explicit WindowWriter(const std::filesystem::path& folder) { context_.UseSettings(settings::SettingsFile(folder, kQq)); }
  ui::MainWindow window;
  gamedata::GameContext& Context() { return context_; }

 private:
  // Must stay below `window`: members are initialised in the order of their declaration, and the
  // context refers to the window's activity log.
  gamedata::GameContext context_{window.info.activityLog};
};

// Makes the same changes twice, through the panel on the account's file and through the window's
// code on a copy, and compares the two files after each step. Later steps build on what earlier
// ones wrote.
TEST_F(PanelActions, SwitchesAndOrdersAreWrittenAsTheWindowWritesThemAndRefusedChangesWriteNothing) {
  // 其他 is a key the program does not write itself here; it has to survive both rewrites. The empty
  // and the filled order cover replacing either kind of value.
  const std::string original =
      "自动取卡=1\r\n自动炼卡=0\r\n偷炉炼卡顺序=\r\n其他=保留\r\n自炉炼卡顺序=" + std::to_string(cards_[2]) + "|\r\n";
  PrepareAccount(original);
  const std::filesystem::path reference = dir_.Path() / "reference" / kQq;
  std::filesystem::create_directories(reference);
  // Copied before Run, so both files start from the same bytes whatever the account does to its
  // own.
  std::filesystem::copy_file(ConfigIni(), reference / "config.ini");
  Run();

  // 保存 of page 功能开关 after the same changes.
  const Answer switches = Post("switches", FormEncode("自动取卡") + "=0&" + FormEncode("指定换卡号") + "=1&" +
                                               FormEncode("自动购卡") + "=1&" + FormEncode("指定偷炉炼账号") +
                                               "=20002&" + FormEncode("指定小号") + "=" + FormEncode("20003,20004"));
  ASSERT_EQ(switches.status, 200) << switches.body;
  EXPECT_EQ(switches.json["switches"][text::Gb18030ToUtf8(settings::keys::kSecondaryAccounts)].String(), "20003,20004");
  {
    WindowWriter writer(reference);
    ui::SwitchesPage& page = writer.window.switches;
    // Loading first fills the page from the file, so the switches that are not touched below are
    // saved with their old values.
    stoves::LoadSwitches(page, writer.Context());
    page.autoCollectBox.SetChecked(false);
    page.exchangeAccountBox.SetChecked(true);
    page.autoBuyBox.SetChecked(true);
    page.stealAccountEdit.SetText("20002");
    // The window takes one account per line where the panel takes commas; both must end up as the
    // same bytes in the file.
    page.secondaryAccountsEdit.SetText("20003\r\n20004");
    stoves::SaveSwitches(page, writer.Context());
  }
  EXPECT_EQ(ReadFile(ConfigIni()), ReadFile(reference / "config.ini"));

  // 生成 after the same orders were put into the boxes.
  const std::string refineOrder = std::to_string(cards_[0]) + "|" + std::to_string(cards_[1]) + "|";
  const std::string stealOrder = std::to_string(cards_[1]);
  const Answer orders = Post("orders", FormEncode("自炉炼卡顺序") + "=" + FormEncode(refineOrder) + "&" +
                                           FormEncode("偷炉炼卡顺序") + "=" + FormEncode(stealOrder));
  ASSERT_EQ(orders.status, 200) << orders.body;
  EXPECT_EQ(orders.json["messages"][0].String(), "生成成功");
  {
    WindowWriter writer(reference);
    ui::StovePage& stove = writer.window.stove;
    stoves::LoadOrders(stove, writer.Context());
    // The window's boxes hold card names while the panel is sent numbers. OrderToNames translates
    // the same order for the window, and GenerateOrders has to arrive at the same file.
    stove.refineOrderEdit.SetText(stoves::OrderToNames(refineOrder, gamedata::Catalogue()));
    stove.stealOrderEdit.SetText(stoves::OrderToNames(stealOrder, gamedata::Catalogue()));
    stoves::GenerateOrders(stove, writer.Context());
  }
  // Kept as the baseline for the refused changes below.
  const std::string written = ReadFile(ConfigIni());
  EXPECT_EQ(written, ReadFile(reference / "config.ini"));
  EXPECT_NE(written.find(text::Gb("其他=保留")), std::string::npos) << written;

  // Refused: an order with markup in it, and a change without the session's token.
  const Answer markup =
      Post("orders", FormEncode("自炉炼卡顺序") + "=" + FormEncode("1|<script>alert(1)</script>|"));
  EXPECT_EQ(markup.status, 400) << markup.body;
  EXPECT_EQ(markup.body.find('<'), std::string::npos) << markup.body;
  EXPECT_NE(markup.json["error"].String().find("<script>alert(1)</script>"), std::string::npos) << markup.body;
  const Answer noToken = Post("switches", FormEncode("自动取卡") + "=1", false);
  EXPECT_EQ(noToken.status, 403) << noToken.body;
  EXPECT_EQ(ReadFile(ConfigIni()), written) << "nothing was written";

  // The planner: its tree, and its order written as 写入顺序 writes it.
  const Answer plan = Post("plan", "card=" + std::to_string(cards_[2]) + "&write=1");
  ASSERT_EQ(plan.status, 200) << plan.body;
  EXPECT_TRUE(plan.json["plan"]["planned"].Bool()) << plan.body;
  // The tree begins with the planned card itself, followed by its sources.
  EXPECT_EQ(plan.json["plan"]["tree"][0]["card"].Int(), cards_[2]);
  EXPECT_EQ(plan.json["plan"]["tree"].Size(), 4u) << "the card and its three sources";
  EXPECT_TRUE(plan.json["written"].Bool());
  // The answer is UTF-8 and the file is not, so the expected line is converted before the search.
  // The \r\n at its end rules out a longer order that merely starts the same way.
  EXPECT_NE(ReadFile(ConfigIni()).find(text::Gb("自炉炼卡顺序=" + plan.json["plan"]["orderText"].String() + "\r\n")),
            std::string::npos);
  EXPECT_TRUE(HasLine(plan, "[规划]【" + NameOf(cards_[2]) + "】")) << plan.body;

  // 按顺序开炉 and 抽卡 tell what came of them, whatever it was.
  const Answer start = Post("start", "");
  ASSERT_EQ(start.status, 200) << start.body;
  EXPECT_TRUE(HasLine(start, "[开炉]")) << start.body;
  const Answer draw = Post("draw", "");
  ASSERT_EQ(draw.status, 200) << draw.body;
  // A draw may report through activity lines or through messages, so the two are counted together.
  EXPECT_GT(draw.json["lines"].Size() + draw.json["messages"].Size(), 0u) << draw.body;
}

// The ExchangeBox is laid out so that the steps do not disturb each other: slots 0 to 2 feed the
// refine started beforehand, 3 to 5 hold the sources for the panel's refine, 7 the card to move
// and 9 the card to sell. Slot 8 stays empty for the refused sale.
TEST_F(PanelActions, RefineCollectSellAndMoveAreDoneOnTheServiceAndToldInTheActivityLines) {
  // Automatic collecting and refining are off, so the cards move only when the test asks for it.
  PrepareAccount("自动取卡=0\r\n自动炼卡=0\r\n");
  StartRefine(cards_[0]);
  // The sources of cards_[1] for a refine through the panel, and a card to sell.
  int slot = 3;
  for (int source : SourcesOf(cards_[1])) PutCard(0, slot++, source);
  const int sold = SourcesOf(cards_[2]).at(0);
  PutCard(0, 9, sold);
  const int moved = SourcesOf(cards_[2]).at(1);
  PutCard(0, 7, moved);
  // Started after the cards are placed, so the account finds them when it logs in.
  Run();

  const Answer refine = Post("refine", "card=" + std::to_string(cards_[1]));
  ASSERT_EQ(refine.status, 200) << refine.body;
  EXPECT_EQ(refine.json["outcome"].String(), "started") << refine.body;
  EXPECT_TRUE(HasLine(refine, "【" + NameOf(cards_[1]) + "】")) << refine.body;
  for (int source : SourcesOf(cards_[1])) EXPECT_EQ(ExchangeBox().count(source), 0u) << "in the stove now";

  // Collected once ready: before, the panel says it is not.
  int stove = 0;
  const auto end = std::chrono::steady_clock::now() + 60s;
  // Refines take 3 seconds here, so 60 leaves ample room on a slow machine. Polling every 200 ms
  // makes it likely that the unfinished state is seen too.
  while (stove == 0 && std::chrono::steady_clock::now() < end) {
    const JsonValue snapshot = Snapshot();
    const JsonValue& rows = snapshot["stoves"]["rows"];
    for (std::size_t i = 0; i < rows.Size(); ++i) {
      // The refine started through the panel occupies a stove as well, so the row is picked by its
      // card.
      if (rows[i]["cardId"].Int() != cards_[0]) continue;
      if (!rows[i]["ready"].Bool()) {
        // Collecting too early is answered with 409.
        EXPECT_EQ(Post("collect", "slot=" + std::to_string(rows[i]["slot"].Int())).status, 409);
      } else {
        stove = static_cast<int>(rows[i]["slot"].Int());
      }
    }
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_NE(stove, 0) << "the refine finished";
  const Answer collect = Post("collect", "slot=" + std::to_string(stove));
  ASSERT_EQ(collect.status, 200) << collect.body;
  EXPECT_TRUE(HasLine(collect, "[取卡]您从炼卡炉取出【" + NameOf(cards_[0]) + "】魔法卡片")) << collect.body;
  EXPECT_EQ(ExchangeBox().count(cards_[0]), 1u);

  // A sale is only done once confirmed; unconfirmed, the answer says what would be done.
  const std::multiset<int> before = ExchangeBox();
  // Without confirm=1 the answer is 409 with a question that names the card, and the box must be
  // unchanged.
  const Answer ask = Post("sell", "box=0&slot=9");
  EXPECT_EQ(ask.status, 409) << ask.body;
  EXPECT_NE(ask.json["confirm"].String().find(NameOf(sold)), std::string::npos) << ask.body;
  EXPECT_EQ(ExchangeBox(), before) << "nothing was sold";
  // Confirming does not help when the slot has no card.
  EXPECT_EQ(Post("sell", "box=0&slot=8&confirm=1").status, 409) << "an empty slot";
  const Answer sell = Post("sell", "box=0&slot=9&confirm=1");
  ASSERT_EQ(sell.status, 200) << sell.body;
  EXPECT_TRUE(HasLine(sell, NameOf(sold))) << sell.body;
  // One fewer rather than none, which also holds if the box has another copy of the card.
  EXPECT_EQ(ExchangeBox().count(sold), before.count(sold) - 1);

  // A move too.
  const Answer askMove = Post("move", "box=0&slot=7");
  EXPECT_EQ(askMove.status, 409) << askMove.body;
  EXPECT_NE(askMove.json["confirm"].String().find(NameOf(moved)), std::string::npos) << askMove.body;
  // Checked before confirming, so the card seen in the SafeBox afterwards must have come from the
  // confirmed move.
  EXPECT_EQ(Box(1).count(moved), 0u);
  const Answer move = Post("move", "box=0&slot=7&confirm=1");
  ASSERT_EQ(move.status, 200) << move.body;
  EXPECT_EQ(Box(1).count(moved), 1u) << move.body;
  // Together with the line above this shows a move and not a copy.
  EXPECT_EQ(ExchangeBox().count(moved), 0u);
}

// The goal is kept in two files: its theme and on/off state in the account's config.ini, the coin
// floor in tallowby.ini. The test follows both through refused input, a start, a stop and a change
// of the floor alone.
TEST_F(PanelActions, AGoalIsStartedWithItsCoinFloorAndStoppedAndBadInputChangesNothing) {
  PrepareAccount("自动取卡=0\r\n自动炼卡=0\r\n");
  // Gives the file a section that has nothing to do with goals, so the test can see that writing
  // the floor leaves it in place.
  std::ofstream(IniFile(), std::ios::binary) << "[hosts]\r\nserver=" << HostPort() << "\r\n";
  Run();
  const int theme = std::stoi(gamedata::Catalogue().Card(cards_[0]).themeId);
  // Read after Run, so anything the account writes while logging in is already part of the
  // baseline.
  const std::string config = ReadFile(ConfigIni());
  const std::string ini = ReadFile(IniFile());

  struct Refused {
    const char* form;
    const char* error;  // a part of the error
  };
  // Covers missing, malformed, out-of-range, contradictory, repeated and unknown fields. An empty
  // keep-coins is refused rather than read as 0, and 1000000000000 is beyond the accepted range.
  const Refused refused[] = {
      {"", "give theme, stop=1 or keep-coins"},
      {"theme=abc", "unknown theme: abc"},
      {"theme=0", "unknown theme: 0"},
      {"theme=101", "unknown theme: 101"},
      {"theme=1&stop=1", "do not go together"},
      {"stop=2", "stop is 0 or 1"},
      {"keep-coins=-5", "keep-coins is a number of coins"},
      {"keep-coins=1000000000000", "keep-coins is a number of coins"},
      {"keep-coins=", "keep-coins is a number of coins"},
      {"theme=1&theme=2", "given twice"},
      {"coins=5", "unknown field: coins"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.form);
    const Answer answer = Post("goal", r.form);
    EXPECT_EQ(answer.status, 400) << answer.body;
    EXPECT_NE(answer.json["error"].String().find(r.error), std::string::npos) << answer.body;
  }
  // Compared once after the loop, so a write by one of the refused requests would show here.
  EXPECT_EQ(ReadFile(ConfigIni()), config) << "nothing was written";
  EXPECT_EQ(ReadFile(IniFile()), ini);

  const Answer start = Post("goal", "theme=" + std::to_string(theme) + "&keep-coins=250");
  ASSERT_EQ(start.status, 200) << start.body;
  EXPECT_EQ(start.json["goal"]["themeId"].Int(), theme) << start.body;
  EXPECT_EQ(start.json["goal"]["themeName"].String(), text::Gb18030ToUtf8(gamedata::Catalogue().Theme(theme).name));
  EXPECT_NE(start.json["goal"]["state"].String(), "off") << start.body;
  EXPECT_EQ(start.json["keepCoins"].Int(), 250);
  // Compared as a whole: the new section is appended at the end and the bytes before it stay as
  // they were.
  EXPECT_EQ(ReadFile(IniFile()), ini + "[goal]\r\nkeep-coins=250\r\n") << "the other lines kept";
  const std::string stored = ReadFile(ConfigIni());
  EXPECT_NE(stored.find(text::Gb("目标套装=" + std::to_string(theme) + "\r\n")), std::string::npos) << stored;
  EXPECT_NE(stored.find(text::Gb("目标开启=1\r\n")), std::string::npos) << stored;
  const auto end = std::chrono::steady_clock::now() + 30s;
  // The answer to the request can be ahead of the snapshot, so the test waits up to 30 seconds. If
  // the time runs out, the check after the loop reports it.
  while (Snapshot()["goal"]["themeId"].Int() != theme && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(Snapshot()["goal"]["themeId"].Int(), theme) << "the snapshot shows the goal too";

  // Stopping switches only the state: the theme and the floor of 250 must both still be there.
  const Answer stop = Post("goal", "stop=1");
  ASSERT_EQ(stop.status, 200) << stop.body;
  EXPECT_EQ(stop.json["goal"]["state"].String(), "off") << stop.body;
  EXPECT_EQ(stop.json["goal"]["themeId"].Int(), theme) << "the theme stays chosen";
  EXPECT_EQ(stop.json["keepCoins"].Int(), 250);
  EXPECT_NE(ReadFile(ConfigIni()).find(text::Gb("目标开启=0\r\n")), std::string::npos);

  // The floor can be changed without naming a theme or stopping. Zero is a valid amount, unlike
  // the empty and negative values above, and is written out as keep-coins=0 instead of removing
  // the line.
  const Answer floor = Post("goal", "keep-coins=0");
  ASSERT_EQ(floor.status, 200) << floor.body;
  EXPECT_EQ(floor.json["keepCoins"].Int(), 0);
  EXPECT_NE(ReadFile(IniFile()).find("keep-coins=0\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tallowby::e2e
