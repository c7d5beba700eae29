// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The client core: the main window model, the shared game context, the area controllers that wire
// the pages to the game, and the main window's creation sequence from the about block to the
// avatar. It knows no widgets; the Qt front end shows its windows and drives its timers.

#include <filesystem>
#include <memory>
#include <string>

#include <vector>

#include "app/login.h"
#include "app/main_window_controller.h"
#include "app/start_options.h"
#include "app/web_window_controller.h"
#include "boxes/boxes_controller.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/game_context.h"
#include "history/history_store.h"
#include "goal/goal_engine.h"
#include "goal/goal_page_controller.h"
#include "profile/profile_controller.h"
#include "market/market_controller.h"
#include "stoves/analysis_controller.h"
#include "stoves/switches_controller.h"
#include "stats/stats_controller.h"
#include "stoves/stove_controller.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "update/update_check.h"

namespace tallowby::app {

struct ClientOptions {
  // Where user.dll and the account folders live.
  std::filesystem::path dataDir;
  // The account store's database password (a setting; default kDefaultStorePassword).
  std::string storePassword{kDefaultStorePassword};
  // The account store opened early for the start-up login window (optional; see
  // SavedAccountsPrefetch). Later login windows read the store themselves.
  std::shared_ptr<SavedAccountsPrefetch> savedAccounts{};
  // The program's own file, arguments and update key, for the self-update.
  update::UpdateSettings update{};
  // Set when this process runs the game service: every successful login binds its password there
  // (PasswordBinderFor).
  PasswordBinder bindPassword{};
  // Set when the process has read the card catalogue already (into gamedata::Catalogue(), which is
  // then only read): its themes fill the choosers and the client does not download it again.
  // Accounts running side by side share one catalogue this way.
  std::shared_ptr<const std::vector<gamedata::ThemeEntry>> loadedCatalogueThemes{};
  // Where each login's account records what it did (history.db of the data directory); none keeps
  // no history.
  std::shared_ptr<history::HistoryStore> history{};
  // tallowby.ini, for the settings read at the moment of use ([goal] keep-coins=); empty: none.
  std::filesystem::path iniFile{};
};

// The about block's values (the version the build's) and the window title made from them.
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

[[nodiscard]] AboutInfo ProgramAbout();

class Client {
 public:
  explicit Client(ClientOptions options);
  // Shuts the process-wide update down: its end would report into this client's log.
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  ui::MainWindow& Window() { return window_; }
  gamedata::GameContext& Context() { return context_; }
  gamedata::GameState& State() { return context_.state; }
  const AboutInfo& About() const { return about_; }
  const ClientOptions& Options() const { return options_; }
  // The login window now open (or last opened); null before the first.
  ui::LoginWindow* LoginWindow() { return login_.window.get(); }
  // The web window (menu 炼卡, 打开网页窗口).
  WebWindowController& Web() { return web_; }
  // The stove area, for commands given from outside the window (the web panel's 取卡 and 自炼).
  stoves::StoveController& Stoves() { return stoves_; }
  // The account's theme goal.
  goal::GoalEngine& Goal() { return goal_; }
  // The goal's page (套装进度), for the web panel's goal command.
  goal::GoalPageController& GoalPage() { return goalPage_; }

  // The main window's creation sequence: title from the about block, the version check, the
  // catalogue and the level table, the compact size, the login window (modal, through the window
  // service), then the account folder, default settings and avatar. Returns false when the
  // process is to end (the login window was left without a login).
  bool RunCreationSequence();

  // Opens the login window again, not modal (the tray menu's 重新登录).
  void OpenReLogin();

  // What every successful login does after saving the account: the account's own settings file
  // (after start-up, a login as another account also gets that account's folder and default
  // settings, and the two settings pages show its values), then profile and boxes, the market
  // and the stoves.
  void AfterLogin();

  // The tray icon's gestures: 2 shows the main window, 3 pops up the menu 菜单(C).
  void TrayAction(int code) { windowController_.TrayAction(code); }

  // The version text the update host answered at start-up ("" before the check).
  const std::string& OfferedVersion() const { return offeredVersion_; }

 private:
  // A login window with the controller that drives it.
  struct LoginSession {
    std::unique_ptr<ui::LoginWindow> window;
    std::unique_ptr<LoginController> controller;
  };

  goal::GoalActions GoalActionsFor();
  void CheckVersion();
  void CreateLoginWindow();
  bool LogInModally();
  void PrepareAccountFolder();
  // The account folder and, when it has none yet, the default config.ini.
  void PrepareSettingsFile();
  void ShowAvatar();

  ClientOptions options_;
  ui::MainWindow window_;
  gamedata::GameContext context_;
  MainWindowController windowController_;
  gamedata::ProfileController profile_;
  market::MarketController market_;
  boxes::BoxesController boxes_;
  stoves::StoveController stoves_;
  stoves::SwitchesController switches_;
  stoves::AnalysisController analysis_;
  stats::StatsController stats_;
  WebWindowController web_;
  goal::GoalEngine goal_;
  goal::GoalPageController goalPage_;
  AboutInfo about_;
  std::string offeredVersion_;
  bool loggedIn_ = false;
  // The creation sequence is over: later logins come from 重新登录.
  bool startedUp_ = false;
  LoginSession login_;
  // Login windows replaced while one of their requests was still running: kept until it returns.
  std::vector<LoginSession> retiredLogins_;
};

}  // namespace tallowby::app
