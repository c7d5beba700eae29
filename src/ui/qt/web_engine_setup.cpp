// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/web_engine_setup.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace tallowby::ui::qt {

std::vector<EnvironmentSetting> WebEngineEnvironment(const WebEngineHost& host,
                                                     const std::function<bool(const char* name)>& isSet) {
  std::vector<EnvironmentSetting> settings;
  // Chromium refuses to start its sandbox as root.
  if (host.runningAsRoot && !isSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    settings.push_back({"QTWEBENGINE_DISABLE_SANDBOX", "1"});
  }
  // Without a GPU (or a screen) the engine renders in software instead of failing to start its
  // GPU process.
  if ((!host.hasGpuDevice || host.offscreen) && !isSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
    settings.push_back({"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu"});
  }
  return settings;
}

void PrepareWebEngineEnvironment() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  WebEngineHost host;
  host.runningAsRoot = geteuid() == 0;
  std::error_code ignored;
  host.hasGpuDevice = std::filesystem::exists("/dev/dri", ignored);
  host.offscreen = platform != nullptr && std::string_view(platform) == "offscreen";
  const auto isSet = [](const char* name) { return std::getenv(name) != nullptr; };
  for (const EnvironmentSetting& setting : WebEngineEnvironment(host, isSet)) {
    setenv(setting.name.c_str(), setting.value.c_str(), 0);
  }
}

}  // namespace tallowby::ui::qt
