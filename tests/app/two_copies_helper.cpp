// SPDX-License-Identifier: GPL-3.0-or-later
// One copy of the program as the two-copies test runs it, in its own process: it waits for the
// start signal (a file appearing), then writes the way a copy logged in as `qq` writes to the
// shared data directory, round after round. Exit code 0 when every write went through.
//
//   two_copies_helper files DATA_DIR QQ ROUNDS    user.dll and the account's config.ini
//   two_copies_helper service DATA_DIR QQ ROUNDS  the embedded game service's database
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "app/account_paths.h"
#include "app/account_store.h"
#include "app/start_options.h"
#include "server/game_server.h"
#include "settings/settings_file.h"
#include "text/encoding.h"

namespace {

using namespace tallowby;

int Fail(const std::string& what) {
  std::fprintf(stderr, "two_copies_helper: %s\n", what.c_str());
  return 1;
}

void AwaitStart(const std::filesystem::path& dataDir) {
  while (!std::filesystem::exists(dataDir / "go")) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int WriteFiles(const std::filesystem::path& dataDir, const std::string& qq, int rounds) {
  const app::AccountStore store(dataDir, std::string(app::kDefaultStorePassword));
  if (!app::EnsureAccountFolder(dataDir, qq)) return Fail("no account folder");
  const settings::SettingsFile settings = app::AccountSettings(dataDir, qq);
  AwaitStart(dataDir);
  for (int round = 0; round < rounds; ++round) {
    const std::string value = qq + "-" + std::to_string(round);
    if (!store.EnsureStore()) return Fail("no store in round " + std::to_string(round));
    if (store.SaveAccount(qq, value) == app::AccountStore::SaveResult::Failed) {
      return Fail("save lost in round " + std::to_string(round));
    }
    const auto listed = store.ListAccounts();
    if (std::find(listed.begin(), listed.end(), qq) == listed.end()) return Fail("account not listed");
    if (!settings.Write(settings::keys::kRefineOrder, value)) return Fail("settings not written");
    if (settings.Read(settings::keys::kRefineOrder) != value) return Fail("settings read back wrong");
  }
  return 0;
}

int WriteService(const std::filesystem::path& dataDir, const std::string& qq, int rounds) {
  server::ServerOptions options = app::EmbeddedServiceOptions(dataDir);
  options.testControl = true;
  options.accounts.push_back({std::stoll(qq), "pw"});
  AwaitStart(dataDir);
  server::GameServer service(options);
  std::string error;
  if (!service.Start(&error)) return Fail("service did not start: " + error);
  httplib::Client peer("127.0.0.1", service.Port());
  for (int round = 0; round < rounds; ++round) {
    const std::string form = "qq=" + qq + "&money=" + std::to_string(round);
    const auto result = peer.Post("/test/money", form, "application/x-www-form-urlencoded");
    if (!result || result->status != 200) return Fail("money not set in round " + std::to_string(round));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return Fail("usage: two_copies_helper files|service DATA_DIR QQ ROUNDS");
  const std::string mode = argv[1];
  const std::filesystem::path dataDir = argv[2];
  const std::string qq = argv[3];
  const int rounds = std::stoi(argv[4]);
  if (mode == "files") return WriteFiles(dataDir, qq, rounds);
  if (mode == "service") return WriteService(dataDir, qq, rounds);
  return Fail("unknown mode " + mode);
}
