// SPDX-License-Identifier: GPL-3.0-or-later
// How well the stove automation keeps four stoves busy, in real time: the local game service runs
// in this process with a running clock and short refine times, a client core logs in and refines a
// long order unattended, and its timers are driven the way the Qt event loop drives them. Every
// card-game request passes through a recording proxy, and the figures are computed from that log
// and the service's own times: how much of the time the stoves were refining, and how long after
// a card became ready its collect request arrived.

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/client.h"
#include "gamedata/card_catalogue.h"
#include "runtime/pending_events.h"
#include "runtime/services.h"
#include "server/game_server.h"
#include "settings/settings_file.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/hosts.h"
#include "transport/http_client.h"
#include "ui/main_window.h"

namespace tallowby::bench {
namespace {

using WallClock = std::chrono::system_clock;
using SteadyClock = std::chrono::steady_clock;
namespace keys = settings::keys;

constexpr char kQq[] = "10001";
constexpr char kCode[] = "K7PX";
constexpr int kOwnStoves = 4;
constexpr int kExchangeSlots = 10;
constexpr int kSafeSlots = 20;

struct Options {
  int seconds = 120;
  int refineSeconds = 3;
  int orderLength = 600;
  int latencyMs = 0;
  bool help = false;
  std::string error;
};

const char kHelp[] =
    "usage: tallowby_stove_bench [--seconds N] [--refine-seconds N] [--order-length N] [--latency-ms N]\n"
    "\n"
    "Runs the local game service (real clock, every refine taking --refine-seconds) and a client\n"
    "core with four own stoves, auto-collect, auto-refine and auto-buy on and a refine order of\n"
    "--order-length cheap cards, for --seconds of real time, driving the client's timers like the\n"
    "Qt event loop. Prints the stoves' utilisation and the delay from a card becoming ready on the\n"
    "service clock to its collect request.\n"
    "\n"
    "  --seconds N          how long the automation runs (default 120)\n"
    "  --refine-seconds N   the service's time for every refine, N >= 1 (default 3)\n"
    "  --order-length N     heads in the refine order (default 600)\n"
    "  --latency-ms N       hold every card-game request N ms before it reaches the service, as a\n"
    "                       distant game server would (default 0)\n"
    "  --help               this text\n";

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    int* target = arg == "--seconds"          ? &options.seconds
                  : arg == "--refine-seconds" ? &options.refineSeconds
                  : arg == "--order-length"   ? &options.orderLength
                  : arg == "--latency-ms"     ? &options.latencyMs
                                              : nullptr;
    if (!target) {
      options.error = "unknown option " + arg;
      return options;
    }
    if (i + 1 >= argc) {
      options.error = arg + " needs a number";
      return options;
    }
    char* end = nullptr;
    const long value = std::strtol(argv[++i], &end, 10);
    const long lowest = target == &options.latencyMs ? 0 : 1;
    if (*end != '\0' || value < lowest || value > 1000000) {
      options.error = arg + " needs a number from " + std::to_string(lowest) + " to 1000000";
      return options;
    }
    *target = static_cast<int>(value);
  }
  return options;
}

double WallSeconds() { return std::chrono::duration<double>(WallClock::now().time_since_epoch()).count(); }

// The value of attribute `name` in `text` from `from` on ("" when absent).
std::string Attribute(const std::string& text, const std::string& name, std::size_t from = 0) {
  const std::string key = name + "=\"";
  std::size_t at = text.find(key, from);
  while (at != std::string::npos && at > 0 && text[at - 1] != ' ' && text[at - 1] != '<') at = text.find(key, at + 1);
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size();
  return text.substr(start, text.find('"', start) - start);
}

// A form field of a request body ("" when absent).
std::string Field(const std::string& body, const std::string& name) {
  for (const std::string& pair : text::Split(body, "&")) {
    if (pair.starts_with(name + "=")) return pair.substr(name.size() + 1);
  }
  return {};
}

// One card-game exchange as the proxy saw it; times are Unix seconds with fractions.
struct Exchange {
  double sent = 0;      // the request went on to the service (after any added latency)
  double answered = 0;  // the service's answer was back at the proxy
  std::string endpoint;
  std::string body;
  std::string answer;
};

// Stands between the client and the card-game host, records every exchange, and takes collected
// cards out of the ExchangeBox at once (the service's control endpoint), so a run of hundreds of
// cards never fills the ten-slot box: the box-full stop would measure the box, not the stoves.
class RecordingProxy {
 public:
  RecordingProxy(int servicePort, int latencyMs) : servicePort_(servicePort), latency_(latencyMs) {
    const auto forward = [this](const httplib::Request& request, httplib::Response& reply) { Forward(request, reply); };
    server_.Get(".*", forward);
    server_.Post(".*", forward);
  }
  ~RecordingProxy() { Stop(); }

