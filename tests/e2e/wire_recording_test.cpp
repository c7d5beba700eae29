// SPDX-License-Identifier: GPL-3.0-or-later
// What the client sends in one whole session, byte for byte: start-up and login, the profile and
// both boxes, a refine that buys its missing source, the stoves, a collect, a steal and its
// collect, a market exchange and a purchase, a draw, moves both ways, a sale and the secondary
// accounts, all driven through the window's menus, lists and buttons against the local game
// service. A recording proxy between the client and the service keeps every request (request
// line, header lines, body) in order; the whole recording must equal
// tests/e2e/fixtures/session.wire.
//
// The service runs deterministically: a fixed captcha, seed and clock (with the seed in test mode
// it hands out the same cookies every run), the time zone UTC, and the client's own clock fixed.
// The one thing that cannot be fixed is the proxy's port, a free one chosen at each run: it is
// written as 127.0.0.1:##### (five characters, as wide as the port, so every Content-Length
// still matches its body).
//
// To record the file anew (after a change that is meant to change the wire):
//     TALLOWBY_RECORD_WIRE=1 build/tests/e2e/e2e_tests --gtest_filter='WireRecording.*'
// and look at the difference in git before committing it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gamedata/card_catalogue.h"
#include "support/client_fixture.h"
#include "support/recording_proxy.h"
#include "text/encoding.h"
#include "text/text.h"
#include "ui/pages/boxes_page.h"
#include "ui/pages/stove_page.h"

#ifndef TALLOWBY_E2E_FIXTURES
#error "TALLOWBY_E2E_FIXTURES names the folder of the recorded session"
#endif

namespace tallowby::e2e {
namespace {

using text::Gb;

constexpr char kOwn[] = "10001";
constexpr char kFriend[] = "20002";
constexpr char kSecondary[] = "30003";
constexpr int kRefineSeconds = 60;
// Monday 2 March 2026, 12:00 UTC: within the stealing hours, and it fixes the market's offer.
constexpr std::int64_t kStart = 1772452800;
constexpr char kPortMask[] = "#####";

const std::string kGoldenPath = std::string(TALLOWBY_E2E_FIXTURES) + "/session.wire";

// One request of the recording and the step of the session that sent it.
struct Sent {
  std::string step;
  std::string bytes;
  bool operator==(const Sent&) const = default;
};

// The file: a comment, then for each request a line "-- <step>, <n> bytes", its bytes, and a
// line end of the file's own.
std::string WireFile(const std::vector<Sent>& sent) {
  std::string file =
      "# Every request of the client in one whole session against the local game service, byte for byte,\n"
      "# made by tests/e2e/wire_recording_test.cpp (TALLOWBY_RECORD_WIRE=1 writes it anew).\n";
  for (const Sent& one : sent) {
    file += "-- " + one.step + ", " + std::to_string(one.bytes.size()) + " bytes\n" + one.bytes + "\n";
  }
  return file;
}

// The requests of a file written by WireFile; an unreadable rest ends up as one request saying so.
std::vector<Sent> ReadWireFile(const std::string& file) {
  std::vector<Sent> sent;
  std::size_t at = 0;
  while (at < file.size()) {
    const std::size_t end = file.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = file.substr(at, end - at);
    at = end + 1;
    if (line.starts_with("#")) continue;
    const std::size_t comma = line.rfind(", ");
    if (!line.starts_with("-- ") || comma == std::string::npos || !line.ends_with(" bytes")) {
      sent.push_back({"(unreadable line)", line});
      break;
    }
    const std::size_t size = static_cast<std::size_t>(text::ToInt64(line.substr(comma + 2)));
    sent.push_back({line.substr(3, comma - 3), file.substr(at, size)});
    at += size + 1;
  }
  return sent;
}

// Bytes as a person reads them: printable ASCII as it is, a line end as "\r\n" and a break, every
// other byte in hex.
std::string Readable(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out += "\\r\\n\n    ";
      ++i;
    } else if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string FirstDifference(const std::vector<Sent>& expected, const std::vector<Sent>& actual) {
  std::size_t n = 0;
  while (n < expected.size() && n < actual.size() && expected[n] == actual[n]) ++n;
  std::ostringstream out;
  out << "the session sent " << actual.size() << " requests, the recording holds " << expected.size()
      << "; the first " << n << " are the same.\n";
  const auto show = [&](const char* which, const std::vector<Sent>& list) {
    if (n >= list.size()) {
      out << which << ": (none)\n";
      return;
    }
    out << which << " (request " << n + 1 << ", step \"" << list[n].step << "\", " << list[n].bytes.size()
        << " bytes):\n    " << Readable(list[n].bytes) << "\n";
  };
  show("recorded", expected);
  show("sent now", actual);
  if (n < expected.size() && n < actual.size()) {
    const std::string& a = expected[n].bytes;
    const std::string& b = actual[n].bytes;
    std::size_t byte = 0;
    while (byte < a.size() && byte < b.size() && a[byte] == b[byte]) ++byte;
    out << "they part at byte " << byte << "\n";
  }
  return out.str();
}

// Where the session runs: the service through the recording proxy, in UTC, with both clocks still.
class WireRecording : public ClientFixture {
 protected:
  void ConfigureService(server::ServerOptions& options) override {
    options.fixedTime = kStart;
    options.refineSeconds = kRefineSeconds;
  }

