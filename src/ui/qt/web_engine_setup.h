// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the web window's browser engine (Qt WebEngine) needs from its environment, set by the
// helper program that runs the engine (tallowby-web) before its application object exists. The
// client itself never loads the engine.

#include <functional>
#include <string>
#include <vector>

namespace tallowby::ui::qt {

// An environment variable the engine needs, with its value.
struct EnvironmentSetting {
  std::string name;
  std::string value;
  bool operator==(const EnvironmentSetting&) const = default;
};
struct WebEngineHost {
  bool runningAsRoot = false;
  bool hasGpuDevice = false;
  bool offscreen = false;  // QT_QPA_PLATFORM=offscreen
};
// What the engine needs before the application object exists, given what the user has set (a
// variable set by the user is never changed). Names and values to set, in order.
std::vector<EnvironmentSetting> WebEngineEnvironment(const WebEngineHost& host,
                                                     const std::function<bool(const char* name)>& isSet);

// Sets the environment above for this process, judged from this machine. Call before the
// QApplication is made.
void PrepareWebEngineEnvironment();

}  // namespace tallowby::ui::qt