  bool Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is ignored until the accept loop runs.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }
  void Stop() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  int Port() const { return port_; }

  std::vector<Exchange> Log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

 private:
  void Forward(const httplib::Request& request, httplib::Response& reply) {
    std::this_thread::sleep_for(latency_);
    Exchange exchange;
    exchange.sent = WallSeconds();
    exchange.endpoint = request.path.substr(request.path.rfind('/') + 1);
    exchange.body = request.body;
    httplib::Client service("127.0.0.1", servicePort_);
    httplib::Headers headers;
    for (const char* name : {"Cookie", "User-Agent", "Accept", "Referer"}) {
      if (request.has_header(name)) headers.emplace(name, request.get_header_value(name));
    }
    const std::string type = request.get_header_value("Content-Type");
    const auto result = request.method == "POST"
                            ? service.Post(request.target, headers, request.body, type.empty() ? "text/plain" : type)
                            : service.Get(request.target, headers);
    if (!result) {
      reply.status = 502;
      return;
    }
    reply.status = result->status;
    reply.set_content(result->body, result->get_header_value("Content-Type"));
    exchange.answer = result->body;
    if (exchange.endpoint == "card_stove_refinedcard_get") TakeCollectedCardAway(exchange.answer, service);
    exchange.answered = WallSeconds();
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(exchange));
  }

  void TakeCollectedCardAway(const std::string& answer, httplib::Client& service) {
    const std::size_t card = answer.find("<card id=");
    if (card == std::string::npos) return;
    const std::string slot = Attribute(answer, "slot", card);
    service.Post("/test/card", std::string("qq=") + kQq + "&box=0&slot=" + slot + "&id=0",
                 "application/x-www-form-urlencoded");
  }

  int servicePort_;
  std::chrono::milliseconds latency_;
  int port_ = 0;
  httplib::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Exchange> log_;
};

// The timers of the main window as Qt runs them: a model whose interval changes to a value above
// 0 is (re)started and is due one interval later; when due it fires and its next time is one
// interval on (or one interval from now when it fell behind, as Qt's precise timers do). A timer
// does not fire again inside its own handler and its missed turns are dropped; but a timer stopped
// and started again inside its handler is a new Qt timer, which may fire inside the old handler.
class TimerLoop {
 public:
  void Add(ui::Timer& model) {
    auto timer = std::make_unique<Timer>();
    Timer* t = timer.get();
    t->model = &model;
    Restart(*t);
    connections_ += model.changed.Connect([this, t] { Restart(*t); });
    timers_.push_back(std::move(timer));
  }

  // Fires every timer that is due; this is also the pending-events hook.
  void RunDue() {
    for (const auto& timer : timers_) {
      if (!timer->due || *timer->due > SteadyClock::now()) continue;
      const auto now = SteadyClock::now();
      const auto interval = std::chrono::milliseconds(timer->model->Interval());
      *timer->due += interval;
      if (*timer->due < now) timer->due = now + interval;
      const int start = timer->starts;
      if (timer->firing.contains(start)) continue;
      timer->firing.insert(start);
      timer->model->Tick();
      timer->firing.erase(start);
    }
  }

  // Runs due timers until `until`, sleeping to the next due time in between.
  void RunUntil(SteadyClock::time_point until) {
    while (SteadyClock::now() < until) {
      RunDue();
      auto next = until;
      for (const auto& timer : timers_) {
        if (timer->due) next = std::min(next, *timer->due);
      }
      std::this_thread::sleep_until(next);
    }
  }

 private:
  struct Timer {
    ui::Timer* model = nullptr;
    std::optional<SteadyClock::time_point> due;
    int shown = -1;            // the interval last taken from the model
    int starts = 0;            // how often it was started: each start is a new Qt timer
    std::set<int> firing;      // the starts whose handler is running
  };

  // Like the Qt view, which starts or stops its QTimer only when the model's interval changed.
  static void Restart(Timer& timer) {
    const int interval = timer.model->Interval();
    if (interval == timer.shown) return;
    timer.shown = interval;
    if (interval > 0) {
      ++timer.starts;
      timer.due = SteadyClock::now() + std::chrono::milliseconds(interval);
    } else {
      timer.due.reset();
    }
  }

