// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/start_options.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/account_store.h"
#include "app/data_dir.h"
#include "program_notice.h"
#include "server/game_server.h"
#include "settings/ini_file.h"
#include "text/encoding.h"

namespace tallowby::app {
namespace {

// "10001,10002": QQ numbers (digits), each once, separated by commas.
bool ReadAccountList(std::string_view list, std::vector<std::string>& into, std::string* error) {
  // Each pass cuts out the item between `start` and the next comma. For "10001,10002" the first
  // comma is at 5, which gives "10001" and start 6; the second search finds no comma, so the rest
  // is the last item. A trailing comma leaves `start` equal to the list's length, where substr
  // still gives an empty item instead of throwing.
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    const std::string_view item = list.substr(start, comma == std::string_view::npos ? list.npos : comma - start);
    // The empty test makes "", "10001," and "10001,,10002" errors; a space beside a comma fails
    // the digit test. The message quotes the whole list, not the item.
    const bool digits = !item.empty() && item.size() <= 20 &&
                        item.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits) {
      *error = "--accounts needs QQ numbers separated by commas, got \"" + std::string(list) + "\"";
      return false;
    }
    // The search covers everything already in `into`, so a number repeated in a second --accounts
    // is caught too. The comparison is of text: 10001 and 010001 count as different.
    if (std::find(into.begin(), into.end(), item) != into.end()) {
      *error = "--accounts names " + std::string(item) + " twice";
      return false;
    }
    // Items read before a bad one stay in `into`, so its content counts only when true is
    // returned.
    into.emplace_back(item);
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

}  // namespace

// Walks the arguments once from left to right, then checks the options against each other. A
// problem is reported through `error` with the other fields left partly filled, so a caller has to
// look at `error` before using them. A repeated option replaces its earlier value, except
// --accounts, whose lists are joined.
StartOptions ParseStartOptions(int argc, const char* const* argv) {
  StartOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A value is simply the argument that follows, whatever it looks like: `--account --headless`
    // stores "--headless" as the account.
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after --help and --version, so `--help --nosuch` yields both `help` and an
      // error.
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--server" && hasValue) {
      // ++i steps over the value, so argv[i] in the message is the value itself and the next round
      // starts behind it. The form ValidHostPort returns is stored, not the text typed.
      const auto hostPort = transport::ValidHostPort(argv[++i]);
      if (!hostPort) {
        options.error = "--server needs HOST:PORT, got \"" + std::string(argv[i]) + "\"";
        return options;
      }
      options.server = *hostPort;
    } else if (arg == "--data-dir" && hasValue) {
      options.dataDir = std::filesystem::path(argv[++i]);
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--account" && hasValue) {
      options.account = argv[++i];
    } else if (arg == "--save-account") {
      options.saveAccount = true;
    } else if (arg == "--print-state") {
      options.printState = true;
    } else if (arg == "--accounts" && hasValue) {
      // ReadAccountList has already put its message in options.error, so returning is enough.
      if (!ReadAccountList(argv[++i], options.accounts, &options.error)) return options;
    } else if (arg == "--all-accounts") {
      options.allAccounts = true;
    } else if (arg == "--web" && hasValue) {
      options.web = argv[++i];
    } else if (arg == "--goal" && hasValue) {
      options.goal = argv[++i];
      // Refusing `--goal ""` means that a `goal` set in a result without an error has text in it.
      if (options.goal->empty()) {
        options.error = "--goal needs a theme's name or id";
        return options;
      }
    } else if (arg == "--set-web-password") {
      options.setWebPassword = true;
      options.headless = true;
    } else if (arg == "--server" || arg == "--data-dir" || arg == "--account" || arg == "--accounts" || arg == "--web" ||
               arg == "--goal") {
      // Reached when one of these names is the last argument, since the branches above take it
      // when a value follows. A new option with a value has to be listed here too, or leaving out
      // its value is reported as an unknown option.
      options.error = std::string(arg) + " needs a value";
      return options;
    } else {
      options.error = "unknown option \"" + std::string(arg) + "\" (see --help)";
      return options;
    }
  }
  // The combinations are checked after the loop so that the order of the options does not matter.
  // `--accounts 10001` counts as several although it names a single account.
  const bool several = !options.accounts.empty() || options.allAccounts;
  // The first conflict that matches supplies the message, and later branches rely on the earlier
  // ones having been ruled out.
  if (several && options.account) {
    options.error = "--account names one account; --accounts and --all-accounts name several: use one of them";
  } else if (!options.accounts.empty() && options.allAccounts) {
    options.error = "--accounts and --all-accounts cannot be used together";
  } else if (several && options.saveAccount) {
    options.error = "--save-account saves one account: log it in alone with --account QQ --save-account";
  } else if (several && options.printState) {
    options.error = "--print-state prints one account: use it with --account QQ";
  } else if (options.setWebPassword && (several || options.account || options.saveAccount || options.printState)) {
    options.error = "--set-web-password only sets the web panel's password: use it without the account options";
  } else if (options.web && !several && !options.account) {
    // `--set-web-password --web 8080` ends here as well, because the branch before looks at the
    // account options and not at --web.
    options.error = "--web serves the panel of saved accounts: name them with --account QQ, --accounts or --all-accounts";
  } else if (options.goal && options.printState) {
    // Starting a goal buys and refines at once; a run that only prints must not spend coins.
    options.error = "--print-state only prints the state: start the goal without it";
  } else if (options.goal && options.setWebPassword) {
    options.error = "--set-web-password only sets the web panel's password: use it without --goal";
  } else if (options.web && (options.saveAccount || options.printState)) {
    // --web without accounts, and several accounts with either option, were refused above. What is
    // left to catch is `--account QQ --web PORT` together with --save-account or --print-state.
    options.error = "--web runs saved accounts until stopped: use it without --save-account and --print-state";
  }
  return options;
}

