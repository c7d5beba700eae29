// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The client's command line and where each host role points: tallowby.ini [hosts] (see data_dir.h for
// where it is read), --server HOST:PORT, or, with neither, the local game service inside the process.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/server_options.h"
#include "transport/hosts.h"

namespace tallowby::server {
class GameServer;
}

namespace tallowby::app {

inline constexpr char kHostsFileName[] = "tallowby.ini";

struct StartOptions {
  std::optional<std::string> server;  // --server HOST:PORT
  std::optional<std::filesystem::path> dataDir;  // --data-dir DIR
  bool help = false;
  bool version = false;  // --version
  // --headless: no window; the login and the activity log on the terminal (headless/).
  bool headless = false;
  std::optional<std::string> account;  // --account QQ (headless): log this account in
  bool saveAccount = false;            // --save-account (headless): keep it in user.dll
  // --print-state (headless): print the account's state as JSON after the login's reads and end.
  bool printState = false;
  // --accounts QQ,QQ,… (headless): run these saved accounts side by side in one process.
  std::vector<std::string> accounts;
  // --all-accounts (headless): every account saved in user.dll, side by side.
  bool allAccounts = false;
  // --web [ADDRESS:]PORT (headless): serve the web control panel there (checked by the panel).
  std::optional<std::string> web;
  // --set-web-password: ask for the web panel's password and keep its hash in tallowby.ini; nothing
  // else is done. It needs no display, so it is a headless run.
  bool setWebPassword = false;
  // --goal THEME (headless): make this theme (its name as the catalogue gives it, or its id) the
  // goal of the run's account(s), stored in config.ini as the page stores it. UTF-8 as typed.
  std::optional<std::string> goal;
  std::string error;  // non-empty: the command line could not be used
};

StartOptions ParseStartOptions(int argc, const char* const* argv);
std::string StartHelpText();

// The running executable's folder (where tallowby.ini is looked for).
std::filesystem::path ExecutableDir(const char* argv0);

class EmbeddedService;

// Points every host role somewhere: --server, the tallowby.ini `iniFile` (see IniFileCandidates),
// or the game service started inside this process (kept in `embedded`). False, with the reason in
// `error`, when none can be used.
bool SetUpHosts(const StartOptions& options, const std::filesystem::path& iniFile,
                const std::filesystem::path& dataDir, std::unique_ptr<EmbeddedService>& embedded,
                std::string* error);

// Reads [hosts] of an INI file: "server" sets every role, and the keys login, game, static,
// avatar, imagecache and update set one role each ("host" or "host:port"). Nothing when the file
// or the section is missing or names no host; `error` names a value that is not a host.
std::optional<transport::HostConfig> ReadHostsFile(const std::filesystem::path& file, std::string* error);

// The account store's database password: [account-store] password= of the same INI file, or
// kDefaultStorePassword when it names none. A changed password makes an existing user.dll
// unreadable (its accounts are then not listed), as it was written under the old one.
std::string ReadStorePassword(const std::filesystem::path& file);

// The local game service the client starts when no host is configured: every role on one
// loopback port, its state in a database file in the data directory.
//
// Players run one copy of the program per account, all in one data directory. Each copy starts
// its own service on its own port, and they share the one database file: every request of the
// service is a transaction that waits its turn (write-ahead log, busy timeout), so two copies
// never corrupt the file or each other's accounts. A copy does not lean on another's service,
// which would end with that copy.
class EmbeddedService {
 public:
  EmbeddedService();
  ~EmbeddedService();
  EmbeddedService(const EmbeddedService&) = delete;
  EmbeddedService& operator=(const EmbeddedService&) = delete;

  bool Start(const std::filesystem::path& dataDir, std::string* error);
  int Port() const;

  // The running service; null before Start.
  server::GameServer* Service() { return server_.get(); }

 private:
  std::unique_ptr<server::GameServer> server_;
};

inline constexpr char kEmbeddedDatabaseName[] = "local-game.db";

// What a login hands over once it succeeded: the trimmed QQ number it posted and the password,
// both GBK (see ClientOptions::bindPassword).
using PasswordBinder = std::function<void(std::string_view loginName, std::string_view password)>;

// The binder of a game service this process runs (the embedded one): the first successful login
// of a number binds the password it logged in with there (GameServer::BindFirstPassword), so that
// no other local program logs in as that account with another password. Empty for null: a
// service elsewhere knows its own accounts.
PasswordBinder PasswordBinderFor(server::GameServer* service);

// The options EmbeddedService starts its service with.
server::ServerOptions EmbeddedServiceOptions(const std::filesystem::path& dataDir);

}  // namespace tallowby::app