  std::vector<std::unique_ptr<Timer>> timers_;
  runtime::Connections connections_;
};

bool Post(int port, const std::string& path, const std::string& form) {
  httplib::Client service("127.0.0.1", port);
  const auto result = service.Post(path, form, "application/x-www-form-urlencoded");
  return result && result->status == 200;
}

// The first card priced 20 of an offered theme refined from three different market cards.
int CheapRefinableCard(const gamedata::CardCatalogue& catalogue) {
  for (int id = 1; id <= gamedata::CardCatalogue::kMaxRecipeId; ++id) {
    const gamedata::CardInfo& card = catalogue.Card(id);
    if (card.price != "20" || catalogue.Theme(text::ToInt64(card.themeId)).themeFlag != "0") continue;
    const std::vector<std::string> sources = text::Split(catalogue.Recipe(id).requiredIds, ",");
    if (sources.size() != 3 || sources[0] == sources[1] || sources[1] == sources[2] || sources[0] == sources[2]) continue;
    if (std::ranges::all_of(sources, [&](const std::string& s) { return catalogue.Card(text::ToInt64(s)).price == "10"; })) {
      return id;
    }
  }
  return 0;
}

// 自炼 on the card at the head of the refine order, through the recipe list's menu.
bool RefineHeadFromMenu(app::Client& client) {
  const std::optional<int> head = settings::OrderHead(client.Context().Setting(keys::kRefineOrder));
  if (!head) return false;
  ui::StovePage& page = client.Window().stove;
  const std::string themeId = gamedata::Catalogue().Card(*head).themeId;
  for (int index = 0; index < page.recipeThemeChooser.Count(); ++index) {
    if (text::Decimal(page.recipeThemeChooser.ItemData(index)) == themeId) page.recipeThemeChooser.SetCurrentIndex(index);
  }
  for (int row = 0; row < page.recipeList.RowCount(); ++row) {
    if (page.recipeList.Cell(row, ui::RecipeColumn::kCardId) != text::Decimal(*head)) continue;
    page.recipeList.RightClick(row);
    page.refineMenu.Choose(ui::RefineMenuItem::kRefine);
    return true;
  }
  return false;
}

struct Summary {
  double mean = 0, p95 = 0, max = 0;
  std::size_t count = 0;
};

Summary Summarise(std::vector<double> values) {
  Summary s;
  s.count = values.size();
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  double sum = 0;
  for (double v : values) sum += v;
  s.mean = sum / static_cast<double>(values.size());
  s.p95 = values[static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(values.size()))) - 1];
  s.max = values.back();
  return s;
}

void Print(const char* what, const Summary& s) {
  std::printf("  %-44s mean %6.3f s  p95 %6.3f s  max %6.3f s  (n = %zu)\n", what, s.mean, s.p95, s.max, s.count);
}

// What happened to one own stove slot, card by card.
struct Card {
  double refined = 0;      // the refine request reached the service
  std::int64_t ready = 0;  // btime + times on the service clock
  std::optional<double> seenDone;   // the first stove answer with currtime >= ready (E >= T)
  std::optional<double> seenReady;  // the first stove answer in which the client reads it as ready (E > T)
  std::optional<double> collected;  // its collect request reached the service
};

struct Analysis {
  std::map<int, std::vector<Card>> slots;
  std::size_t requests = 0, shows = 0, purchases = 0, refusedCollects = 0;
};

Analysis Analyse(const std::vector<Exchange>& log) {
  Analysis a;
  a.requests = log.size();
  for (const Exchange& e : log) {
    if (e.endpoint == "card_stove_refine") {
      const std::size_t stove = e.answer.find("<stove ");
      if (stove == std::string::npos) continue;
      const int slot = std::atoi(Attribute(e.answer, "slotid", stove).c_str());
      const std::int64_t btime = std::atoll(Attribute(e.answer, "btime", stove).c_str());
      const std::int64_t times = std::atoll(Attribute(e.answer, "times", stove).c_str());
      a.slots[slot].push_back({e.sent, btime + times, std::nullopt, std::nullopt, std::nullopt});
    } else if (e.endpoint == "card_stove_refinedcard_get") {
      auto& cards = a.slots[std::atoi(Field(e.body, "slotid").c_str())];
      if (e.answer.find("<card id=") == std::string::npos || cards.empty() || cards.back().collected) {
        ++a.refusedCollects;
        continue;
      }
      cards.back().collected = e.sent;
    } else if (e.endpoint == "card_stove_refinedcard_show") {
      ++a.shows;
      const std::int64_t now = std::atoll(Attribute(e.answer, "currtime").c_str());
      for (const std::string& line : text::Split(e.answer, "\n")) {
        if (!line.starts_with("<card slotid=")) continue;
        auto it = a.slots.find(std::atoi(Attribute(line, "slotid").c_str()));
        if (it == a.slots.end() || it->second.empty()) continue;
        Card& card = it->second.back();
        if (card.collected) continue;
        if (!card.seenDone && now >= card.ready) card.seenDone = e.answered;
        // The client counts a card ready only once more time has passed than it needs (E > T);
        // at E == T it leaves the row blank for the next tick.
        if (!card.seenReady && now > card.ready) card.seenReady = e.answered;
      }
    } else if (e.endpoint == "card_market_npc_buy") {
      ++a.purchases;
    }
  }
  return a;
}