// Adjacent literals are joined at compile time; the run is broken where a std::string is added, so
// that the database name, the marker name and the licence line follow their constants. Option
// names, defaults, exit statuses and "tallowby.ini" are typed out here and have to be kept in step
// with the code by hand.
std::string StartHelpText() {
  return "Usage: tallowby [--server HOST:PORT] [--data-dir DIR]\n"
         "       tallowby --headless [--account QQ] [--save-account] [--print-state] [--goal THEME]\n"
         "                       [--server HOST:PORT] [--data-dir DIR]\n"
         "       tallowby --headless (--accounts QQ,QQ,... | --all-accounts) [--web [ADDRESS:]PORT]\n"
         "                       [--goal THEME] [--server HOST:PORT] [--data-dir DIR]\n"
         "       tallowby --set-web-password\n"
         "\n"
         "Tallowby魔卡: plays the QQ magic-card game for the holder of an account.\n"
         "\n"
         "Where the game lives, first match wins:\n"
         "  --server HOST:PORT  every host role (login, game, static files, avatars, updates) on one server\n"
         "  tallowby.ini        section [hosts]: server=HOST:PORT for every role,\n"
         "                      or login= game= static= avatar= imagecache= update= one role each;\n"
         "                      section [account-store]: password= of the saved accounts (default wuxo);\n"
         "                      section [notify]: command= a program run for each notice, webhook= an\n"
         "                      http(s) URL each notice is posted to as JSON (ntfy, Gotify; see the README);\n"
         "                      section [update]: public-key= the Ed25519 key (64 hex digits) updates must be\n"
         "                      signed with, instead of the built-in one (a build without a release key\n"
         "                      trusts no update otherwise);\n"
         "                      section [web]: password= the web panel's password as a salted hash (set it\n"
         "                      with --set-web-password), hosts= further names the panel answers for;\n"
         "                      section [goal]: keep-coins= the coins a theme goal never spends (default 0)\n"
         "  otherwise           the local game service starts inside this process on a free loopback port;\n"
         "                      its state is kept in " + std::string(kEmbeddedDatabaseName) + " in the data directory\n"
         "\n"
         "Where the data (saved accounts user.dll, account folders, the local game service's state) is kept,\n"
         "first match wins:\n"
         "  --data-dir DIR      in DIR\n"
         "  " + std::string(kPortableMarkerName) + "   a file of that name beside the executable (a portable copy, or\n"
         "                      the build tree): beside the executable\n"
         "  otherwise           $XDG_DATA_HOME/tallowby, by default ~/.local/share/tallowby\n"
         "\n"
         "tallowby.ini is read from $XDG_CONFIG_HOME/tallowby/ (by default ~/.config/tallowby/) or, when\n"
         "there is none, from beside the executable; a portable copy reads only the one beside the executable.\n"
         "\n"
         "  --help              this text\n"
         "  --version           the version and the licence\n"
         "SIGTERM and SIGINT end the window program as its 退出 does, with exit status 0.\n"
         "\n"
         "  --headless          no display: no window, no tray (tallowby-headless is the same). It logs\n"
         "                      in on the terminal, then runs the same timers and stove automation as\n"
         "                      the window, as the account's config.ini switches them.\n"
         "  --account QQ        the account to log in; without it the saved accounts (user.dll) are\n"
         "                      offered, or the QQ number is asked for\n"
         "  --save-account      keep the account and its password in user.dll after the login\n"
         "  --accounts QQ,QQ,...  run these accounts side by side in one process, each with its own\n"
         "                      login, timers, config.ini and activity.log; each must be saved in user.dll\n"
         "                      (log it in alone once with --account QQ --save-account). Every line is\n"
         "                      marked with its account: \"[10001] ...\"\n"
         "  --all-accounts      the same for every account saved in user.dll\n"
         "  --web [ADDRESS:]PORT  serve the web control panel of the accounts on ADDRESS (default\n"
         "                      127.0.0.1) and PORT (0: a free one, printed); off loopback only with a\n"
         "                      password (--set-web-password). A single --account QQ is run as one saved\n"
         "                      account among several would be\n"
         "  --print-state       after the login and its reads (profile, boxes, stoves, market) print the\n"
         "                      account's state as one JSON object on standard output and end with\n"
         "                      status 0; the prompts and activity lines go to standard error instead\n"
         "  --goal THEME        make THEME (a theme's name as the card catalogue gives it, or its id) the\n"
         "                      goal of the account(s) of the run, stored in config.ini: the program\n"
         "                      refines, buys and collects until every card of the theme is held, or\n"
         "                      says why it cannot go on (see [goal] keep-coins=)\n"
         "  --set-web-password  ask for the web panel's password twice (echo off; or one line per entry\n"
         "                      from standard input when it is not a terminal) and keep it as a salted\n"
         "                      hash in tallowby.ini, section [web], password=; nothing else is done\n"
         "The password is never taken from the command line: it is read from the terminal with echo\n"
         "off (or as a line of standard input when that is not a terminal), unless the account is a\n"
         "saved one. The captcha image is written to captcha.gif (or .png/.jpg) in the data directory\n"
         "and its path printed; type the code it shows.\n"
         "Every activity line goes to standard output (UTF-8) and is appended to activity.log beside\n"
         "the account's config.ini; at 8 MiB it moves to activity.log.1 (the three newest old files\n"
         "are kept, up to activity.log.3). Lines of notices (work that stopped) start with \"[通知]\".\n"
         "SIGINT (Ctrl-C) or SIGTERM ends it cleanly. When the login expires it says so and asks\n"
         "for a new login on the terminal (or a named pipe given as standard input).\n"
         "With several accounts each captcha question is a line \"[QQ] 验证码: \" and the accounts that\n"
         "do not wait go on; answer with the code alone (it goes to the account that has waited longest)\n"
         "or with \"QQ CODE\". The captcha image of each is written to captcha-QQ.gif (or .png/.jpg).\n"
         "An account whose login cannot be renewed stops alone; the program ends when every account\n"
         "has stopped, with the first account's status.\n"
         "Exit status: 0 stopped by SIGINT/SIGTERM, or the state printed; 1 could not start (or the\n"
         "  state could not be written); 2 bad command line;\n"
         "  3 the login expired and standard input is not a terminal (or a pipe) to log in again;\n"
         "  4 standard input ended before a login succeeded.\n"
         "\n" +
         std::string(kLicenceHelpLine);
}

