#pragma once
// The client core: the main window model, the shared game records, and the main window's
// creation sequence from the about block to the avatar. It knows no widgets; the Qt front end
// shows its windows and drives its timers.

#include <filesystem>
#include <memory>
#include <string>

#include "app/login.h"
#include "gamedata/game_state.h"
#include "market/market.h"
#include "stoves/stove_status.h"
#include "ui/login_window.h"
#include "ui/main_window.h"

namespace tallowby::app {

struct ClientOptions {
  // Where user.dll and the account folders live.
  std::filesystem::path dataDir;
  // The account store's database password (a setting; default kDefaultStorePassword).
  std::string storePassword{kDefaultStorePassword};
};

// The about block's values and the window title made from them.
struct AboutInfo {
  std::string name;     // 软件名称
  std::string author;   // 作者
  std::string version;  // 版本
  std::string date;     // 日期
  std::string downloadAddress;  // 下载网址
  std::string title;
  // 软件名称 + " v" + 版本: what the update host must answer for no update.
  std::string VersionText() const { return name + " v" + version; }
};

AboutInfo ReadAboutInfo(const ui::MainWindow& window);

class Client {
 public:
  explicit Client(ClientOptions options);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  ui::MainWindow& Window() { return window_; }
  gamedata::GameState& State() { return state_; }
  const AboutInfo& About() const { return about_; }
  const ClientOptions& Options() const { return options_; }
  // The login window now open (or last opened); null before the first.
  ui::LoginWindow* LoginWindow() { return loginWindow_.get(); }

  // The main window's creation sequence: title from the about block, the version check, the
  // catalogue and the level table, the compact size, the login window (modal, through the window
  // service), then the account folder, default settings and avatar. Returns false when the
  // process is to end (the login window was left without a login).
  bool RunCreationSequence();

  // Opens the login window again, not modal (the tray menu's 重新登录).
  void OpenReLogin();

  // What every successful login does after saving the account: profile and boxes (and the market
  // and stoves as they join).
  void AfterLogin();

  // The tray icon's gestures: 2 shows the main window, 3 pops up the menu 菜单(C).
  void TrayAction(int code);

  // The version text the update host answered at start-up ("" before the check).
  const std::string& OfferedVersion() const { return offeredVersion_; }

 private:
  void BindMainWindow();
  void TrayMenuChosen(const std::string& item);
  void CheckVersion();
  void CreateLoginWindow();
  bool LogInModally();
  void PrepareAccountFolder();

  ClientOptions options_;
  ui::MainWindow window_;
  gamedata::GameState state_;
  AboutInfo about_;
  std::string offeredVersion_;
  bool loggedIn_ = false;
  market::MarketState market_;
  stoves::CurrentStoveRow currentStoveRow_;  // the stove row the last right-click chose
  std::unique_ptr<ui::LoginWindow> loginWindow_;
  std::unique_ptr<LoginController> login_;
};

}  // namespace tallowby::app
