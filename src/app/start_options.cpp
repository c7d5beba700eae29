#include "app/start_options.h"

#include <string_view>
#include <utility>

#include "app/account_store.h"
#include "server/game_server.h"
#include "settings/ini_file.h"

namespace tallowby::app {

StartOptions ParseStartOptions(int argc, const char* const* argv) {
  StartOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--server" && hasValue) {
      const auto hostPort = transport::ValidHostPort(argv[++i]);
      if (!hostPort) {
        options.error = "--server needs HOST:PORT, got \"" + std::string(argv[i]) + "\"";
        return options;
      }
      options.server = *hostPort;
    } else if (arg == "--data-dir" && hasValue) {
      options.dataDir = std::filesystem::path(argv[++i]);
    } else if (arg == "--server" || arg == "--data-dir") {
      options.error = std::string(arg) + " needs a value";
      return options;
    } else {
      options.error = "unknown option \"" + std::string(arg) + "\" (see --help)";
      return options;
    }
  }
  return options;
}

std::string StartHelpText() {
  return "Usage: tallowby [--server HOST:PORT] [--data-dir DIR]\n"
         "\n"
         "Tallowby魔卡: plays the QQ magic-card game for the holder of an account.\n"
         "\n"
         "Where the game lives, first match wins:\n"
         "  --server HOST:PORT  every host role (login, game, static files, avatars, updates) on one server\n"
         "  tallowby.ini        beside the executable, section [hosts]: server=HOST:PORT for every role,\n"
         "                      or login= game= static= avatar= imagecache= update= one role each;\n"
         "                      section [account-store]: password= of the saved accounts (default wuxo);\n"
         "                      section [update]: public-key= the Ed25519 key (64 hex digits) updates must be\n"
         "                      signed with, instead of the built-in one\n"
         "  otherwise           the local game service starts inside this process on a free loopback port;\n"
         "                      its state is kept in " + std::string(kEmbeddedDatabaseName) + " in the data directory\n"
         "\n"
         "  --data-dir DIR      keep the saved accounts (user.dll) and the account folders in DIR\n"
         "                      instead of the executable's directory\n"
         "  --help              this text\n";
}

std::optional<transport::HostConfig> ReadHostsFile(const std::filesystem::path& file, std::string* error) {
  const settings::IniFile ini(file);
  if (!ini.Exists()) return std::nullopt;
  transport::HostConfig hosts;
  bool any = false;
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
  if (!all.empty()) hosts = transport::HostConfigForServer(all);
  if (!take("login", hosts.login) || !take("game", hosts.game) || !take("static", hosts.statics) ||
      !take("avatar", hosts.avatar) || !take("imagecache", hosts.imageCache) || !take("update", hosts.update)) {
    return std::nullopt;
  }
  if (!any) return std::nullopt;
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

std::string ReadStorePassword(const std::filesystem::path& file) {
  const std::string password = settings::IniFile(file).ReadValue("account-store", "password");
  return password.empty() ? std::string(kDefaultStorePassword) : password;
}

EmbeddedService::EmbeddedService() = default;
EmbeddedService::~EmbeddedService() {
  if (server_) server_->Stop();
}

bool EmbeddedService::Start(const std::filesystem::path& dataDir, std::string* error) {
  server::ServerOptions options;
  options.bind = "127.0.0.1";
  options.port = 0;
  options.db = (dataDir / kEmbeddedDatabaseName).string();
  server_ = std::make_unique<server::GameServer>(options);
  return server_->Start(error);
}

int EmbeddedService::Port() const { return server_ ? server_->Port() : 0; }

}  // namespace tallowby::app