int Report(const Analysis& a, double start, double end, const Options& options) {
  double busy = 0, possible = 0;
  std::size_t refines = 0, collects = 0;
  std::vector<double> delay, done, detect, act, restart;
  std::size_t blank = 0, sameTick = 0;
  for (const auto& [slot, cards] : a.slots) {
    if (cards.empty()) continue;
    possible += end - cards.front().refined;
    for (std::size_t k = 0; k < cards.size(); ++k) {
      const Card& c = cards[k];
      ++refines;
      busy += std::max(0.0, std::min(static_cast<double>(c.ready), end) - c.refined);
      if (!c.collected) continue;
      ++collects;
      delay.push_back(*c.collected - static_cast<double>(c.ready));
      if (c.seenDone) done.push_back(*c.seenDone - static_cast<double>(c.ready));
      if (c.seenDone && c.seenReady && *c.seenDone < *c.seenReady) ++blank;
      if (c.seenReady) {
        detect.push_back(*c.seenReady - static_cast<double>(c.ready));
        act.push_back(*c.collected - *c.seenReady);
        // Ticks are a second apart: a collect within half a second of the read ran in its tick.
        if (*c.collected - *c.seenReady < 0.5) ++sameTick;
      }
      if (k + 1 < cards.size()) restart.push_back(cards[k + 1].refined - *c.collected);
    }
  }
  const double utilisation = possible > 0 ? busy / possible : 0;
  const Summary delays = Summarise(delay);
  std::printf("stove automation: %d own stoves, every refine %d s, %d s of real time, %d ms added latency\n",
              kOwnStoves, options.refineSeconds, options.seconds, options.latencyMs);
  std::printf("  refines %zu, collects %zu (%.1f cards a minute), purchases %zu, refused collects %zu\n", refines,
              collects, 60.0 * static_cast<double>(collects) / (end - start), a.purchases, a.refusedCollects);
  std::printf("  card-game requests %zu (%.1f a second), of them stove reads %zu\n", a.requests,
              static_cast<double>(a.requests) / (end - start), a.shows);
  std::printf("  utilisation                                  %6.2f %%  (refining %.1f s of %.1f s)\n",
              100.0 * utilisation, busy, possible);
  Print("ready -> collect request", delays);
  Print("  ready -> first stove read showing it ready", Summarise(detect));
  Print("  that read -> collect request", Summarise(act));
  Print("ready -> first stove read at or after it", Summarise(done));
  std::printf("  cards read once at exactly their time (E == T, row left blank): %zu of %zu\n", blank, collects);
  std::printf("  cards collected in the tick of the read that showed them ready: %zu of %zu\n", sameTick, collects);
  Print("collect request -> next refine, same stove", Summarise(restart));
  const bool met = utilisation >= 0.99 && delays.count > 0 && delays.mean < 1.5 && delays.max < 1.5;
  std::printf("  goal (utilisation >= 99 %%, delay < 1.5 s): %s\n", met ? "met" : "not met");
  return 0;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tallowby-stove-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

int Run(const Options& options) {
  server::ServerOptions serviceOptions;
  serviceOptions.captcha = kCode;
  serviceOptions.seed = 7;
  serviceOptions.seedGiven = true;
  serviceOptions.testControl = true;
  serviceOptions.refineSeconds = options.refineSeconds;
  server::GameServer service(serviceOptions);
  std::string error;
  if (!service.Start(&error)) {
    std::fprintf(stderr, "tallowby_stove_bench: the game service did not start: %s\n", error.c_str());
    return 1;
  }
  RecordingProxy proxy(service.Port(), options.latencyMs);
  if (!proxy.Start()) {
    std::fprintf(stderr, "tallowby_stove_bench: the recording proxy did not start\n");
    return 1;
  }
  transport::HostConfig hosts = transport::HostConfigForServer("127.0.0.1:" + std::to_string(service.Port()));
  hosts.game = "127.0.0.1:" + std::to_string(proxy.Port());
  transport::SetHosts(hosts);

  TempDir dataDir;
  if (dataDir.Path().empty()) {
    std::fprintf(stderr, "tallowby_stove_bench: no temporary directory\n");
    return 1;
  }
  auto client = std::make_unique<app::Client>(app::ClientOptions{dataDir.Path()});
  runtime::Services& services = runtime::CurrentServices();
  services.messageBox = [](const std::string& text, const std::string&) {
    std::fprintf(stderr, "message box: %s\n", text::Gb18030ToUtf8(text).c_str());
  };
  services.open = [](ui::Window&, ui::Window*) {};
  services.openModal = [&client](ui::Window&, ui::Window*) {
    ui::LoginWindow& login = *client->LoginWindow();
    login.account.SetText(kQq);
    login.password.SetText("secret");
    const std::string code = kCode;
    for (std::size_t n = 1; n <= code.size(); ++n) login.code.SetText(code.substr(0, n));
  };
  services.exitProcess = [](int code) { std::fprintf(stderr, "the client asked to exit with %d\n", code); };

  TimerLoop loop;
  ui::MainWindow& window = client->Window();
  loop.Add(window.stove.stoveTimer);
  loop.Add(window.info.selfRefreshTimer);
  loop.Add(window.market.marketTimer);
  runtime::SetPendingEventsHook([&loop] { loop.RunDue(); });

  if (!client->RunCreationSequence() || client->State().session.qq != kQq) {
    std::fprintf(stderr, "tallowby_stove_bench: the client did not log in\n");
    return 1;
  }
  const int servicePort = service.Port();
  bool ready = Post(servicePort, "/test/money", std::string("qq=") + kQq + "&money=100000000");
  for (int slot = 0; slot < kExchangeSlots; ++slot) {
    ready = ready && Post(servicePort, "/test/card", std::string("qq=") + kQq + "&box=0&slot=" + std::to_string(slot) + "&id=0");
  }
  for (int slot = 0; slot < kSafeSlots; ++slot) {
    ready = ready && Post(servicePort, "/test/card", std::string("qq=") + kQq + "&box=1&slot=" + std::to_string(slot) + "&id=0");
  }
  const int card = CheapRefinableCard(gamedata::Catalogue());
  std::string order;
  for (int n = 0; n < options.orderLength; ++n) order += text::Decimal(card) + "|";
  gamedata::GameContext& context = client->Context();
  ready = ready && card != 0 && context.WriteSetting(keys::kAutoCollect, "1") &&
          context.WriteSetting(keys::kAutoRefine, "1") && context.WriteSetting(keys::kAutoBuy, "1") &&
          context.WriteSetting(keys::kRefineOrder, order);
  if (!ready) {
    std::fprintf(stderr, "tallowby_stove_bench: the account could not be prepared\n");
    return 1;
  }
  context.refresh.Profile();

  // The first four cards as a user starts them; from then on only the timers act.
  const double start = WallSeconds();
  for (int stove = 0; stove < kOwnStoves; ++stove) {
    if (!RefineHeadFromMenu(*client)) {
      std::fprintf(stderr, "tallowby_stove_bench: card %d is not in the recipe list\n", card);
      return 1;
    }
  }
  loop.RunUntil(SteadyClock::now() + std::chrono::seconds(options.seconds));
  const double end = WallSeconds();
  const auto headsLeft = static_cast<std::size_t>(std::ranges::count(context.Setting(keys::kRefineOrder), '|'));
  runtime::SetPendingEventsHook({});
  client.reset();
  proxy.Stop();
  service.Stop();

  std::printf("refine order: card %d, %d heads, %zu left\n", card, options.orderLength, headsLeft);
  return Report(Analyse(proxy.Log()), start, end, options);
}

}  // namespace
}  // namespace tallowby::bench

int main(int argc, char** argv) {
  const tallowby::bench::Options options = tallowby::bench::ParseOptions(argc, argv);
  if (options.help) {
    std::fputs(tallowby::bench::kHelp, stdout);
    return 0;
  }
  if (!options.error.empty()) {
    std::fprintf(stderr, "tallowby_stove_bench: %s\n%s", options.error.c_str(), tallowby::bench::kHelp);
    return 2;
  }
  return tallowby::bench::Run(options);
}
