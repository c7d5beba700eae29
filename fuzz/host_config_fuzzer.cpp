// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as tallowby.ini (the hosts of each role and the account store's
// password) and as an account's config.ini (every switch, the friend and secondary accounts and
// both card orders, walked head by head). Reading must never crash; a host configuration that is
// accepted names a valid host for every role; walking an order always ends.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "app/start_options.h"
#include "settings/settings_file.h"
#include "transport/hosts.h"

namespace {

namespace fs = std::filesystem;

// One scratch folder per process, removed at exit: the readers take a path, as the client does.
const fs::path& Scratch() {
  static const fs::path dir = [] {
    const fs::path made = fs::temp_directory_path() / ("host_config_fuzzer-" + std::to_string(::getpid()));
    fs::create_directories(made / "account");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Scratch(), ignored);
    });
    return made;
  }();
  return dir;
}

void WriteFile(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Valid(const std::string& role) { return tallowby::transport::ValidHostPort(role) == role; }

void WalkOrder(std::string order) {
  using namespace tallowby::settings;
  // Each step drops the text up to the first "|", so the walk ends within one step per byte.
  for (std::size_t steps = 0; OrderHead(order).has_value(); ++steps) {
    if (steps > order.size() + 1) __builtin_trap();
    order = DropOrderHead(order);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tallowby;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const fs::path hostsFile = Scratch() / app::kHostsFileName;
  WriteFile(hostsFile, bytes);
  std::string error;
  const std::optional<transport::HostConfig> hosts = app::ReadHostsFile(hostsFile, &error);
  if (hosts) {
    for (const std::string* role : {&hosts->login, &hosts->game, &hosts->statics, &hosts->avatar,
                                    &hosts->imageCache, &hosts->update}) {
      if (!Valid(*role)) __builtin_trap();
    }
  }
  if (app::ReadStorePassword(hostsFile).empty()) __builtin_trap();

  const fs::path account = Scratch() / "account";
  WriteFile(account / settings::kSettingsFileName, bytes);
  const settings::SettingsFile config(account, "10001");
  for (const std::string_view key : {settings::keys::kAutoCollect, settings::keys::kAutoSteal,
                                     settings::keys::kAutoRefine, settings::keys::kAutoBuy,
                                     settings::keys::kUseStealFriend, settings::keys::kUseExchangeAccount}) {
    config.IsOn(key);
  }
  config.Read(settings::keys::kStealFriend);
  WalkOrder(config.Read(settings::keys::kSecondaryAccounts));
  WalkOrder(config.Read(settings::keys::kRefineOrder));
  WalkOrder(config.Read(settings::keys::kStealOrder));
  return 0;
}
