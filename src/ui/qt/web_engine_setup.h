#pragma once
// What the web window's browser engine (Qt WebEngine) needs from the program, without linking the
// engine: its environment and attributes, set before the application object exists, and the
// module that holds the engine's view, loaded when the first web window opens. The engine costs
// about 100 MB of memory and a few tenths of a second at start; a player who never opens the web
// window never pays for it.

#include <filesystem>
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

// Call once, before the QApplication is made: sets the environment above and the attribute that
// lets the engine be loaded later.
void PrepareHtmlViews();

// The file name of the module with the engine's view, and where a program in `exeDir` looks for
// it: beside itself (the build tree), then in ../lib/tallowby (an installed copy).
inline constexpr char kHtmlViewModuleName[] = "tallowby-web.so";
std::vector<std::filesystem::path> HtmlViewModuleCandidates(const std::filesystem::path& exeDir);

// Makes every HtmlView model shown from now on a view made by the module, loaded at the first
// one. When the module cannot be loaded, the view says so in its place (and the reason goes to
// standard error once); the web window still opens and closes as usual.
void LoadHtmlViewsFromModule(const std::filesystem::path& exeDir);

}  // namespace tallowby::ui::qt