  void SetUp() override {
    const char* zone = std::getenv("TZ");
    savedZone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ClientFixture::SetUp();
    if (HasFatalFailure()) return;
    proxy_ = std::make_unique<testing::RecordingProxy>(server_->Port());
    transport::SetHosts(transport::HostConfigForServer(proxy_->HostPort()));
    runtime::CurrentServices().now = [] { return runtime::LocalTime{2026, 3, 2, 12, 0, 0}; };
  }

  void TearDown() override {
    ClientFixture::TearDown();
    proxy_.reset();
    if (savedZone_) {
      ::setenv("TZ", savedZone_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

  // Runs one step of the session; its requests are told apart by its name.
  void Step(const std::string& name, const std::function<void()>& work) {
    const std::size_t before = proxy_->Requests().size();
    work();
    steps_.push_back({name, before});
  }

  // The recording so far, each request with its step, the proxy's port masked.
  std::vector<Sent> Recording() const {
    const std::vector<std::string> requests = proxy_->Requests();
    std::vector<Sent> sent;
    for (std::size_t k = 0; k < requests.size(); ++k) {
      std::string step = "(after the last step)";
      for (const auto& [name, from] : steps_) {
        if (k >= from) step = name;
      }
      std::string bytes = requests[k];
      for (const std::string& port : {proxy_->HostPort(), "127.0.0.1%3A" + std::to_string(proxy_->Port())}) {
        const std::string masked = port.substr(0, port.size() - 5) + kPortMask;
        for (std::size_t at = bytes.find(port); at != std::string::npos; at = bytes.find(port, at + masked.size())) {
          bytes.replace(at, port.size(), masked);
        }
      }
      sent.push_back({step, std::move(bytes)});
    }
    return sent;
  }

  void Put(const std::string& qq, int box, int slot, int id) {
    ASSERT_TRUE(Control("/test/card", "qq=" + qq + "&box=" + std::to_string(box) + "&slot=" + std::to_string(slot) +
                                          "&id=" + std::to_string(id)));
  }

  void EmptyBoxes(const std::string& qq) {
    for (int slot = 0; slot < 10; ++slot) Put(qq, 0, slot, 0);
    for (int slot = 0; slot < 20; ++slot) Put(qq, 1, slot, 0);
  }

  void SetClock(std::int64_t unixTime) { ASSERT_TRUE(Control("/test/time", "now=" + std::to_string(unixTime))); }

  ui::MainWindow& Window() { return client_->Window(); }

  static int RowOf(const ui::ListView& list, int column, const std::string& value) {
    for (int row = 0; row < list.RowCount(); ++row) {
      if (list.Cell(row, column) == value) return row;
    }
    return -1;
  }

  // Picks `id`'s theme in `chooser`, then right-clicks the card's row of `list` and chooses `item`.
  static void ChooseOnCard(ui::ComboBox& chooser, ui::ListView& list, int idColumn, ui::Menu& menu, int id,
                           const char* item) {
    const std::string themeId = gamedata::Catalogue().Card(id).themeId;
    for (int index = 0; index < chooser.Count(); ++index) {
      if (std::to_string(chooser.ItemData(index)) == themeId) chooser.ChooseItem(index);
    }
    const int row = RowOf(list, idColumn, std::to_string(id));
    ASSERT_GE(row, 0) << "card " << id << " is not listed";
    list.RightClick(row);
    menu.Choose(item);
  }

  bool Logged(const std::string& utf8) const {
    return client_->Window().info.activityLog.Text().find(Gb(utf8)) != std::string::npos;
  }

  std::unique_ptr<testing::RecordingProxy> proxy_;
  std::vector<std::pair<std::string, std::size_t>> steps_;

 private:
  std::optional<std::string> savedZone_;
};

std::vector<int> SourcesOf(int target) {
  std::vector<int> ids;
  for (const std::string& id : text::Split(gamedata::Catalogue().Recipe(target).requiredIds, ",")) {
    ids.push_back(static_cast<int>(text::ToInt64(id)));
  }
  return ids;
}

// The first refinable cards whose three sources are different market cards (price 10) and that
// share no source with each other.
std::vector<int> RefinableFromMarketCards(std::size_t count) {
  const gamedata::CardCatalogue& catalogue = gamedata::Catalogue();
  std::vector<int> targets;
  std::vector<int> used;
  for (int id = 1; id <= gamedata::CardCatalogue::kMaxRecipeId && targets.size() < count; ++id) {
    const std::vector<int> sources = SourcesOf(id);
    if (sources.size() != 3 || sources[0] == sources[1] || sources[1] == sources[2] || sources[0] == sources[2]) {
      continue;
    }
    bool fits = true;
    for (const int source : sources) {
      fits = fits && source > 0 && catalogue.Card(source).price == "10" &&
             std::find(used.begin(), used.end(), source) == used.end();
    }
    if (!fits) continue;
    targets.push_back(id);
    used.insert(used.end(), sources.begin(), sources.end());
  }
  return targets;
}

TEST_F(WireRecording, AWholeSessionSendsTheRecordedBytes) {
  for (const char* qq : {kOwn, kFriend, kSecondary}) {
    ASSERT_TRUE(Control("/test/account", std::string("qq=") + qq + "&password=secret"));
  }
  app::Client& client = NewClient();
  loginScript = TypeLogin(kOwn, "secret", kCode);
  Step("start-up and login", [&] { ASSERT_TRUE(client.RunCreationSequence()); });

  // The account as the rest of the session needs it, set on the service directly.
  const std::vector<int> targets = RefinableFromMarketCards(2);
  ASSERT_EQ(targets.size(), 2u);
  const int refined = targets[0], stolen = targets[1];
  const std::vector<int> refineSources = SourcesOf(refined), stealSources = SourcesOf(stolen);
  constexpr int kSold = 15, kExchanged = 16, kMovedToSafeBox = 17, kMovedToExchangeBox = 18;
  EmptyBoxes(kOwn);
  ASSERT_TRUE(Control("/test/money", std::string("qq=") + kOwn + "&money=1000"));
  ASSERT_TRUE(Control("/test/randchance", std::string("qq=") + kOwn + "&randchance=1"));
  Put(kOwn, 0, 0, refineSources[0]);
  Put(kOwn, 1, 0, refineSources[1]);  // the third is bought when the refine finds it missing
  for (int k = 0; k < 3; ++k) Put(kOwn, 0, 1 + k, stealSources[k]);
  Put(kOwn, 0, 4, kSold);
  Put(kOwn, 0, 5, kExchanged);
  Put(kOwn, 0, 6, kMovedToSafeBox);
  Put(kOwn, 1, 1, kMovedToExchangeBox);
  EmptyBoxes(kSecondary);
  Put(kSecondary, 0, 2, 21);
  Put(kSecondary, 0, 7, 22);
  ASSERT_TRUE(Control("/test/exch", std::string("qq=") + kSecondary + "&exch=5,6,0,0"));

  ui::MainWindow& window = Window();
  Step("switches saved", [&] {
    ui::SwitchesPage& switches = window.switches;
    switches.autoBuyBox.SetChecked(true);
    switches.stealAccountBox.SetChecked(true);
    switches.stealAccountEdit.SetText(kFriend);
    switches.secondaryAccountsEdit.SetText(kSecondary);
    switches.saveSwitchesButton.Click();
  });
  Step("profile and both boxes", [&] {
    window.boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kRefresh);
    window.safeBox.safeBoxMenu.Choose(ui::SafeBoxMenuItem::kRefresh);
  });
  Step("refine buying the missing source", [&] {
    ChooseOnCard(window.stove.recipeThemeChooser, window.stove.recipeList, ui::RecipeColumn::kCardId,
                 window.stove.refineMenu, refined, ui::RefineMenuItem::kRefine);
  });
  SetClock(kStart + kRefineSeconds + 1);
  Step("stoves", [&] { window.stove.stoveMenu.Choose(ui::StoveMenuItem::kRefresh); });
  Step("collect", [&] {
    ui::ListView& stoves = window.stove.stoveList;
    const int row = RowOf(stoves, ui::StoveColumn::kCardId, std::to_string(refined));
    ASSERT_GE(row, 0);
    stoves.RightClick(row);
    window.stove.stoveMenu.Choose(ui::StoveMenuItem::kCollect);
  });
  Step("steal", [&] {
    ChooseOnCard(window.stove.recipeThemeChooser, window.stove.recipeList, ui::RecipeColumn::kCardId,
                 window.stove.refineMenu, stolen, ui::RefineMenuItem::kSteal);
  });
  SetClock(kStart + 2 * (kRefineSeconds + 1));
  Step("collect from the friend's stove", [&] {
    window.stove.stoveMenu.Choose(ui::StoveMenuItem::kRefresh);
    ui::ListView& stoves = window.stove.stoveList;
    const int row = RowOf(stoves, ui::StoveColumn::kCardId, std::to_string(stolen));
    ASSERT_GE(row, 0);
    stoves.RightClick(row);
    window.stove.stoveMenu.Choose(ui::StoveMenuItem::kCollect);
  });
  Step("market exchange", [&] {
    window.market.marketList.RightClick(0);
    window.market.marketMenu.Choose(ui::MarketMenuItem::kExchange);
    ui::ListView& box = window.boxes.exchangeBoxList;
    const int row = RowOf(box, ui::BoxColumn::kCardId, std::to_string(kExchanged));
    ASSERT_GE(row, 0);
    box.Pick(row);
  });
  Step("market purchase", [&] {
    ChooseOnCard(window.purchase.purchaseThemeChooser, window.purchase.purchaseList, ui::PurchaseColumn::kCardId,
                 window.purchase.purchaseMenu, refineSources[2], ui::PurchaseMenuItem::kBuy);
  });
  Step("draw", [&] { window.info.drawButton.Click(); });
  Step("moves both ways", [&] {
    ui::ListView& exchangeBox = window.boxes.exchangeBoxList;
    exchangeBox.Select(RowOf(exchangeBox, ui::BoxColumn::kCardId, std::to_string(kMovedToSafeBox)));
    window.boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kMoveToSafeBox);
    ui::ListView& safeBox = window.safeBox.safeBoxList;
    safeBox.Select(RowOf(safeBox, ui::BoxColumn::kCardId, std::to_string(kMovedToExchangeBox)));
    window.safeBox.safeBoxMenu.Choose(ui::SafeBoxMenuItem::kMoveToExchangeBox);
  });
  Step("sale", [&] {
    ui::ListView& exchangeBox = window.boxes.exchangeBoxList;
    exchangeBox.Select(RowOf(exchangeBox, ui::BoxColumn::kCardId, std::to_string(kSold)));
    window.boxes.exchangeBoxMenu.Choose(ui::ExchangeBoxMenuItem::kSellOne);
  });
  Step("secondary accounts", [&] { window.secondary.refreshSecondaryButton.Click(); });

  // A recording is only worth keeping of a session in which everything went through.
  for (const char* line : {"[购卡]你成功购买【", "[炼卡]你增加要练【", "[取卡]您从炼卡炉取出【", "[成功]你偷得好友【",
                           "[偷卡]您从", "[市场换卡]交换成功", "[抽卡]成功抽取【", "[卖卡]卖掉【"}) {
    EXPECT_TRUE(Logged(line)) << "not logged: " << line;
  }
  EXPECT_GE(RowOf(window.safeBox.safeBoxList, ui::BoxColumn::kCardId, std::to_string(kMovedToSafeBox)), 0);
  EXPECT_GE(RowOf(window.boxes.exchangeBoxList, ui::BoxColumn::kCardId, std::to_string(kMovedToExchangeBox)), 0);
  EXPECT_EQ(window.secondary.secondaryList.RowCount(), 2);
  ASSERT_EQ(messages_.size(), 1u) << "only the market's prompt to pick the card to give";
  EXPECT_EQ(messages_[0].text, Gb("请选择需要交换的卡片"));
  ASSERT_FALSE(HasFailure()) << "the session did not go through; nothing is compared";

  const std::vector<Sent> sent = Recording();
  if (const char* record = std::getenv("TALLOWBY_RECORD_WIRE"); record && std::string(record) == "1") {
    std::ofstream(kGoldenPath, std::ios::binary) << WireFile(sent);
    GTEST_SKIP() << "recorded " << sent.size() << " requests into " << kGoldenPath;
  }
  std::ifstream in(kGoldenPath, std::ios::binary);
  ASSERT_TRUE(in) << kGoldenPath << " is missing; TALLOWBY_RECORD_WIRE=1 records it";
  const std::vector<Sent> recorded = ReadWireFile(std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_TRUE(recorded == sent) << FirstDifference(recorded, sent);
}

}  // namespace
}  // namespace tallowby::e2e
