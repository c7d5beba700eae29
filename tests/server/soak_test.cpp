// SPDX-License-Identifier: GPL-3.0-or-later
// The service under load and faults: several accounts act at random over their own connections
// (buy, sell, market exchange, moves between the boxes, draws, refines, collects, steals and
// taking stolen cards back) while the service is killed with SIGKILL a few times and restarted
// on the same database file. After each kill the database must pass SQLite's integrity check,
// and each account's coins, cards and draws must be what its answered requests made of them,
// give or take the one request that was under way when the service died (applied whole or not
// at all). Every answer keeps the box limits and never shows negative coins.
//
// The ctest run lasts a few seconds; bench/soak.sh runs the same program longer and prints the
// figures (TALLOWBY_SOAK_SECONDS, TALLOWBY_SOAK_KILLS, TALLOWBY_SOAK_ACCOUNTS).

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sqlcipher/sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "server/catalogue.h"
#include "server/digest.h"
#include "text/encoding.h"

// Plays random card actions against a real service process, kills it under traffic and checks from
// its own answers that nothing was lost or doubled. The test starts the process, logs the players
// in and gives each a thread per round. A player re-reads its holdings before an action, then adds
// the change to a `Holdings` ledger if the answer confirms it, or hands it back as uncertain if no
// answer came. Once the threads are joined and the service is up again, a fresh read must equal
// the ledger, with or without the uncertain change. `environ` hands this process's environment to
// the service.
extern char** environ;