// Asks the kernel's link to the running program first, because argv[0] may be a bare name found
// through PATH and then says nothing about the folder.
std::filesystem::path ExecutableDir(const char* argv0) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self.parent_path();
  // Without the link the folder is worked out from argv[0] against the current directory:
  // "bin/tallowby" gives the bin folder below it, and a null argv[0] becomes "." and gives the
  // current directory itself. If that fails too, the error_code overload returns an empty path
  // instead of throwing.
  return std::filesystem::absolute(std::filesystem::path(argv0 ? argv0 : "."), error).parent_path();
}

// Tries the three sources in order and stores the winner through transport::SetHosts, from which
// later requests take their host. On false SetHosts has not been called. `embedded` is touched
// only when the local service is tried, so a null passed in stays null when another source wins.
bool SetUpHosts(const StartOptions& options, const std::filesystem::path& iniFile,
                const std::filesystem::path& dataDir, std::unique_ptr<EmbeddedService>& embedded,
                std::string* error) {
  if (options.server) {
    transport::SetHosts(transport::HostConfigForServer(*options.server));
    return true;
  }
  std::string fileError;
  // No result has two meanings, told apart by `fileError`: empty means the file configures no host
  // and the local service may start; text means a faulty entry, which ends the start so that a
  // typing mistake does not silently lead to a different server.
  if (auto hosts = ReadHostsFile(iniFile, &fileError)) {
    transport::SetHosts(*hosts);
    return true;
  }
  if (!fileError.empty()) {
    *error = fileError;
    return false;
  }
  // Stored in the caller's pointer before starting, since the service has to live on after this
  // function returns.
  embedded = std::make_unique<EmbeddedService>();
  std::string startError;
  if (!embedded->Start(dataDir, &startError)) {
    *error = "the local game service did not start: " + startError;
    return false;
  }
  // The port can be asked for only after Start, because the service is started with port 0 and
  // gets its real number then.
  transport::SetHosts(transport::HostConfigForServer("127.0.0.1:" + std::to_string(embedded->Port())));
  return true;
}

