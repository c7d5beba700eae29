// SPDX-License-Identifier: GPL-3.0-or-later
// Many accounts in one program: the game service runs as a child process (its memory and CPU are
// not this process's), N saved accounts log in through one shared input and run side by side, each
// on its own loop, exactly as tallowby-headless --accounts runs them. Four figures: resident memory
// per extra account, CPU per account per hour at the catalogue's real refine times, the delay from
// a card becoming ready to its collect line for one account alone and for N together, and a soak
// that keeps every account refining for a given time and then accounts for every card and coin.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/account_store.h"
#include "gamedata/card_catalogue.h"
#include "headless/headless_app.h"
#include "headless/prompt_desk.h"
#include "server/digest.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/hosts.h"

// Turns one chosen mode into timed runs of the headless client and prints one line of figures per
// measurement. A run first fills the service and the saved account files, then hands the accounts
// to a runner thread whose output goes into a pipe; a reader thread stamps and splits that pipe
// into lines, and those lines drive the captcha answers, the restocking thread and the final
// reports. The memory mode instead executes this program again for each measurement. A run has to
// be started, waited on and stopped in that order, and its lines and the service's holdings have
// to be read before the full stop, which discards them.
extern char** environ;

namespace tallowby::bench {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using Cards = std::multiset<int>;

constexpr char kCode[] = "K7PX";
// Accounts are numbered upwards from here. With the limit of 200 accounts the last one is 10200,
// so the range never reaches the observer's number 20009.
constexpr std::int64_t kFirstQq = 10001;
constexpr std::int64_t kObserverQq = 20009;
// Order entries whose sources are kept in the SafeBox ahead of the refine that needs them.
constexpr int kStockAhead = 5;
// Distinct targets an account's order goes round.
constexpr std::size_t kCycle = 8;

// kNone means that no mode was given and ends in an option error. kRssChild is the mode the memory
// measurement passes to the copies of this program that it starts.
enum class Mode { kNone, kMemory, kCpu, kDelay, kSoak, kRssChild };

// Defaults hold until an option replaces them. A non-empty error makes main exit with status 2
// before anything is started, so the modes can rely on the ranges checked during parsing.
struct Options {
  Mode mode = Mode::kNone;
  int accounts = 20;
  int window = 120;
  int refineSeconds = 5;
  int seconds = 90;
  int soakSeconds = 0;
  std::string server = TALLOWBY_SERVER_PATH;
  bool help = false;
  std::string error;
};

const char kHelp[] =
    "usage: tallowby_accounts_bench MODE [options]\n"
    "\n"
    "Starts tallowby-server as a child process and runs N saved accounts side by side in this\n"
    "process (as tallowby-headless --accounts does), typing each captcha. Modes:\n"
    "\n"
    "  --memory            resident memory (VmRSS) with 1 account and with N accounts logged in and\n"
    "                      running, each measured in a fresh copy of this program; prints the\n"
    "                      memory per extra account\n"
    "  --cpu               N accounts at the catalogue's real refine times, each with a refine\n"
    "                      running; the CPU time of this process over --window seconds, per\n"
    "                      account per hour\n"
    "  --delay             each account refines its own order with every refine taking\n"
    "                      --refine-seconds; for every collect, the delay from the card being ready\n"
    "                      to its collect line; --seconds with 1 account, then with N together\n"
    "  --soak SECONDS      N accounts refine their orders for SECONDS (sources put back as they\n"
    "                      are used, collected cards taken away), then every account's cards and\n"
    "                      coins on the service are checked against the activity lines; prints one\n"
    "                      summary line and exits 1 on any mismatch, failure not retried or stopped\n"
    "                      account (the accounts' lines are kept in /tmp/tallowby-accounts-soak-PID.log)\n"
    "\n"
    "Options:\n"
    "  --accounts N        accounts (default 20)\n"
    "  --window SECONDS    the CPU mode's measured window (default 120)\n"
    "  --refine-seconds N  refine time of the delay and soak modes (default 5)\n"
    "  --seconds N         length of each delay run (default 90)\n"
    "  --server PATH       the tallowby-server to start (default the build tree's)\n"
    "  --rss-of N          (used by --memory) run N accounts, print their resident memory, end\n"
    "  --help              this text\n"
    "\n"
    "Exit status: 0 done, 1 a failed run or a mismatch, 2 bad options.\n";

// Stops at the first error, so anything after a bad option is not looked at. Main tests help
// before error: "--help --bogus" prints the help, while "--bogus --help" reports the unknown
// option.
Options ParseOptions(int argc, char** argv) {
  Options options;
  // Takes the index by reference because it consumes the argument after the option. On an error
  // the target keeps its earlier value.
  const auto number = [&](int& i, const std::string& arg, int lowest, int* target) {
    if (i + 1 >= argc) {
      options.error = arg + " needs a number";
      return;
    }
    char* end = nullptr;
    const long value = std::strtol(argv[++i], &end, 10);
    // The end check refuses trailing text such as "12x". An empty argument parses as 0 and falls
    // below every lowest value passed here, and a number too large for long is clamped by strtol
    // and so fails the upper bound.
    if (*end != '\0' || value < lowest || value > 1000000) {
      options.error = arg + " needs a number from " + std::to_string(lowest) + " to 1000000";
      return;
    }
    *target = static_cast<int>(value);
  };
  const auto mode = [&](Mode chosen) {
    // Giving the same mode twice is accepted; only two different modes clash.
    if (options.mode != Mode::kNone && options.mode != chosen) options.error = "give one mode only";
    options.mode = chosen;
  };
  for (int i = 1; i < argc && options.error.empty(); ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--memory") {
      mode(Mode::kMemory);
    } else if (arg == "--cpu") {
      mode(Mode::kCpu);
    } else if (arg == "--delay") {
      mode(Mode::kDelay);
    } else if (arg == "--soak") {
      mode(Mode::kSoak);
      number(i, arg, 10, &options.soakSeconds);
    } else if (arg == "--rss-of") {
      mode(Mode::kRssChild);
      // The count goes into the same field that --accounts fills, so the child run reads its
      // number of accounts from one place.
      number(i, arg, 1, &options.accounts);
    } else if (arg == "--accounts") {
      number(i, arg, 1, &options.accounts);
    } else if (arg == "--window") {
      number(i, arg, 10, &options.window);
    } else if (arg == "--refine-seconds") {
      number(i, arg, 1, &options.refineSeconds);
    } else if (arg == "--seconds") {
      number(i, arg, 10, &options.seconds);
    } else if (arg == "--server") {
      if (i + 1 >= argc) {
        options.error = "--server needs a path";
      } else {
        options.server = argv[++i];
      }
    } else {
      options.error = "unknown option " + arg;
    }
  }
  if (options.error.empty() && !options.help && options.mode == Mode::kNone) {
    options.error = "give a mode: --memory, --cpu, --delay or --soak SECONDS";
  }
  if (options.accounts > 200) options.error = "--accounts: at most 200";
  return options;
}

double Seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// Reads a line such as "VmRSS:   51234 kB": the 6 skips the label, strtol skips the blanks and
// stops at the unit, giving 51234. The result is -1 when the line is not there.
long ResidentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// User plus system time of all threads of this process since it started. Callers take the
// difference of two readings; the service is a separate process and RUSAGE_SELF leaves it out.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// ---------------------------------------------------------------------------------------------
// The service, in a child process.

class Service {
 public:
  // Spawns the service and blocks until it has printed its first line or closed its output.
  // Nothing is thrown on failure: the reason is left in error_, which the caller has to look at
  // before using the port. Port 0 lets the system choose a free port, so several runs can exist
  // without agreeing on one.
  Service(const std::string& path, std::optional<int> refineSeconds) {
    std::vector<std::string> args = {path, "--port", "0", "--captcha", kCode, "--test-control"};
    if (refineSeconds) {
      args.push_back("--refine-seconds");
      args.push_back(std::to_string(*refineSeconds));
    }
    int out[2];
    // Close-on-exec keeps both pipe ends out of any other child. The service still gets its copy,
    // because the dup2 action makes descriptor 1 without that flag.
    if (pipe2(out, O_CLOEXEC) != 0) {
      error_ = "no pipe";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    // The pointers refer into the strings of args, so args must stay alive and unchanged until the
    // spawn call has returned.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go before the read below. While it stayed open, a service that
    // died without printing would never produce end of file and the read would hang.
    close(out[1]);
    if (spawned != 0) {
      // posix_spawn returns the error number itself and leaves the pid unspecified on failure, so
      // it is set back to the value the destructor ignores.
      pid_ = -1;
      close(out[0]);
      error_ = "cannot start " + path + ": " + std::strerror(spawned);
      return;
    }
    // "listening on http://127.0.0.1:PORT"
    std::string line;
    // One byte at a time, so that nothing past the first newline is taken and the loop ends as
    // soon as the line is complete.
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const std::size_t colon = line.rfind(':');
    if (colon != std::string::npos) port_ = std::atoi(line.c_str() + colon + 1);
    if (port_ <= 0) error_ = "the service printed no port: \"" + line + "\"";
  }
  ~Service() {
    // The guard matters: kill with pid -1 would signal every process this user may signal. The
    // wait afterwards reaps the child, so no zombie stays behind between the runs of one mode.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  const std::string& Error() const { return error_; }
  int Port() const { return port_; }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

  // Uses a fresh connection object per call, so the main thread and the restocking thread can both
  // call it without sharing a client. A transport failure and any status other than 200 both give
  // false.
  bool Control(const std::string& path, const std::string& form) const {
    httplib::Client peer("127.0.0.1", port_);
    const auto result = peer.Post(path, form, "application/x-www-form-urlencoded");
    return result && result->status == 200;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string error_;
};

// A logged-in peer of the service with its own cookies.
class Peer {
 public:
  explicit Peer(int port) : client_("127.0.0.1", port) {}

  // The picture request comes first so that the cookies it sets travel with the login. The picture
  // itself is not read, because the service was started with a fixed captcha code, and that code
  // also enters the password digest.
  bool Login(std::int64_t qq, const std::string& password) {
    if (!Send("GET", "/getimage", "")) return false;
    const std::string p = server::LoginDigest(server::PasswordDigest(password), kCode);
    const auto answer = Send("POST", "/login",
                             "u1=http%3A%2F%2Fimg.local%2Fqzone%2Ftoolbar%2Floginsucc.html%3Fpara%3DblogComment"
                             "&fp=loginerroralert&h=1&u=" +
                                 std::to_string(qq) + "&p=" + p + "&verifycode=" + kCode + "&aid=15000101&from_ui=1");
    // The answer text is compared as GB-encoded bytes, which is why the expected words are
    // converted first. Reaching the service is not enough for success; the success message must be
    // in the body.
    return answer && answer->find(text::Gb("登陆成功")) != std::string::npos;
  }
  std::optional<std::string> Post(const std::string& path, const std::string& body) { return Send("POST", path, body); }

 private:
  // Sends all stored cookies and stores the ones that come back. A failed request or a status
  // other than 200 yields no value and leaves the cookies as they were.
  std::optional<std::string> Send(const std::string& method, const std::string& path, const std::string& body) {
    httplib::Headers headers;
    std::string cookie;
    for (const auto& [name, value] : cookies_) cookie += (cookie.empty() ? "" : "; ") + name + "=" + value;
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    const auto result = method == "GET" ? client_.Get(path, headers)
                                        : client_.Post(path, headers, body, "application/x-www-form-urlencoded");
    if (!result || result->status != 200) return std::nullopt;
    for (const auto& [name, value] : result->headers) {
      if (text::ToLowerAscii(name) != "set-cookie") continue;
      // Only the part before the first semicolon is kept: "a=b; Path=/" is stored as a with value
      // b. A later cookie of the same name replaces the earlier one, and attributes such as path
      // or expiry are not applied.
      const std::string pair = value.substr(0, value.find(';'));
      const std::size_t eq = pair.find('=');
      if (eq != std::string::npos) cookies_[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    return result->body;
  }

  httplib::Client client_;
  std::map<std::string, std::string> cookies_;
};

// What the service holds for one account, read by another account (as any peer may).
struct Holding {
  // Set last, once every requested answer has been understood. While it is false the other fields
  // may be empty or only partly filled and must not be compared with anything.
  bool read = false;
  std::int64_t money = -1;
  std::map<int, int> exchangeBox;  // slot → card id
  std::map<int, int> safeBox;
  int exchangeSlots = 0, safeSlots = 0;
  Cards stove;  // own stove cards
};

// Cuts out the group with the given location first, so that cards of the other box cannot match. A
// missing group gives an empty map, the same as a box without cards. If the closing tag is
// missing, the rest of the answer is taken as the group.
std::map<int, int> GroupSlots(const std::string& answer, int location) {
  std::map<int, int> slots;
  const std::string tag = "<cardGroup location=\"" + std::to_string(location) + "\"";
  const std::size_t from = answer.find(tag);
  if (from == std::string::npos) return slots;
  const std::string group = answer.substr(from, answer.find("</cardGroup>", from) - from);
  // The [^>]* keeps a match inside one tag, and the blank before id stops longer attribute names
  // that merely end in id from matching.
  static const std::regex card(R"re(<card slot="(\d+)"[^>]* id="(\d+)")re");
  for (auto it = std::sregex_iterator(group.begin(), group.end(), card); it != std::sregex_iterator(); ++it) {
    // An id of 0 marks an empty slot, so a slot number that is absent from the map can be treated
    // as free.
    if (const int id = std::stoi((*it)[2]); id != 0) slots[std::stoi((*it)[1])] = id;
  }
  return slots;
}

std::int64_t AttributeNumber(const std::string& answer, const std::string& name) {
  // The leading blank makes the name match as a whole attribute and not as the tail of a longer
  // one. The first occurrence in the answer wins; -1 tells that there was none.
  const std::string key = " " + name + "=\"";
  const std::size_t at = answer.find(key);
  if (at == std::string::npos) return -1;
  return std::strtoll(answer.c_str() + at + key.size(), nullptr, 10);
}

// Reads the boxes and coins from the profile page and, when asked, the stove from a second
// request. Callers that pass false for the stove get an empty set there, which says nothing about
// the real stove.
Holding ReadHolding(Peer& observer, std::int64_t qq, bool withStove) {
  Holding holding;
  const auto profile = observer.Post("/cgi-bin/card_user_infoget", "opuin=" + std::to_string(qq) + "&field=1&code=&r=");
  // An answer without any card group is some other page, so the holding goes back unread instead
  // of looking like empty boxes.
  if (!profile || profile->find("<cardGroup") == std::string::npos) return holding;
  holding.money = AttributeNumber(*profile, "money");
  holding.exchangeSlots = static_cast<int>(AttributeNumber(*profile, "slotnu"));
  holding.safeSlots = static_cast<int>(AttributeNumber(*profile, "coffernu"));
  holding.exchangeBox = GroupSlots(*profile, 0);
  holding.safeBox = GroupSlots(*profile, 1);
  if (withStove) {
    const auto stove = observer.Post("/cgi-bin/card_stove_refinedcard_show", "opuin=" + std::to_string(qq) + "&ver=1");
    if (!stove || stove->find("<stoves") == std::string::npos) return holding;
    static const std::regex own(R"re(<card slotid="\d+"[^>]* id="(\d+)")re");
    for (auto it = std::sregex_iterator(stove->begin(), stove->end(), own); it != std::sregex_iterator(); ++it) {
      if (const int id = std::stoi((*it)[1]); id != 0) holding.stove.insert(id);
    }
  }
  holding.read = true;
  return holding;
}

// Drops the slot numbers, since the order of cards within a box has no part in the counting. Two
// slots with the same card give two entries.
Cards Values(const std::map<int, int>& slots) {
  Cards cards;
  for (const auto& [slot, id] : slots) cards.insert(id);
  return cards;
}

// a − b as multisets; `missing` gets what b held beyond a.
Cards Minus(const Cards& a, const Cards& b, Cards* missing = nullptr) {
  Cards rest = a;
  for (int id : b) {
    const auto it = rest.find(id);
    if (it != rest.end()) {
      rest.erase(it);
    } else if (missing) {
      missing->insert(id);
    }
  }
  return rest;
}

std::string Describe(const Cards& cards) {
  std::string out;
  for (int id : cards) out += (out.empty() ? "" : ",") + std::to_string(id);
  return out.empty() ? "-" : out;
}

// ---------------------------------------------------------------------------------------------
// The catalogue's recipes.

std::vector<int> SourcesOf(int target) {
  std::vector<int> ids;
  for (const std::string& id : text::Split(gamedata::Catalogue().Recipe(target).requiredIds, ",")) {
    ids.push_back(static_cast<int>(text::ToInt64(id)));
  }
  return ids;
}

std::string NameOf(int id) { return text::Gb18030ToUtf8(gamedata::Catalogue().Card(id).name); }

// Refinable cards with three distinct sources, no two sharing a source, none a source of
// another, with names of their own: a collected card is never taken for a refine, and each
// activity line names one card.
std::vector<int> CycleTargets() {
  // Works in two passes. The first gathers the sources of every recipe in the catalogue, so that
  // the second can refuse a target that any recipe uses, not just the recipes picked here. The
  // second takes the lowest ids that fit, which makes the choice the same on every run with the
  // same catalogue.
  const gamedata::CardCatalogue& catalogue = gamedata::Catalogue();
  std::set<int> everySource;
  for (int id = 1; id <= gamedata::CardCatalogue::kMaxRecipeId; ++id) {
    for (int source : SourcesOf(id)) everySource.insert(source);
  }
  std::vector<int> targets;
  std::set<int> used;
  std::set<std::string> names;
  for (int id = 1; id <= gamedata::CardCatalogue::kMaxRecipeId && targets.size() < kCycle; ++id) {
    const std::vector<int> sources = SourcesOf(id);
    if (catalogue.Card(id).name.empty() || sources.size() != 3 || everySource.contains(id)) continue;
    if (std::set<int>(sources.begin(), sources.end()).size() != 3) continue;
    // Since no source is shared between targets, a source found in a box belongs to exactly one
    // entry of the cycle, which is what lets the restocking tell which entry still lacks cards.
    if (std::ranges::any_of(sources, [&](int s) { return used.contains(s) || catalogue.Card(s).name.empty(); })) continue;
    // This check inserts the name as it tests it, so it has to come after all the others; a
    // rejected card must not reserve its name.
    if (!names.insert(NameOf(id)).second) continue;
    targets.push_back(id);
    used.insert(sources.begin(), sources.end());
  }
  // May hold fewer than kCycle entries when the catalogue has too few fitting cards. The caller
  // checks the size.
  return targets;
}

// ---------------------------------------------------------------------------------------------
// The program's output, line by line with its arrival time.

struct Line {
  SteadyClock::time_point at;
  std::string account;  // "" for lines of the whole program
  std::string text;     // after the account's mark
};

class OutputPipe {
 public:
  // The thread starts in the constructor's body, when the mutex and the line store declared after
  // it already exist. If the pipe cannot be made, no thread runs and the file stays null.
  OutputPipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    read_ = fds[0];
    file_ = fdopen(fds[1], "w");
    reader_ = std::thread([this] { Read(); });
  }
  ~OutputPipe() {
    // Closing the write end comes first because it flushes the file and gives the reader its end
    // of file. Joining before that would wait forever, and closing the read end earlier would take
    // it away from a thread still using it.
    if (file_) std::fclose(file_);
    if (reader_.joinable()) reader_.join();
    if (read_ >= 0) close(read_);
  }
  OutputPipe(const OutputPipe&) = delete;
  OutputPipe& operator=(const OutputPipe&) = delete;

  std::FILE* File() { return file_; }
  // Returns a copy, so callers can go through it without holding the lock while the reader keeps
  // appending. Passing the count of lines already handled yields only the new ones.
  std::vector<Line> Lines(std::size_t from = 0) {
    const std::lock_guard lock(mutex_);
    if (from >= lines_.size()) return {};
    return {lines_.begin() + static_cast<std::ptrdiff_t>(from), lines_.end()};
  }
  std::size_t Count() {
    const std::lock_guard lock(mutex_);
    return lines_.size();
  }
  // Copies every line to `echo` as well (the soak keeps a transcript).
  void Echo(std::FILE* echo) { echo_ = echo; }

 private:
  void Read() {
    std::string pending;
    char buffer[8192];
    for (ssize_t got; (got = read(read_, buffer, sizeof buffer)) > 0;) {
      // One time is taken per read, so lines that arrive in the same chunk share it. It is taken
      // before any splitting or locking, which keeps that work out of the measured delays.
      const auto now = SteadyClock::now();
      pending.append(buffer, static_cast<std::size_t>(got));
      // A chunk may end in the middle of a line or of a character; the rest waits in pending for
      // the next read. Text without a final newline never becomes a line.
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        Line line{now, "", pending.substr(0, end)};
        // Written before the account mark is cut off, so the transcript still shows whose line it
        // is.
        if (std::FILE* echo = echo_.load()) std::fprintf(echo, "%s\n", line.text.c_str());
        if (line.text.starts_with("[")) {
          const std::size_t close = line.text.find("] ");
          const std::string mark = line.text.substr(1, close == std::string::npos ? 0 : close - 1);
          // Only an all-digit mark followed by a blank counts as an account. "[10001] text" is
          // split into 10001 and "text", while a line that begins with a tag such as "[炼卡]" keeps
          // its full text and an empty account.
          if (close != std::string::npos && !mark.empty() && mark.find_first_not_of("0123456789") == std::string::npos) {
            line.account = mark;
            line.text.erase(0, close + 2);
          }
        }
        const std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
      }
    }
  }

  int read_ = -1;
  std::FILE* file_ = nullptr;
  std::atomic<std::FILE*> echo_{nullptr};
  std::thread reader_;
  std::mutex mutex_;
  std::vector<Line> lines_;
};

// The card named between "【" and "】" after `marker` in `line`; empty when the line is no such line.
std::string NamedCard(const std::string& line, const std::string& marker) {
  const std::size_t at = line.find(marker);
  if (at == std::string::npos) return {};
  const std::size_t start = at + marker.size();
  const std::size_t end = line.find("】", start);
  return end == std::string::npos ? std::string() : line.substr(start, end - start);
}

const std::string kRefined = "[炼卡]你增加要练【";
const std::string kCollected = "[取卡]您从炼卡炉取出【";

// A line that tells of a failed request, a missing card, a full box or an expired login.
bool IsFailureLine(const std::string& line) {
  return line.find("失败") != std::string::npos || line.find("你缺少【") != std::string::npos ||
         line.find("登录已失效") != std::string::npos || line.find("[通知]") != std::string::npos;
}

// ---------------------------------------------------------------------------------------------
// One run of N accounts against a fresh service.

struct RunSetUp {
  int accounts = 1;
  std::optional<int> refineSeconds;  // none: the catalogue's times
  // Keep each account's order going: sources put back, collected cards taken away.
  bool keepRefining = false;
  // Number of order entries, counting the first one that is refined before the accounts start.
  // Prepare raises values below 2, so that something is left for the account's own order.
  int orderLength = 6;
};

// The ledger for one account. put and removed record what this program itself changed in the
// boxes, which the activity lines cannot show; the soak needs both to balance the cards. The
// restocking thread writes them during a run, so they may be read elsewhere only after that thread
// was joined.
struct AccountBook {
  std::int64_t qq = 0;
  std::vector<int> order;  // order[0] is refined by another peer before the run starts
  Cards put, removed;
  std::int64_t startMoney = -1;
};

class Run {
 public:
  // Constructing a run already starts the service process. An error there is only noticed in
  // Start.
  Run(const Options& options, RunSetUp setUp) : setUp_(setUp), service_(options.server, setUp.refineSeconds) {}
  ~Run() { Stop(); }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Starts the service, prepares the accounts, starts them and answers their captchas until all
  // are logged in. False with a line on stderr when something failed.
  bool Start() {
    // The steps build on each other: hosts and service first, then the observer, then the accounts
    // on the service and on disk, and the client last, so that each account finds its cards, its
    // settings and a running refine when it logs in. After a failure part way, the destructor
    // cleans up whatever exists.
    if (!service_.Error().empty()) return Fail(service_.Error());
    transport::SetHosts(transport::HostConfigForServer(service_.HostPort()));
    output_ = std::make_unique<OutputPipe>();
    shared_ = std::make_unique<headless::SharedOutput>(output_->File());
    themes_ = headless::ReadSharedCatalogue(*shared_);
    targets_ = CycleTargets();
    if (targets_.size() < kCycle) return Fail("the catalogue has too few refinable cards");
    if (!service_.Control("/test/time", "offset=0")) return Fail("the service's test control does not answer");
    observer_ = std::make_unique<Peer>(service_.Port());
    if (!observer_->Login(kObserverQq, "observer")) return Fail("the observer cannot log in");
    dataDir_ = std::filesystem::temp_directory_path() /
               ("tallowby-accounts-bench-" + std::to_string(getpid()) + "-" + std::to_string(++runNumber_));
    std::filesystem::remove_all(dataDir_);
    std::filesystem::create_directories(dataDir_);
    for (int i = 0; i < setUp_.accounts; ++i) {
      if (!Prepare(kFirstQq + i, i)) return false;
    }
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) return Fail("no pipe");
    input_ = in[0];
    // This end stays open until the accounts have ended. Closing it earlier would give them end of
    // file on their shared input.
    typing_ = in[1];
    io_.inputFd = input_;
    io_.out = output_->File();
    io_.err = output_->File();
    io_.stopRequested = [this] { return stop_.load(); };
    std::vector<headless::AccountRunSettings> runs;
    for (const AccountBook& book : books_) {
      headless::AccountRunSettings settings;
      const std::string qq = std::to_string(book.qq);
      settings.account = qq;
      settings.dataDir = dataDir_;
      settings.captchaStem = dataDir_ / ("captcha-" + qq);
      settings.storePassword = std::string(app::kDefaultStorePassword);
      settings.hosts = transport::HostConfigForServer(service_.HostPort());
      settings.catalogueThemes = themes_;
      settings.label = qq;
      runs.push_back(std::move(settings));
    }
    started_ = SteadyClock::now();
    // The settings are moved into the thread. The output and the io structure are only referred
    // to, so they have to outlive it, which Stop sees to by joining first.
    runner_ = std::thread([this, runs = std::move(runs)]() mutable {
      status_ = headless::RunSideBySide(std::move(runs), *shared_, io_);
      // Set after the status, so whoever sees the run as ended also sees its exit status.
      ended_ = true;
    });
    // Answer every captcha question as it comes, until every account has logged in.
    std::size_t seen = 0;
    std::set<std::string> loggedIn;
    // The time allowed grows with the number of accounts: 20 accounts get 60 + 3 * 20 = 120
    // seconds for all logins together.
    const auto limit = SteadyClock::now() + std::chrono::seconds(60 + 3 * setUp_.accounts);
    while (loggedIn.size() < books_.size()) {
      if (SteadyClock::now() > limit || ended_) return Fail("not every account logged in");
      // The loop runs over a copy taken at the old count while seen goes up by one per line, so
      // each line is answered once even though new ones arrive meanwhile.
      for (const Line& line : output_->Lines(seen)) {
        ++seen;
        if (line.account.empty()) continue;
        // The answer carries the account number in front because all accounts read the same input.
        // A prompt asking to press Enter is answered in the same way, which starts another try for
        // that account alone.
        if (line.text == "验证码: ") Type(line.account + " " + kCode);
        if (line.text.starts_with("按回车")) Type(line.account + " again");
        // The account number is part of the searched text and the set ignores repeats, so an
        // account that logs in twice still counts once.
        if (line.text.find("]登录成功：帐号 " + line.account) != std::string::npos) loggedIn.insert(line.account);
      }
      std::this_thread::sleep_for(20ms);
    }
    loggedIn_ = SteadyClock::now();
    // Started only now, when the accounts list is complete. The thread keeps references into that
    // list, so it must not grow afterwards.
    if (setUp_.keepRefining) keeper_ = std::thread([this] { KeepRefining(); });
    return true;
  }

  // Ends the accounts (as SIGTERM would) and waits for them.
  int Stop() {
    // The restocking thread goes first because it reads the output and writes the account books;
    // the runner goes next because it uses the input pipe and the shared output. Only then can
    // those be released, the shared output before the pipe it was built on. Calling this again is
    // harmless: joined threads, closed descriptors and the cleared directory are skipped.
    keeperStop_ = true;
    if (keeper_.joinable()) keeper_.join();
    stop_ = true;
    if (runner_.joinable()) runner_.join();
    if (typing_ >= 0) close(typing_);
    if (input_ >= 0) close(input_);
    typing_ = input_ = -1;
    shared_.reset();
    output_.reset();
    if (!dataDir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dataDir_, ignored);
      dataDir_.clear();
    }
    return status_;
  }
  // Ends both threads but keeps the lines, the books and the service, so that a report can still
  // compare them. Stop does the remaining cleanup later.
  void RequestStop() {
    keeperStop_ = true;
    if (keeper_.joinable()) keeper_.join();
    stop_ = true;
    if (runner_.joinable()) runner_.join();
  }

  bool Ended() const { return ended_; }
  int Status() const { return status_; }
  SteadyClock::time_point LoggedInAt() const { return loggedIn_; }
  // Empty after Stop, because the store of lines is gone by then.
  std::vector<Line> Lines() { return output_ ? output_->Lines() : std::vector<Line>{}; }
  OutputPipe* Output() { return output_.get(); }
  const std::vector<AccountBook>& Books() const { return books_; }
  int KeeperFailures() const { return keeperFailures_; }

  // What the service holds for `qq` (read once the accounts have stopped).
  Holding Read(std::int64_t qq) {
    Peer observer(service_.Port());
    if (!observer.Login(kObserverQq, "observer")) return {};
    return ReadHolding(observer, qq, true);
  }
  int IdOfName(const std::string& name) const {
    // The search by name has one answer at most, since CycleTargets admits no two targets with the
    // same name. The result 0 stands for a name outside the cycle.
    for (int id : targets_) {
      if (NameOf(id) == name) return id;
    }
    return 0;
  }

 private:
  bool Fail(const std::string& why) {
    std::fprintf(stderr, "tallowby_accounts_bench: %s\n", why.c_str());
    return false;
  }

  void Type(const std::string& line) {
    const std::string text = line + "\n";
    if (write(typing_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) Fail("cannot type an answer");
  }

  // Writing id 0 empties the slot and is not entered in the book. Any other card is entered only
  // after the service accepted it, so put holds just the cards confirmed as placed.
  bool Put(AccountBook& book, int box, int slot, int id) {
    if (!service_.Control("/test/card", "qq=" + std::to_string(book.qq) + "&box=" + std::to_string(box) +
                                            "&slot=" + std::to_string(slot) + "&id=" + std::to_string(id))) {
      return false;
    }
    if (id != 0) book.put.insert(id);
    return true;
  }

  bool Prepare(std::int64_t qqNumber, int index) {
    AccountBook book;
    book.qq = qqNumber;
    const std::string qq = std::to_string(qqNumber);
    const std::string password = "pw" + qq;
    if (!service_.Control("/test/account", "qq=" + qq + "&password=" + password)) return Fail("cannot make account " + qq);
    const app::AccountStore store(dataDir_, std::string(app::kDefaultStorePassword));
    // The password is stored under the same number that was registered with the service, since the
    // client takes it from this store when it logs in.
    if (!store.EnsureStore() || store.SaveAccount(qq, password) == app::AccountStore::SaveResult::Failed) {
      return Fail("cannot save account " + qq);
    }
    // Empty boxes: the starting cards are taken away before anything is counted.
    const Holding start = ReadHolding(*observer_, qqNumber, false);
    // The slot numbers for emptying and the SafeBox size for stocking both come from this one
    // reading, so it has to succeed.
    if (!start.read) return Fail("cannot read the profile of " + qq);
    for (const auto& [slot, id] : start.exchangeBox) {
      if (!Put(book, 0, slot, 0)) return Fail("cannot empty the boxes of " + qq);
    }
    for (const auto& [slot, id] : start.safeBox) {
      if (!Put(book, 1, slot, 0)) return Fail("cannot empty the boxes of " + qq);
    }
    // Later compared with the coins after the soak, where any difference counts as a mismatch.
    book.startMoney = start.money;
    const int length = std::max(setUp_.orderLength, 2);
    for (int i = 0; i < length; ++i) {
      // Each account begins one target further on, so the accounts do not all refine the same card
      // at once. With 8 targets and 6 entries, index 3 gets targets 3, 4, 5, 6, 7 and 0.
      book.order.push_back(targets_[static_cast<std::size_t>(index + i) % targets_.size()]);
    }
    // Sources of the first refine and of the next few order entries, in the SafeBox.
    int slot = 0;
    // With an order of 6 entries, min(6, 1 + 5) = 6 recipes of three cards fill slots 0 to 17. A
    // SafeBox with fewer slots ends the set-up with an error.
    const int stocked = std::min(length, 1 + kStockAhead);
    for (int i = 0; i < stocked; ++i) {
      for (int source : SourcesOf(book.order[static_cast<std::size_t>(i)])) {
        if (slot >= start.safeSlots || !Put(book, 1, slot++, source)) return Fail("cannot stock " + qq);
      }
    }
    std::string orderText;
    // Leaves out entry 0, which is started below by another peer; including it would make the
    // account refine it a second time without sources.
    for (std::size_t i = 1; i < book.order.size(); ++i) orderText += std::to_string(book.order[i]) + "|";
    std::filesystem::create_directories(dataDir_ / qq);
    // The temporary stream is closed at the end of the statement, so the settings are complete on
    // disk before any client can read them. The text is converted to GB encoding as a whole, keys
    // included.
    std::ofstream(dataDir_ / qq / "config.ini", std::ios::binary)
        << text::Gb("[" + qq + "]\r\n自动取卡=1\r\n自动炼卡=1\r\n自炉炼卡顺序=" + orderText + "\r\n");
    // Another peer of the account starts the first refine from SafeBox slots 0..2.
    Peer peer(service_.Port());
    if (!peer.Login(qqNumber, password)) return Fail("cannot log in as " + qq);
    const int first = book.order.front();
    // Slots 0 to 2 hold this recipe's sources because the stocking loop placed entry 0 first, into
    // boxes that had just been emptied. Changing that order would send the wrong cards here.
    const auto answer = peer.Post("/cgi-bin/card_stove_refine",
                                  "slot1=0&slot2=1&slot3=2&slottype1=1&slottype2=1&slottype3=1&themeid=" +
                                      gamedata::Catalogue().Card(first).themeId + "&targetid=" + std::to_string(first) +
                                      "&targettype=1&ver=1");
    if (!answer || answer->find("<stove ") == std::string::npos) return Fail("the first refine of " + qq + " was refused");
    books_.push_back(std::move(book));
    return true;
  }

  // Puts each account's next sources back into its SafeBox and takes collected cards out of its
  // ExchangeBox, so the order runs on and the box never fills. Only the SafeBox's empty slots are
  // written (nothing but a refine changes the SafeBox) and only collected cards are taken away
  // (nothing refines from them), so this never races with the account's own requests.
  void KeepRefining() {
    Peer observer(service_.Port());
    if (!observer.Login(kObserverQq, "observer")) {
      ++keeperFailures_;
      return;
    }
    // Only cards of the cycle are taken out of the ExchangeBox. None of them is a source in any
    // recipe, so removing one cannot starve a refine.
    const std::set<int> products(targets_.begin(), targets_.end());
    while (!keeperStop_) {
      // The refines are counted afresh from all lines in each round, so a round that failed or was
      // skipped leaves no wrong count behind.
      std::map<std::string, std::size_t> refined;
      for (const Line& line : output_->Lines()) {
        if (!line.account.empty() && line.text.find(kRefined) != std::string::npos) ++refined[line.account];
      }
      for (AccountBook& book : books_) {
        // Checked between accounts too, so that stopping a run does not have to wait for a full
        // round over many accounts.
        if (keeperStop_) break;
        const Holding holding = ReadHolding(observer, book.qq, false);
        if (!holding.read) {
          ++keeperFailures_;
          continue;
        }
        for (const auto& [slot, id] : holding.exchangeBox) {
          if (!products.contains(id)) continue;
          if (service_.Control("/test/card", "qq=" + std::to_string(book.qq) + "&box=0&slot=" +
                                                 std::to_string(slot) + "&id=0")) {
            // Recorded only when the service confirmed it. A card that could not be taken away is
            // still in the box and is tried again in the next round.
            book.removed.insert(id);
          } else {
            ++keeperFailures_;
          }
        }
        // Entry 0 has no refine line of its own, hence the 1. After three refine lines the entries
        // 1 to 3 are under way or done, so next is 4 and the sources of entries 4 to 8 are wanted.
        const std::size_t next = 1 + refined[std::to_string(book.qq)];
        Cards wanted;
        for (std::size_t i = next; i < next + kStockAhead && i < book.order.size(); ++i) {
          for (int source : SourcesOf(book.order[i])) wanted.insert(source);
        }
        // Cards already in the SafeBox are taken off the wanted ones, so a round in which nothing
        // was used writes nothing. The five entries looked at are fewer than the cycle's eight
        // targets, so no card is wanted twice.
        const Cards lacking = Minus(wanted, Values(holding.safeBox));
        auto card = lacking.begin();
        for (int slot = 0; slot < holding.safeSlots && card != lacking.end(); ++slot) {
          if (holding.safeBox.contains(slot)) continue;
          // After a refusal the same card is tried in the next free slot, and the failure is
          // counted, which is enough to fail a soak.
          if (Put(book, 1, slot, *card)) {
            ++card;
          } else {
            ++keeperFailures_;
          }
        }
      }
      std::this_thread::sleep_for(300ms);
    }
  }

  RunSetUp setUp_;
  Service service_;
  std::unique_ptr<OutputPipe> output_;
  std::unique_ptr<headless::SharedOutput> shared_;
  std::shared_ptr<const std::vector<gamedata::ThemeEntry>> themes_;
  std::vector<int> targets_;
  std::unique_ptr<Peer> observer_;
  std::filesystem::path dataDir_;
  // Shared by all runs of the process and not guarded, so runs must be started one after another.
  static inline int runNumber_ = 0;
  std::vector<AccountBook> books_;
  int input_ = -1, typing_ = -1;
  headless::HeadlessIo io_;
  std::atomic<bool> stop_{false}, keeperStop_{false}, ended_{false};
  std::atomic<int> status_{-1};
  std::atomic<int> keeperFailures_{0};
  std::thread runner_, keeper_;
  SteadyClock::time_point started_, loggedIn_;
};

// Sleeps `seconds`, waking early when the run ended by itself.
void Wait(Run& run, double seconds) {
  const auto end = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
  while (SteadyClock::now() < end && !run.Ended()) std::this_thread::sleep_for(100ms);
}

std::string LoadNote() {
  double load[3] = {0, 0, 0};
  // The load goes beside each result, since other work on the machine can shift the figures.
  if (getloadavg(load, 3) != 3) return "load unknown";
  char text[80];
  std::snprintf(text, sizeof text, "load %.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

// ---------------------------------------------------------------------------------------------
// The modes.

// The accounts logged in and running (each with a refine at the catalogue's time), then VmRSS.
int RssChild(const Options& options) {
  // No refine time is passed, so the service keeps the catalogue's times, and six entries need no
  // restocking.
  Run run(options, RunSetUp{options.accounts, std::nullopt, false, 6});
  if (!run.Start()) return 1;
  // Several rounds of the accounts' timers (stove countdowns, refreshes) after the last login.
  Wait(run, 15);
  // Has to be read before Stop, which ends the accounts whose memory is being measured.
  const long kib = ResidentKib();
  run.Stop();
  std::printf("rss_kib %ld\n", kib);
  return kib > 0 ? 0 : 1;
}

// Runs one measurement in a fresh process. Memory freed by an earlier run may stay resident, so
// measuring twice in one process would mix the two figures.
std::optional<long> ChildRss(const Options& options, int accounts) {
  // The server path is passed on because the child parses only its own command line and would
  // otherwise fall back to the default.
  std::vector<std::string> args = {"/proc/self/exe", "--rss-of", std::to_string(accounts), "--server", options.server};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  if (spawned == 0) {
    char buffer[256];
    // Reads to end of file before waiting, so the child cannot block on a full pipe while the
    // parent waits for its exit.
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    int status = 0;
    waitpid(pid, &status, 0);
  }
  close(out[0]);
  // A child whose run failed to start prints no such line, and the caller gets no value. The 8 is
  // the length of the label with its blank.
  const std::size_t at = text.find("rss_kib ");
  if (at == std::string::npos) return std::nullopt;
  return std::strtol(text.c_str() + at + 8, nullptr, 10);
}

int MemoryMode(const Options& options) {
  const auto one = ChildRss(options, 1);
  const auto many = ChildRss(options, options.accounts);
  if (!one || !many) {
    std::fprintf(stderr, "tallowby_accounts_bench: a measuring run failed\n");
    return 1;
  }
  // The run with one account carries the fixed cost of the program, so only the difference is
  // shared out. For example, 40960 KiB with 1 account and 60416 KiB with 20 give 19456 / 19 / 1024
  // = 1.00 MiB for each extra one. A count of 1 would divide by zero and reports 0.
  const double perExtra = options.accounts > 1 ? static_cast<double>(*many - *one) / (options.accounts - 1) / 1024.0 : 0;
  std::printf("memory: 1 account %.1f MiB, %d accounts %.1f MiB resident; per extra account %.2f MiB (%s)\n",
              static_cast<double>(*one) / 1024.0, options.accounts, static_cast<double>(*many) / 1024.0, perExtra,
              LoadNote().c_str());
  return 0;
}

int CpuMode(const Options& options) {
  Run run(options, RunSetUp{options.accounts, std::nullopt, false, 6});
  if (!run.Start()) return 1;
  // Lets the work that follows the logins settle, so that it does not count towards the steady
  // use.
  Wait(run, 10);
  const double before = CpuSeconds();
  const auto from = SteadyClock::now();
  Wait(run, options.window);
  const double used = CpuSeconds() - before;
  // The real length is used instead of the requested one, because the wait can overrun or end
  // early.
  const double window = Seconds(SteadyClock::now() - from);
  // Has to be asked before Stop: stopping ends the runner too, and afterwards every run looks
  // ended.
  const bool ended = run.Ended();
  run.Stop();
  if (ended) {
    std::fprintf(stderr, "tallowby_accounts_bench: the accounts stopped during the window\n");
    return 1;
  }
  std::printf("cpu: %d accounts, %.0f s window: %.2f s CPU, %.2f s per account per hour (%s)\n", options.accounts, window,
              used, used / options.accounts * 3600.0 / window, LoadNote().c_str());
  return 0;
}

struct DelayFigures {
  std::vector<double> delays;
  int failedLines = 0;
};

// Every collect line's delay after its card became ready: the arrival of the collect line minus
// the arrival of the matching refine line minus the refine time.
DelayFigures Delays(const std::vector<Line>& lines, int refineSeconds) {
  DelayFigures figures;
  // Account, then card name, then the refine times still waiting for their collect. The order
  // returns to the same card after a full cycle, so one name can come up several times.
  std::map<std::string, std::map<std::string, std::vector<SteadyClock::time_point>>> refinedAt;
  for (const Line& line : lines) {
    if (line.account.empty()) continue;
    if (const std::string name = NamedCard(line.text, kRefined); !name.empty()) {
      refinedAt[line.account][name].push_back(line.at);
    } else if (const std::string got = NamedCard(line.text, kCollected); !got.empty()) {
      auto& pending = refinedAt[line.account][got];
      if (pending.empty()) continue;  // the first refine, started by another peer
      // The oldest refine of that card is matched first. A refine line at 100.0 s and its collect
      // line at 105.3 s with a refine time of 5 s give a delay of 0.3 s.
      figures.delays.push_back(Seconds(line.at - pending.front()) - refineSeconds);
      pending.erase(pending.begin());
    } else if (IsFailureLine(line.text)) {
      ++figures.failedLines;
    }
  }
  // Summary relies on this order to read the minimum, median and maximum by position.
  std::ranges::sort(figures.delays);
  return figures;
}

std::string Summary(const DelayFigures& figures) {
  if (figures.delays.empty()) return "no collects";
  const auto& d = figures.delays;
  char text[200];
  std::snprintf(text, sizeof text, "%zu collects, delay min %.2f s, median %.2f s, max %.2f s, %d failed lines", d.size(),
                d.front(), d[d.size() / 2], d.back(), figures.failedLines);
  return text;
}

int DelayMode(const Options& options) {
  std::string report;
  for (const int accounts : {1, options.accounts}) {
    // Ten entries more than could be finished one after another, so the order does not run out: 90
    // s at 5 s each gives 28. Quick refines need the restocking, which is therefore switched on.
    const int length = options.seconds / options.refineSeconds + 10;
    Run run(options, RunSetUp{accounts, options.refineSeconds, true, length});
    if (!run.Start()) return 1;
    Wait(run, options.seconds);
    // Copied before Stop, which throws the lines away.
    const std::vector<Line> lines = run.Lines();
    run.Stop();
    const DelayFigures figures = Delays(lines, options.refineSeconds);
    char head[80];
    std::snprintf(head, sizeof head, "delay: %d account%s, refine %d s, %d s: ", accounts, accounts == 1 ? "" : "s",
                  options.refineSeconds, options.seconds);
    std::printf("%s%s (%s)\n", head, Summary(figures).c_str(), LoadNote().c_str());
    // Shows the first result at once even when the output is a file or a pipe, since the second
    // run takes at least as long again.
    std::fflush(stdout);
  }
  return 0;
}

int SoakMode(const Options& options) {
  // Twenty spare entries keep every account refining to the end: 600 s at 5 s each gives an order
  // of 140.
  const int length = options.soakSeconds / options.refineSeconds + 20;
  Run run(options, RunSetUp{options.accounts, options.refineSeconds, true, length});
  if (!run.Start()) return 1;
  const std::string transcript =
      (std::filesystem::temp_directory_path() / ("tallowby-accounts-soak-" + std::to_string(getpid()) + ".log")).string();
  std::FILE* echo = std::fopen(transcript.c_str(), "w");
  if (echo) {
    // Set once the logins are over, so the transcript starts with the lines that follow them.
    run.Output()->Echo(echo);
    std::fprintf(stderr, "the accounts' lines go to %s\n", transcript.c_str());
  }
  Wait(run, options.soakSeconds);
  const bool endedEarly = run.Ended();
  // The service has to stay up for the holdings read below, so only the accounts are ended here.
  // The activity must also have stopped, or the boxes could change while they are compared with
  // the lines.
  run.RequestStop();
  const int status = run.Status();
  const std::vector<Line> lines = run.Lines();

  int refines = 0, collects = 0, failedLines = 0, unretried = 0, mismatches = 0;
  std::map<std::string, std::vector<const Line*>> byAccount;
  // Stores pointers into lines, which must not be changed while the map is in use. Lines of the
  // whole program land under the empty name and are not looked at again.
  for (const Line& line : lines) byAccount[line.account].push_back(&line);
  for (const AccountBook& book : run.Books()) {
    const std::string qq = std::to_string(book.qq);
    // The first refine was started by another peer and has no refine line, so its card and its
    // sources are entered by hand.
    Cards used, made = {book.order.front()}, collected;
    for (int source : SourcesOf(book.order.front())) used.insert(source);
    // Failures still waiting for their retry: a failed collect is retried once the same card is
    // collected; any other failure once the account refines or collects again after it.
    std::vector<std::string> failures;
    for (const Line* line : byAccount[qq]) {
      if (const std::string name = NamedCard(line->text, kRefined); !name.empty()) {
        const int id = run.IdOfName(name);
        made.insert(id);
        for (int source : SourcesOf(id)) used.insert(source);
        ++refines;
        // A new refine shows that the account got past its other failures, but says nothing about
        // a card that could not be collected; those stay until their own card arrives.
        std::erase_if(failures, [](const std::string& f) { return f.find("[取卡失败]") == std::string::npos; });
      } else if (const std::string got = NamedCard(line->text, kCollected); !got.empty()) {
        collected.insert(run.IdOfName(got));
        ++collects;
        std::erase_if(failures, [&](const std::string& f) {
          return f.find("[取卡失败]") == std::string::npos || f.find("【" + got + "】") != std::string::npos;
        });
      } else if (IsFailureLine(line->text)) {
        ++failedLines;
        failures.push_back(line->text);
      }
    }
    unretried += static_cast<int>(failures.size());
    for (const std::string& failure : failures) std::fprintf(stderr, "[%s] not retried: %s\n", qq.c_str(), failure.c_str());

    const Holding end = run.Read(book.qq);
    Cards strayCollect;
    // What was refined and not collected should still be in the stove. A card collected without a
    // matching refine goes to strayCollect and is reported.
    const Cards inStove = Minus(made, collected, &strayCollect);
    // Into the boxes: what was put in and what was collected; out of them: the sources of every
    // refine and the collected cards taken away.
    Cards cameIn = book.put, wentOut = used, overdrawn;
    cameIn.insert(collected.begin(), collected.end());
    wentOut.insert(book.removed.begin(), book.removed.end());
    // For example, sources 1, 2 and 3 put in and used, and product 50 collected and taken away,
    // leave {1,2,3,50} minus {1,2,3,50}, so the boxes should be empty. Anything that left without
    // having come in ends up in overdrawn.
    const Cards expectedBoxes = Minus(cameIn, wentOut, &overdrawn);
    // Both boxes are counted together, so a card that moved between them is not a mismatch.
    Cards held = Values(end.exchangeBox);
    const Cards safe = Values(end.safeBox);
    held.insert(safe.begin(), safe.end());
    std::vector<std::string> problems;
    if (!end.read) problems.push_back("the service's holding could not be read");
    if (!strayCollect.empty()) problems.push_back("collected without a refine: " + Describe(strayCollect));
    if (!overdrawn.empty()) problems.push_back("used or taken away more than came in: " + Describe(overdrawn));
    if (held != expectedBoxes) {
      problems.push_back("boxes hold " + Describe(Minus(held, expectedBoxes)) + " beyond and lack " +
                         Describe(Minus(expectedBoxes, held)));
    }
    if (end.stove != inStove) problems.push_back("stove holds " + Describe(end.stove) + ", expected " + Describe(inStove));
    if (end.money != book.startMoney) {
      problems.push_back("coins " + std::to_string(end.money) + ", expected " + std::to_string(book.startMoney));
    }
    // One refine may still be running when the accounts are stopped; more than one left over means
    // that collects were missed.
    if (inStove.size() > 1) problems.push_back(std::to_string(inStove.size()) + " refines not collected");
    for (const std::string& problem : problems) std::fprintf(stderr, "[%s] mismatch: %s\n", qq.c_str(), problem.c_str());
    if (!problems.empty()) ++mismatches;
  }
  // Joins the reader thread, which may still write to the transcript, so the file can be closed
  // only after this.
  run.Stop();
  if (echo) std::fclose(echo);
  // The expected exit status is the one for a requested stop. A run that ended by itself fails
  // even if all the cards balance.
  const bool ok = !endedEarly && status == headless::kExitStopped && mismatches == 0 && unretried == 0 &&
                  run.KeeperFailures() == 0;
  std::printf("soak: %d accounts, %d s, refine %d s: %d refines, %d collects, %d failed lines (%d not retried), "
              "%d accounts mismatched, %d set-up failures, exit status %d: %s (%s)\n",
              options.accounts, options.soakSeconds, options.refineSeconds, refines, collects, failedLines, unretried,
              mismatches, run.KeeperFailures(), status, ok ? "OK" : "FAILED", LoadNote().c_str());
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace tallowby::bench

int main(int argc, char** argv) {
  using namespace tallowby::bench;
  const Options options = ParseOptions(argc, argv);
  if (options.help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (!options.error.empty()) {
    std::fprintf(stderr, "tallowby_accounts_bench: %s (see --help)\n", options.error.c_str());
    return 2;
  }
  // Writing to a pipe or socket whose other end has closed then returns an error, which the
  // callers check, instead of ending the process. Ignored signals stay ignored in spawned
  // programs, so the child processes start with this setting too.
  signal(SIGPIPE, SIG_IGN);
  switch (options.mode) {
    case Mode::kMemory: return MemoryMode(options);
    case Mode::kCpu: return CpuMode(options);
    case Mode::kDelay: return DelayMode(options);
    case Mode::kSoak: return SoakMode(options);
    case Mode::kRssChild: return RssChild(options);
    case Mode::kNone: break;
  }
  return 2;
}