namespace tallowby::server {
namespace {

// Given to the service as `--captcha` and sent back by `Login`, so both sides must use this one
// constant.
constexpr char kCode[] = "K7PX";
constexpr char kPassword[] = "soak-pw";
// Account i has the number `kFirstQq + i`; `Start` and the test both count up from here and must
// agree.
constexpr std::int64_t kFirstQq = 10001;

// Unset, non-numeric, zero and negative values all give the fallback, so a variable cannot ask for
// 0 kills.
int EnvOr(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// Seconds to add to the system clock so that the service's local time is noon: stealing is open
// from 8:00 to 22:00.
std::int64_t OffsetToNoon() {
  // At 9:30:00 local time the result is 9000, at 15:00:00 it is -10800. `mktime` turns the changed
  // local fields back into seconds since the epoch, so the difference holds in any time zone.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = 12;
  local.tm_min = 0;
  local.tm_sec = 0;
  return static_cast<std::int64_t>(std::mktime(&local)) - static_cast<std::int64_t>(now);
}

// tallowby-server as its own process, so that it can be killed outright.
class ServiceProcess {
 public:
  explicit ServiceProcess(std::filesystem::path db) : db_(std::move(db)) {}
  // An ASSERT that fails leaves the test early; killing here keeps the service from outliving it.
  ~ServiceProcess() { Kill(SIGKILL); }

  // Starts on `port` (0: a free one, remembered for the restarts).
  bool Start(int accounts) {
    // The noon offset is worked out anew at each start, so a restarted service begins at noon
    // again. Refining takes one second, which lets cards become ready within a run of a few
    // seconds.
    std::vector<std::string> args = {TALLOWBY_SERVER_PATH, "--port", std::to_string(port_), "--db", db_.string(),
                                     "--captcha", kCode, "--seed", "7", "--test-control", "--refine-seconds", "1",
                                     "--clock-offset", std::to_string(OffsetToNoon())};
    for (int i = 0; i < accounts; ++i) {
      args.push_back("--add-account");
      args.push_back(std::to_string(kFirstQq + i) + ":" + kPassword);
    }
    // `argv` holds pointers into the strings of `args`, so `args` must not grow or change from
    // here until the spawn. The null pointer marks the end of the list.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The service's standard output goes into the pipe, because its first line tells which port it
    // took.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Overwrites `pid_`, so a process started earlier must have gone through `Kill` first or it
    // could no longer be reaped.
    const bool spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Our copy of the write end is closed by now, so a service that dies before printing a whole
    // line gives end of file here instead of a read that blocks for ever. Waiting for the line
    // also means that `Start` returns after the service has announced itself.
    std::string line;
    char c = 0;
    while (spawned && ::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    // The port is what follows the last colon: a line such as "listening on host:45123" gives
    // 45123. Any other first line counts as a failed start.
    const std::size_t colon = line.rfind(':');
    if (!spawned || line.rfind("listening on ", 0) != 0 || colon == std::string::npos) return false;
    // Kept for the next `Start`, which asks for the same port. The players hold a copy of it from
    // their construction and would otherwise talk to the wrong one.
    port_ = std::stoi(line.substr(colon + 1));
    return true;
  }

  // Returns the raw wait status: 0 for a process that exited with code 0, non-zero for one ended
  // by a signal. With no process running it does nothing and returns 0.
  int Kill(int signal) {
    if (pid_ <= 0) return 0;
    ::kill(pid_, signal);
    // Waiting reaps the child and makes sure it is gone before the caller opens the database or
    // starts a successor on the same port.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Marks the process as reaped, so a second call or the destructor cannot signal a number the
    // system may have given to another process.
    pid_ = -1;
    return status;
  }

  int Port() const { return port_; }

 private:
  std::filesystem::path db_;
  // -1 while no process runs.
  pid_t pid_ = -1;
  int port_ = 0;
};

// Returns "ok" for a sound database, otherwise the problems SQLite lists, run together. When the
// file cannot be opened or the statement prepared, the text stays "cannot open"; a check that
// yields no row gives an empty text. Neither equals "ok", so callers need just one comparison.
std::string IntegrityCheck(const std::filesystem::path& db) {
  sqlite3* handle = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open(db.c_str(), &handle) == SQLITE_OK) {
    sqlite3_busy_timeout(handle, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK) {
      result.clear();
      while (sqlite3_step(statement) == SQLITE_ROW) {
        result += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      }
    }
    // Reached with a null statement when preparing failed, which SQLite accepts as a no-op.
    sqlite3_finalize(statement);
  }
  // SQLite can hand out a handle even when opening fails, so it is closed on both paths.
  sqlite3_close(handle);
  return result;
}

// ---- reading the answers (plain text matching, independent of the client's readers) ----

std::string Attr(const std::string& text, const std::string& name, std::size_t from = 0) {
  // The leading space keeps a name from matching the tail of a longer one: in `<card slotid="2"
  // id="31"`, asking for "id" gives 31, not 2. The first match at or after `from` wins, and a
  // missing attribute gives an empty string.
  const std::string key = " " + name + "=\"";
  const std::size_t at = text.find(key, from);
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size();
  return text.substr(start, text.find('"', start) - start);
}

// An absent attribute becomes -1, which the callers can tell from a real 0: a missing `money` is
// reported as negative and a missing card id is dropped. Text that is not a number throws.
std::int64_t Number(const std::string& text) { return text.empty() ? -1 : std::stoll(text); }

struct Profile {
  bool ok = false;
  std::int64_t money = 0, draws = 0;
  // How many slots box 0 and box 1 have; `EmptySlot` looks below these limits.
  int slots[2] = {0, 0};
  std::map<int, int> box[2];  // slot -> card id, occupied slots only
  int Cards() const { return static_cast<int>(box[0].size() + box[1].size()); }
};

// Gives `ok == false` for an answer without the success header. Broken rules are appended to
// `fault` rather than returned, so one answer can report several and the text gathers over many
// reads.
Profile ReadProfile(const std::string& answer, std::string* fault) {
  Profile profile;
  if (answer.find("<QQHOME code=\"0\" nick=") == std::string::npos) return profile;
  profile.ok = true;
  profile.money = Number(Attr(answer, "money"));
  profile.draws = Number(Attr(answer, "randchance"));
  profile.slots[0] = static_cast<int>(Number(Attr(answer, "slotnu")));
  profile.slots[1] = static_cast<int>(Number(Attr(answer, "coffernu")));
  // Built once and then shared by all player threads, which only read it.
  static const std::regex card(R"re(<card slot="(\d+)"[^>]* id="(\d+)")re");
  for (int location = 0; location < 2; ++location) {
    const std::size_t from = answer.find("<cardGroup location=\"" + std::to_string(location) + "\"");
    if (from == std::string::npos) continue;
    // Cutting the text at the end of the group keeps the cards of one box from being counted in
    // the other.
    const std::string group = answer.substr(from, answer.find("</cardGroup>", from) - from);
    int lines = 0;
    for (auto it = std::sregex_iterator(group.begin(), group.end(), card); it != std::sregex_iterator(); ++it) {
      // Empty slots, listed with id 0, count as lines too, so the limit is checked against all
      // slots shown and not just the occupied ones.
      ++lines;
      const int slot = std::stoi((*it)[1]);
      // `emplace` refuses a slot that is already filled, which is how a slot listed twice is
      // noticed.
      if (const int id = std::stoi((*it)[2]); id != 0 && !profile.box[location].emplace(slot, id).second) {
        *fault += "slot " + std::to_string(slot) + " listed twice; ";
      }
    }
    if (lines > profile.slots[location]) *fault += "box " + std::to_string(location) + " over its limit; ";
  }
  if (profile.money < 0) *fault += "negative money; ";
  if (profile.draws < 0) *fault += "negative draws; ";
  return profile;
}

struct StoveCard {
  int slot = 0;
  int id = 0;
  // On the service's clock, to be compared with `Stoves::now` and not with this machine's time,
  // which differs by the noon offset.
  std::int64_t readyAt = 0;
  std::int64_t friendQq = 0;  // a card of this account refining in that friend's stove
};

struct Stoves {
  bool ok = false;
  std::int64_t now = 0;
  std::vector<StoveCard> own;     // own cards in own slots 1..4
  std::vector<StoveCard> stolen;  // own cards in friends' slot 5
  int Cards() const { return static_cast<int>(own.size() + stolen.size()); }
};

// Takes each element as running from its `<` to the end of the line, so it relies on the service
// putting one card on a line. Elements other than `card slotid` and `steal slotid` are passed
// over.
Stoves ReadStoves(const std::string& answer) {
  Stoves stoves;
  if (answer.find("<stoves") == std::string::npos) return stoves;
  stoves.ok = true;
  stoves.now = Number(Attr(answer, "currtime"));
  std::size_t at = 0;
  while ((at = answer.find('<', at + 1)) != std::string::npos) {
    const std::size_t end = answer.find('\n', at);
    const std::string line = answer.substr(at, end - at);
    const bool own = line.rfind("<card slotid", 0) == 0;
    const bool steal = line.rfind("<steal slotid", 0) == 0;
    if (!own && !steal) continue;
    // The card is ready at its start time plus its duration: `btime` 1000 and `times` 60 give
    // 1060.
    StoveCard card{static_cast<int>(Number(Attr(line, "slotid"))), static_cast<int>(Number(Attr(line, "id"))),
                   Number(Attr(line, "btime")) + Number(Attr(line, "times")), steal ? Number(Attr(line, "opuin")) : 0};
    // Empty stove slots have no positive id and are left out, so that `Cards` counts real cards.
    if (card.id > 0) (own ? stoves.own : stoves.stolen).push_back(card);
  }
  return stoves;
}

// What an account holds that the rules keep account of.
struct Holdings {
  // `cards` counts both boxes and the stoves together. Moving a card between boxes, swapping one
  // for another or collecting a finished one therefore leaves it unchanged, while a refine turns
  // three cards into one and changes it by -2.
  std::int64_t money = 0, cards = 0, draws = 0;
  bool operator==(const Holdings&) const = default;
  Holdings operator+(const Holdings& d) const { return {money + d.money, cards + d.cards, draws + d.draws}; }
};

std::string Show(const Holdings& h) {
  return "{money " + std::to_string(h.money) + ", cards " + std::to_string(h.cards) + ", draws " +
         std::to_string(h.draws) + "}";
}

// ---- one account's player ----

class Player {
 public:
  Player(std::int64_t qq, int port, unsigned seed) : qq_(qq), port_(port), random_(seed) {}

  std::int64_t Qq() const { return qq_; }

  // Fetches the image before posting the login, on the same cookie jar, so that whatever cookies
  // the first answer sets go along with the second request. The cookies are kept afterwards and
  // the test does not log in again after a restart, so the session has to outlive the kill as
  // well.
  bool Login() {
    Reconnect();
    if (!Get("/getimage")) return false;
    const std::string p = LoginDigest(PasswordDigest(kPassword), kCode);
    const auto answer = Post("/login", "u1=x&fp=loginerroralert&h=1&u=" + std::to_string(qq_) + "&p=" + p +
                                           "&verifycode=" + kCode + "&aid=15000101&from_ui=1");
    return answer && answer->find(text::Gb("登陆成功")) != std::string::npos;
  }

  // Reads what the account holds; nothing when an answer is missing or broken.
  std::optional<Holdings> Read(std::string* fault) {
    const auto profileAnswer = Post("/cgi-bin/card_user_infoget", "opuin=" + std::to_string(qq_) + "&field=1&code=&r=");
    const auto stoveAnswer =
        Post("/cgi-bin/card_stove_refinedcard_show", "opuin=" + std::to_string(qq_) + "&code=&r=&ver=1");
    if (!profileAnswer || !stoveAnswer) return std::nullopt;
    // Also the players' view of the game: the actions choose slots and cards from `profile_` and
    // `stoves_`, so they must run after a successful read.
    profile_ = ReadProfile(*profileAnswer, fault);
    stoves_ = ReadStoves(*stoveAnswer);
    if (!profile_.ok || !stoves_.ok) return std::nullopt;
    return Holdings{profile_.money, profile_.Cards() + stoves_.Cards(), profile_.draws};
  }

  // One random action. Returns false when no answer came: `uncertain` is then what the action
  // changes if the service applied it before it died.
  bool Act(const std::vector<std::int64_t>& friends, Holdings* done, Holdings* uncertain, std::string* fault,
           std::map<std::string, int>* counts) {
    // A failed read changes nothing, so the uncertain part is empty and the ledger has to match
    // exactly.
    if (!Read(fault)) return Failed({}, uncertain);
    // Of 100 equally likely values, 20 buy, 10 sell, 10 exchange, 12 move, 8 draw, 20 refine, 10
    // collect and the last 10 steal. An action that has nothing to work on, or that the service
    // refuses, still returns true and leaves the ledger alone.
    const int choice = std::uniform_int_distribution<int>(0, 99)(random_);
    if (choice < 20) return Buy(done, uncertain, counts);
    if (choice < 30) return Sell(done, uncertain, counts);
    if (choice < 40) return Exchange(uncertain, counts);
    if (choice < 52) return Move(uncertain, counts);
    if (choice < 60) return Draw(done, uncertain, counts);
    if (choice < 80) return Refine(0, done, uncertain, counts);
    if (choice < 90) return Collect(uncertain, counts);
    return Refine(friends[Pick(friends.size())], done, uncertain, counts);
  }

  // Replaces the client but keeps the cookies, and with them the session. The timeouts bound how
  // long a player can hang on a dead service, and so how long the test waits to join its thread.
  void Reconnect() {
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_connection_timeout(2);
    client_->set_read_timeout(10);
  }

 private:
  // `n` must be at least 1, since `n - 1` wraps round at 0; callers test for empty boxes and lists
  // first.
  std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

  bool Failed(Holdings change, Holdings* uncertain) {
    *uncertain = change;
    return false;
  }

  // Slots are numbered from 0, and the lowest free one is returned. A full box gives nothing.
  std::optional<int> EmptySlot(int box) const {
    for (int slot = 0; slot < profile_.slots[box]; ++slot) {
      if (!profile_.box[box].count(slot)) return slot;
    }
    return std::nullopt;
  }

  // With `card` 0 a random market card is bought; `Refine` passes the id of a source it lacks.
  bool Buy(Holdings* done, Holdings* uncertain, std::map<std::string, int>* counts, int card = 0) {
    const Catalogue& catalogue = Catalogue::Embedded();
    if (card == 0) card = catalogue.MarketCards()[Pick(catalogue.MarketCards().size())];
    const auto answer = Post("/cgi-bin/card_market_npc_buy", "theme_id=" + std::to_string(catalogue.Card(card)->themeId) +
                                                                  "&card_id=" + std::to_string(card));
    if (!answer) return Failed({-kMarketPrice, 1, 0}, uncertain);
    // Success is told by the length of the answer. It is measured in GB18030, where common Chinese
    // characters take two bytes instead of the three of UTF-8, so the text must be converted
    // before counting.
    if (text::Utf8ToGb18030(*answer).size() == 67) {
      *done = *done + Holdings{-kMarketPrice, 1, 0};
      ++(*counts)["buy"];
    }
    return true;
  }

  bool Sell(Holdings* done, Holdings* uncertain, std::map<std::string, int>* counts) {
    const int box = static_cast<int>(Pick(2));
    if (profile_.box[box].empty()) return true;
    auto it = profile_.box[box].begin();
    std::advance(it, static_cast<long>(Pick(profile_.box[box].size())));
    const int price = Catalogue::Embedded().Card(it->second)->price;
    const auto answer = Post("/cgi-bin/card_market_npc_sell", "uin=" + std::to_string(qq_) + "&slot_no=" +
                                                                   std::to_string(it->first) + "&type=" + std::to_string(box));
    // Without an answer the catalogue price stands in for the amount earned; an answered sale
    // books the `earn` the service reports.
    if (!answer) return Failed({price, -1, 0}, uncertain);
    if (answer->find("message=") == std::string::npos && answer->find("money=") != std::string::npos) {
      const std::int64_t earn = Number(Attr(*answer, "earn"));
      *done = *done + Holdings{earn, -1, 0};
      ++(*counts)["sell"];
    }
    return true;
  }

  // Gives one card of box 0 for one on the market, so the holdings stay equal whether or not the
  // request was applied. That is why there is no `done` here and the uncertain change is empty.
  bool Exchange(Holdings* uncertain, std::map<std::string, int>* counts) {
    if (profile_.box[0].empty()) return true;
    const auto market = Get("/cgi-bin/card_market_npc_exchange_read?type=0&step=1&timestamp=");
    if (!market) return Failed({}, uncertain);
    static const std::regex idAndTheme(R"re("id":(\d+),"theme":(\d+))re");
    // Up to 20 offers in the order the market lists them; ids and themes stay text because they
    // are just sent back.
    std::vector<std::pair<std::string, std::string>> current;
    for (auto it = std::sregex_iterator(market->begin(), market->end(), idAndTheme);
         it != std::sregex_iterator() && current.size() < 20; ++it) {
      current.emplace_back((*it)[1], (*it)[2]);
    }
    if (current.empty()) return true;
    auto slot = profile_.box[0].begin();
    std::advance(slot, static_cast<long>(Pick(profile_.box[0].size())));
    const auto& [dest, theme] = current[Pick(current.size())];
    const auto answer = Post("/cgi-bin/card_market_npc_exchange", "src=" + std::to_string(slot->second) + "&dest=" + dest +
                                                                       "&slot=" + std::to_string(slot->first) +
                                                                       "&theme=" + theme + "&lctn=0");
    if (!answer) return Failed({}, uncertain);
    if (text::Utf8ToGb18030(*answer).size() == 67) ++(*counts)["exchange"];
    return true;
  }

  bool Move(Holdings* uncertain, std::map<std::string, int>* counts) {
    const int from = static_cast<int>(Pick(2));
    // The target is in the other box: `1 - from` turns 0 into 1 and 1 into 0.
    const std::optional<int> dest = EmptySlot(1 - from);
    if (profile_.box[from].empty() || !dest) return true;
    auto slot = profile_.box[from].begin();
    std::advance(slot, static_cast<long>(Pick(profile_.box[from].size())));
    const auto answer = Post("/cgi-bin/card_user_storage_exchange", "uin=" + std::to_string(qq_) + "&type=" +
                                                                         std::to_string(from) + "&src=" +
                                                                         std::to_string(slot->first) + "&dest=" +
                                                                         std::to_string(*dest));
    if (!answer) return Failed({}, uncertain);
    // The answer's length decides only whether the move is counted in the figures; the ledger is
    // the same either way.
    if (answer->size() != 155) ++(*counts)["move"];
    return true;
  }

  bool Draw(Holdings* done, Holdings* uncertain, std::map<std::string, int>* counts) {
    const std::optional<int> slot = EmptySlot(0);
    if (!slot) return true;
    const auto answer = Post("/cgi-bin/card_user_random_get", "iSlotNo=" + std::to_string(*slot));
    // One card more and one draw fewer belong together: finding just one of the two after a
    // restart fails the comparison.
    if (!answer) return Failed({0, 1, -1}, uncertain);
    if (answer->size() < 160) {
      *done = *done + Holdings{0, 1, -1};
      ++(*counts)["draw"];
    }
    return true;
  }

  // Refines (friend 0) or steals into the friend's slot 5 the first recipe whose three sources
  // the boxes hold; without one, buys a source of a random recipe.
  bool Refine(std::int64_t friendQq, Holdings* done, Holdings* uncertain, std::map<std::string, int>* counts) {
    const Catalogue& catalogue = Catalogue::Embedded();
    // A multimap, because the same card may lie in several slots and each copy can serve as a
    // source once.
    std::multimap<int, std::pair<int, int>> held;  // card id -> (box, slot)
    for (int box = 0; box < 2; ++box) {
      for (const auto& [slot, id] : profile_.box[box]) held.emplace(id, std::pair{box, slot});
    }
    std::vector<const CatalogueCard*> recipes;
    for (const auto& [id, card] : catalogue.Cards()) {
      if (!card.Refinable()) continue;
      bool market = true;
      // Keeps recipes whose sources all cost the market price, so that the fallback below can buy
      // what is missing.
      for (const int source : card.sources) market = market && catalogue.Card(source)->price == kMarketPrice;
      if (market) recipes.push_back(&card);
    }
    for (const CatalogueCard* target : recipes) {
      // A fresh copy for each recipe, from which used cards are removed. A recipe that needs card
      // 5 twice then fails when a single 5 is held, instead of naming the same slot twice.
      std::multimap<int, std::pair<int, int>> left = held;
      std::vector<std::pair<int, int>> use;
      for (const int source : target->sources) {
        const auto found = left.find(source);
        if (found == left.end()) break;
        use.push_back(found->second);
        left.erase(found);
      }
      if (use.size() != 3) continue;
      std::string body = friendQq != 0 ? "opuin=" + std::to_string(friendQq) + "&" : "";
      for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        body += "slot" + n + "=" + std::to_string(use[i].second) + "&slottype" + n + "=" + std::to_string(use[i].first) + "&";
      }
      body += "themeid=" + std::to_string(target->themeId) + "&targetid=" + std::to_string(target->id) +
              "&targettype=1&ver=1";
      const auto answer = Post(friendQq != 0 ? "/cgi-bin/card_stove_steal" : "/cgi-bin/card_stove_refine", body);
      // Three sources leave the boxes and one card enters a stove, hence -2. A steal counts the
      // same, because the card in the friend's slot 5 is listed among this account's stolen ones.
      if (!answer) return Failed({0, -2, 0}, uncertain);
      if (answer->find("code=\"0\"") != std::string::npos) {
        *done = *done + Holdings{0, -2, 0};
        ++(*counts)[friendQq != 0 ? "steal" : "refine"];
      }
      return true;
    }
    // Work towards one recipe at a time, so that refines and steals happen often.
    if (goal_ == nullptr || Pick(10) == 0) goal_ = recipes[Pick(recipes.size())];
    std::multimap<int, std::pair<int, int>> left = held;
    // Buys the first source not yet held, one per call, crossing off held copies so that a source
    // needed twice is bought twice.
    for (const int source : goal_->sources) {
      const auto found = left.find(source);
      if (found == left.end()) return Buy(done, uncertain, counts, source);
      left.erase(found);
    }
    return true;
  }

  // Sends at most one request, for the first ready card, and looks at the own stove before the
  // friends'. The card passes from a stove to a box, both of which are counted, so the ledger does
  // not change.
  bool Collect(Holdings* uncertain, std::map<std::string, int>* counts) {
    for (const StoveCard& card : stoves_.own) {
      if (card.readyAt > stoves_.now) continue;
      const auto answer = Post("/cgi-bin/card_stove_refinedcard_get", "uin=" + std::to_string(qq_) + "&slotid=" +
                                                                            std::to_string(card.slot) + "&slottype=1&ver=1");
      if (!answer) return Failed({}, uncertain);
      if (answer->find("code=\"0\"") != std::string::npos) ++(*counts)["collect"];
      return true;
    }
    for (const StoveCard& card : stoves_.stolen) {
      if (card.readyAt > stoves_.now) continue;
      const auto answer = Post("/cgi-bin/card_stove_stealcard_get", "uin=" + std::to_string(qq_) + "&opuin=" +
                                                                         std::to_string(card.friendQq) +
                                                                         "&slotid=5&slottype=1&ver=1");
      if (!answer) return Failed({}, uncertain);
      if (answer->find("code=\"0\"") != std::string::npos) ++(*counts)["take back"];
      return true;
    }
    return true;
  }

  httplib::Headers Headers() const {
    std::string cookie;
    for (const auto& [name, value] : cookies_) cookie += (cookie.empty() ? "" : "; ") + name + "=" + value;
    return cookie.empty() ? httplib::Headers{} : httplib::Headers{{"Cookie", cookie}};
  }

  // A failed connection and any status but 200 both count as no answer. Cookies of good answers
  // are stored by name, a later value replacing an earlier one, with attributes after the first
  // `;` cut off; splitting at the first `=` leaves later ones in the value.
  std::optional<std::string> Keep(const httplib::Result& result) {
    if (!result || result->status != 200) return std::nullopt;
    for (const auto& [name, value] : result->headers) {
      if (name != "Set-Cookie") continue;
      const std::string first = value.substr(0, value.find(';'));
      if (const auto eq = first.find('='); eq != std::string::npos) cookies_[first.substr(0, eq)] = first.substr(eq + 1);
    }
    return result->body;
  }

  std::optional<std::string> Get(const std::string& path) { return Keep(client_->Get(path.c_str(), Headers())); }
  std::optional<std::string> Post(const std::string& path, const std::string& body) {
    return Keep(client_->Post(path.c_str(), Headers(), body, "application/x-www-form-urlencoded"));
  }

  std::int64_t qq_;
  int port_;
  std::mt19937 random_;
  std::unique_ptr<httplib::Client> client_;
  std::map<std::string, std::string> cookies_;
  Profile profile_;
  Stoves stoves_;
  const CatalogueCard* goal_ = nullptr;
};

// ---- the run ----

struct SoakFigures {
  int kills = 0;
  // Counts calls of `Act`, including those that found nothing to do beyond reading.
  long requests = 0;
  long unanswered = 0;
  std::map<std::string, int> counts;
  double seconds = 0;
};

// Each account's player runs on its own thread until the service stops answering, then waits
// for the next round. Between rounds the service is killed, the database checked, the service
// restarted and every account's holdings compared with its ledger.
TEST(ServiceSoak, KilledAndRestartedServiceKeepsEveryCardAndCoin) {
  const int accounts = EnvOr("TALLOWBY_SOAK_ACCOUNTS", 4);
  const int kills = EnvOr("TALLOWBY_SOAK_KILLS", 3);
  const double seconds = EnvOr("TALLOWBY_SOAK_SECONDS", 6);
  // Halving the random number keeps it within `int`. The trace shows the seed with a failure, so
  // the players' random choices can be seeded the same way again, though the timing of threads and
  // kills still varies.
  const unsigned seed = static_cast<unsigned>(EnvOr("TALLOWBY_SOAK_SEED", static_cast<int>(std::random_device{}() >> 1)));
  SCOPED_TRACE("TALLOWBY_SOAK_SEED=" + std::to_string(seed));

  // The process number keeps runs at the same time apart; leftovers under the same number are
  // cleared first.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tallowby-soak-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path db = dir / "game.db";
  ServiceProcess service(db);
  ASSERT_TRUE(service.Start(accounts));

  std::vector<std::int64_t> qqs;
  std::vector<std::unique_ptr<Player>> players;
  for (int i = 0; i < accounts; ++i) {
    qqs.push_back(kFirstQq + i);
    // Neighbouring seeds give the players different sequences of actions.
    players.push_back(std::make_unique<Player>(qqs.back(), service.Port(), seed + static_cast<unsigned>(i)));
    ASSERT_TRUE(players.back()->Login()) << qqs.back();
  }
  // Enough coins and draws for a long run: set by the test control before the ledgers start.
  {
    httplib::Client control("127.0.0.1", service.Port());
    for (const std::int64_t qq : qqs) {
      ASSERT_TRUE(control.Post("/test/money", "qq=" + std::to_string(qq) + "&money=100000", "application/x-www-form-urlencoded"));
      ASSERT_TRUE(control.Post("/test/randchance", "qq=" + std::to_string(qq) + "&randchance=100000",
                               "application/x-www-form-urlencoded"));
    }
  }

  std::vector<Holdings> expected(players.size());
  std::string fault;
  for (std::size_t i = 0; i < players.size(); ++i) {
    const auto read = players[i]->Read(&fault);
    ASSERT_TRUE(read.has_value());
    expected[i] = *read;
  }

  SoakFigures figures;
  std::mutex mutex;
  const auto start = std::chrono::steady_clock::now();
  // One round more than there are kills, since the last ends without one: 6 seconds and 3 kills
  // make four rounds of 1.5 seconds.
  const double roundSeconds = seconds / (kills + 1);
  for (int round = 0; round <= kills; ++round) {
    // The players act until the service goes (a kill) or the round ends (the last round).
    std::atomic<bool> stop{false};
    // Thread i writes only element i of these vectors and uses only player i, so no lock is needed
    // until the shared figures and `fault` are updated at its end.
    std::vector<Holdings> done(players.size());
    std::vector<std::optional<Holdings>> uncertain(players.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < players.size(); ++i) {
      threads.emplace_back([&, i] {
        std::vector<std::int64_t> friends;
        for (const std::int64_t qq : qqs) {
          if (qq != players[i]->Qq()) friends.push_back(qq);
        }
        std::map<std::string, int> counts;
        std::string faults;
        long requests = 0;
        // `stop` is looked at between actions, so a request under way in the last round is still
        // finished and booked.
        while (!stop) {
          Holdings change;
          ++requests;
          if (!players[i]->Act(friends, &done[i], &change, &faults, &counts)) {
            uncertain[i] = change;
            break;
          }
        }
        std::lock_guard lock(mutex);
        figures.requests += requests;
        figures.unanswered += uncertain[i] ? 1 : 0;
        for (const auto& [name, n] : counts) figures.counts[name] += n;
        fault += faults;
      });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(roundSeconds));
    const bool last = round == kills;
    // The kill comes before `stop` is set. The other way round the players could finish first, and
    // the service would die with no request under way.
    if (!last) {
      service.Kill(SIGKILL);
      ++figures.kills;
    }
    stop = true;
    // Joined before the next ASSERT, because returning with running threads would end the whole
    // program, and because the results are read without the lock from here on.
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(fault, "") << "round " << round;

    if (!last) {
      // Checked while the service is down, so the file is seen as the kill left it and not after a
      // restart has worked on it.
      ASSERT_EQ(IntegrityCheck(db), "ok") << "after kill " << round + 1;
      ASSERT_TRUE(service.Start(accounts)) << "restart " << round + 1;
    }
    for (std::size_t i = 0; i < players.size(); ++i) {
      players[i]->Reconnect();
      const auto now = players[i]->Read(&fault);
      ASSERT_TRUE(now.has_value()) << qqs[i] << " after round " << round;
      ASSERT_EQ(fault, "");
      const Holdings answered = expected[i] + done[i];
      // With 9 cards expected and one answered refine the ledger says 7. If a second refine got no
      // answer, 7 and 5 both pass, but 6 would mean it was half applied and fails.
      const bool matches = *now == answered || (uncertain[i] && *now == answered + *uncertain[i]);
      ASSERT_TRUE(matches) << qqs[i] << " after round " << round << ": holds " << Show(*now) << ", its answered requests make "
                           << Show(answered)
                           << (uncertain[i] ? ", or with the unanswered one " + Show(answered + *uncertain[i]) : "");
      // Takes over what was read, not what was computed, so that an unanswered request that did go
      // through is part of the next round's starting point.
      expected[i] = *now;
    }
  }
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Status 0 requires the service to catch SIGTERM and exit with code 0; dying from the signal
  // would give another value.
  EXPECT_EQ(service.Kill(SIGTERM), 0) << "a clean stop";
  EXPECT_EQ(IntegrityCheck(db), "ok");
  std::filesystem::remove_all(dir);

  std::string summary = "soak: " + std::to_string(accounts) + " accounts, " + std::to_string(figures.kills) + " kills, " +
                        std::to_string(figures.requests) + " actions in " + std::to_string(figures.seconds).substr(0, 5) +
                        " s, " + std::to_string(figures.unanswered) + " unanswered at a kill;";
  for (const auto& [name, n] : figures.counts) summary += " " + name + " " + std::to_string(n);
  std::printf("%s\n", summary.c_str());
  RecordProperty("actions", static_cast<int>(figures.requests));
  RecordProperty("kills", figures.kills);
  // A run that refined, stole and collected nothing tested little of the rules.
  for (const char* name : {"buy", "refine", "collect", "sell", "draw", "move"}) {
    EXPECT_GT(figures.counts[name], 0) << name;
  }
}

}  // namespace
}  // namespace tallowby::server