// Reads server= first and the single roles over it, then checks that no role is left without a
// host. Half a configuration is an error, not a partial result. `error` may be null, and it is
// left alone when the file is missing or names no host.
std::optional<transport::HostConfig> ReadHostsFile(const std::filesystem::path& file, std::string* error) {
  const settings::IniFile ini(file);
  if (!ini.Exists()) return std::nullopt;
  transport::HostConfig hosts;
  bool any = false;
  // Returns false only for a value that is not a host. A missing or empty key returns true and
  // leaves `role` as it was, which lets a role keep what server= gave it.
  auto take = [&](const char* key, std::string& role) {
    const std::string value = ini.ReadValue("hosts", key);
    if (value.empty()) return true;
    const auto hostPort = transport::ValidHostPort(value);
    if (!hostPort) {
      if (error != nullptr) *error = file.string() + ": [hosts] " + key + " is not HOST[:PORT]: \"" + value + "\"";
      return false;
    }
    role = *hostPort;
    any = true;
    return true;
  };
  std::string all;
  if (!take("server", all)) return std::nullopt;
  // Has to come before the single roles, as it replaces the whole configuration. With server=a:1
  // and login=b:2, login ends as b:2 and the other roles keep what HostConfigForServer made of
  // a:1.
  if (!all.empty()) hosts = transport::HostConfigForServer(all);
  // The || chain stops at the first bad value, so `error` names that one.
  if (!take("login", hosts.login) || !take("game", hosts.game) || !take("static", hosts.statics) ||
      !take("avatar", hosts.avatar) || !take("imagecache", hosts.imageCache) || !take("update", hosts.update)) {
    return std::nullopt;
  }
  // Returns without a message, unlike the check below, so that SetUpHosts goes on to the local
  // service.
  if (!any) return std::nullopt;
  // The first element is spelled as a std::pair to fix the type of the list; its key decays to a
  // plain pointer, so keys of different lengths fit.
  for (const auto& [key, role] : {std::pair{"login", &hosts.login}, {"game", &hosts.game}, {"static", &hosts.statics},
                                  {"avatar", &hosts.avatar}, {"imagecache", &hosts.imageCache},
                                  {"update", &hosts.update}}) {
    if (role->empty()) {
      if (error != nullptr) *error = file.string() + ": [hosts] names no host for " + key + " (or set server=)";
      return std::nullopt;
    }
  }
  return hosts;
}

// An empty password= counts as none, so an empty password cannot be configured.
std::string ReadStorePassword(const std::filesystem::path& file) {
  const std::string password = settings::IniFile(file).ReadValue("account-store", "password");
  return password.empty() ? std::string(kDefaultStorePassword) : password;
}

// Constructor and destructor are defined here because the header only declares GameServer, and the
// unique_ptr member needs the complete type to destroy it.
EmbeddedService::EmbeddedService() = default;
EmbeddedService::~EmbeddedService() {
  // `server_` is null when Start was never called. After a failed Start it is set, so Stop runs
  // then as well.
  if (server_) server_->Stop();
}

// Binding to the loopback address keeps the service out of reach of other machines. Port 0 asks
// the system for a free port, so copies of the program running at once do not compete for one
// number.
server::ServerOptions EmbeddedServiceOptions(const std::filesystem::path& dataDir) {
  server::ServerOptions options;
  options.bind = "127.0.0.1";
  options.port = 0;
  options.db = (dataDir / kEmbeddedDatabaseName).string();
  return options;
}

// `server_` is set before the start is tried, so Service() is not null after a failure either; go
// by the returned value.
bool EmbeddedService::Start(const std::filesystem::path& dataDir, std::string* error) {
  server_ = std::make_unique<server::GameServer>(EmbeddedServiceOptions(dataDir));
  return server_->Start(error);
}

// Gives 0 before Start, which is no port to connect to.
int EmbeddedService::Port() const { return server_ ? server_->Port() : 0; }

// The binder keeps the bare pointer, so `service` has to outlive each copy of it. For null the
// returned function is empty, and calling it would throw std::bad_function_call; test it first.
PasswordBinder PasswordBinderFor(server::GameServer* service) {
  if (service == nullptr) return {};
  return [service](std::string_view loginName, std::string_view password) {
    // The login hands over GBK bytes, which the GB18030 decoder reads because GB18030 extends GBK.
    service->BindFirstPassword(text::Gb18030ToUtf8(loginName), text::Gb18030ToUtf8(password));
  };
}

}  // namespace tallowby::app
