// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/client.h"

#include "app/account_paths.h"
#include "app/avatar.h"
#include "boxes/box_moves.h"
#include "boxes/selling.h"
#include "goal/goal_settings.h"
#include "stoves/refining.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/level_table.h"
#include "history/history_recorder.h"
#include "runtime/services.h"
#include "settings/ini_file.h"
#include "stoves/orders.h"
#include "stoves/switches.h"
#include "tallowby_version.h"
#include "text/encoding.h"
#include "text/text.h"
#include "transport/endpoints.h"
#include "transport/hosts.h"
#include "transport/http_client.h"
#include "ui/about_block.h"
#include "update/install.h"
#include "update/updater.h"

namespace tallowby::app {
namespace {

using text::Gb;

constexpr int kStartHeight = 550;

// The charts page reads the store the logins record into; without one it has nothing to read.
stats::ChartReader ChartReaderOf(std::shared_ptr<history::HistoryStore> store) {
  // Gives back an empty reader when the options brought no history store.
  if (!store) return {};
  // The reader keeps its own share of the store, so the store lives as long as the reader does,
  // whatever happens to the options.
  return [store = std::move(store)](const std::string& account, history::ChartRange range, std::int64_t now) {
    return store->ReadCharts(account, range, now);
  };
}

}  // namespace

AboutInfo ProgramAbout() {
  AboutInfo about;
  about.name = Gb(ui::about::kName);
  about.author = Gb(ui::about::kAuthor);
  about.version = kProgramVersion;
  about.date = Gb(ui::about::kDate);
  about.downloadAddress = Gb(ui::about::kDownloadAddress);
  // Composed last because it joins the fields set above: name N, version 1.2, author A and date D
  // give "N v1.2 - BY A[D]".
  about.title = about.name + " v" + about.version + " - BY " + about.author + "[" + about.date + "]";
  return about;
}

// `options` is moved into options_ first, so the later initialisers read options_ and not the
// parameter. The callbacks made here capture `this` and look members up only when they run.
Client::Client(ClientOptions options)
    : options_(std::move(options)),
      context_(window_.info.activityLog),
      windowController_(window_, [this] { OpenReLogin(); }),
      profile_({window_.info, window_.boxes, window_.safeBox}, window_.analysis, context_),
      market_(window_.boxes, window_.market, window_.purchase, context_),
      boxes_(window_.info, window_.boxes, window_.safeBox, window_.secondary, context_),
      stoves_(window_.tabs1, window_.stove, window_.info.selfRefreshTimer, context_),
      switches_(window_.tabs1, window_.switches, context_),
      analysis_(window_.analysis, window_.tabs3, window_.panelToggle, stoves_.Area()),
      stats_(window_.analysis, context_, ChartReaderOf(options_.history)),
      web_(context_),
      goal_(context_, GoalActionsFor()),
      goalPage_(window_.analysis, context_, options_.iniFile) {
  // Every purchase passes the goal's coin floor while a goal works, also one a chained refine makes.
  context_.buyCard = [this, buy = context_.buyCard](const std::string& themeId, const std::string& cardId) {
    // The catalogue holds the price as text; it is turned into a number for the comparison with
    // the coin floor.
    const std::int64_t price = text::ToInt64(context_.catalogue.Card(text::ToInt64(cardId)).price);
    if (!goal_.PurchaseAllowed(price)) {
      context_.log.Append(Gb("[目标]不买【") + context_.catalogue.Card(text::ToInt64(cardId)).name +
                          Gb("】：金币会低于保留的金币\r\n"));
      return gamedata::Purchase::kNotBought;
    }
    // `buy` is the function context_.buyCard held before this assignment, copied by the capture,
    // so the call goes on to that one and not back into this wrapper. An empty one counts as not
    // bought.
    return buy ? buy(themeId, cardId) : gamedata::Purchase::kNotBought;
  };
  // The goal reacts first, so the snapshot published for an event already shows what the goal
  // changed.
  windowController_.AfterEachEvent([this] {
    goal_.OnChanged();
    context_.snapshots.Publish();
  });
}

// Called while the constructor is still initialising members, so it only builds callbacks on
// `this` and runs none of them.
goal::GoalActions Client::GoalActionsFor() {
  goal::GoalActions actions;
  actions.refine = [this](int card) {
    return stoves::RefineCard(stoves_.Area(), card) == stoves::RefineOutcome::kStarted;
  };
  actions.moveToSafeBox = [this](std::int64_t slot) { return boxes::MoveExchangeSlotToSafeBox(slot, context_); };
  // SellCard's outcome is read from the exchange rows afterwards: the sale counts when no row
  // pairs this slot with this card. With slot 3 and card 120, a missing slot 3 or one now holding
  // card 7 gives true; slot 3 still holding 120 gives false.
  actions.sell = [this](std::int64_t slot, int card) {
    boxes::SellCard(slot, card, context_);
    const auto& rows = context_.state.boxRows.exchange;
    return std::none_of(rows.begin(), rows.end(),
                        [&](const gamedata::BoxSlot& row) { return row.slot == slot && row.cardId == card; });
  };
  // Reads the ini file on every call, so an edited value counts from the next call on. -1 means
  // that ParseKeepCoins found no number.
  actions.keepCoins = [this]() -> std::int64_t {
    const std::optional<std::int64_t> coins = goal::ParseKeepCoins(
        options_.iniFile.empty() ? std::string() : settings::IniFile(options_.iniFile).ReadValue("goal", "keep-coins"));
    return coins ? *coins : -1;
  };
  actions.storeOrder = [this](const std::string& order) {
    return stoves::StoreRefineOrder(window_.stove, context_, order);
  };
  return actions;
}

// This body runs before any member is destroyed, so the log that CheckVersion's callback writes to
// through `this` still exists during the shutdown.
Client::~Client() {
  const std::lock_guard lock(update::ProcessUpdaterMutex());
  update::ProcessUpdater().ShutDown();
}

// The order matters: about_ is filled before CheckVersion reads it, and the account folder is
// prepared only after a login has set the session and context_.settings. False means the login
// window closed without a login; no account folder is made then.
bool Client::RunCreationSequence() {
  RemoveStaleTemporaries(options_.dataDir);
  if (!options_.update.target.executable.empty()) {
    update::RemoveStaleUpdateTemporaries(options_.update.target.executable);
  }
  about_ = ProgramAbout();
  window_.SetCaption(about_.title);
  CheckVersion();
  const gamedata::ThemeChoosers choosers{window_.secondary.themeChooser, window_.purchase.purchaseThemeChooser,
                                         window_.stove.recipeThemeChooser};
  if (options_.loadedCatalogueThemes) {
    gamedata::AddThemesToChoosers(*options_.loadedCatalogueThemes, choosers);
  } else {
    gamedata::LoadCardCatalogue(choosers);
  }
  gamedata::BuildLevelTable();
  window_.Resize(ui::MainWindow::kNarrowWidth, kStartHeight);
  if (!LogInModally()) return false;
  PrepareAccountFolder();
  return true;
}

void Client::CheckVersion() {
  const std::string& updateHost = transport::Hosts().update;
  offeredVersion_ = transport::Fetch(transport::HostUrl(updateHost, transport::endpoint::kVersionPath));
  update::CheckVersionAnswer(offeredVersion_, about_.VersionText(),
                             update::ResolveDownloadUrl(about_.downloadAddress, updateHost), options_.update,
                             [this](const std::string& message) { context_.log.Append(message); });
}

void Client::CreateLoginWindow() {
  // A controller whose request is still running must outlive that request: it is retired, not
  // destroyed, and goes once it is idle.
  std::erase_if(retiredLogins_, [](const LoginSession& session) { return !session.controller->Busy(); });
  // Window and controller are retired together, because the controller works on that window. An
  // idle controller is destroyed on the next line, before its window is replaced.
  if (login_.controller && login_.controller->Busy()) retiredLogins_.push_back(std::move(login_));
  login_.controller.reset();
  login_.window = std::make_unique<ui::LoginWindow>();
  login_.controller = std::make_unique<LoginController>(
      *login_.window, context_.state.session, AccountStore(options_.dataDir, options_.storePassword), [this] {
        loggedIn_ = true;
        AfterLogin();
      });
  login_.controller->SetPasswordBinder(options_.bindPassword);
  // The accounts read beforehand serve the first login window only; after the reset, later windows
  // pass a null pointer here.
  login_.controller->Created(options_.savedAccounts.get());
  options_.savedAccounts.reset();
}

// Only the login callback sets loggedIn_, so clearing it first makes a window closed without a
// login return false.
bool Client::LogInModally() {
  loggedIn_ = false;
  CreateLoginWindow();
  runtime::OpenModal(*login_.window, &window_);
  return loggedIn_;
}

void Client::OpenReLogin() {
  // A login window that is still open is brought back rather than replaced under its view.
  if (!login_.window || login_.window->Closed()) CreateLoginWindow();
  runtime::OpenWindow(*login_.window, nullptr);
}

void Client::AfterLogin() {
  // A login from 重新登录 may bring another account: its own folder and config.ini take over at
  // once, before anything reads a switch or an order, so its automation never runs the orders of
  // the account that was logged in before.
  const std::string& qq = context_.state.session.qq;
  // The same account logging in again keeps its settings object; going from account 111 to 222
  // replaces it.
  if (!context_.settings || context_.settings->Section() != qq) {
    context_.UseSettings(AccountSettings(options_.dataDir, qq));
    // False during the first login, whose file work PrepareAccountFolder does after the modal
    // window closes. On a later change of account the defaults are written first, so that switches
    // and orders are loaded from an existing file.
    if (startedUp_) {
      PrepareSettingsFile();
      stoves::LoadSwitches(window_.switches, context_);
      stoves::LoadOrders(window_.stove, context_);
    }
  }
  // Every login starts the account's history anew: the first read of the profile is its sample.
  if (options_.history) {
    // Replaced before RefreshProfile, so that no read made for the new login reaches the previous
    // recorder.
    context_.history = std::make_shared<history::HistoryRecorder>(options_.history, qq, context_.catalogue);
  }
  profile_.RefreshProfile();
  market_.ReadMarket();
  stoves_.RefreshStoveStatus();
  analysis_.Refresh();
  // Resumed after the profile, market and stove refreshes above, and before the goal page is
  // refreshed.
  goal_.Resume();
  goalPage_.Refresh();
  context_.snapshots.LoggedIn();
}

// The folder is made before ShowAvatar, which may store a fetched picture in it. startedUp_ comes
// last: from then on AfterLogin prepares the files of a newly chosen account itself.
void Client::PrepareAccountFolder() {
  PrepareSettingsFile();
  ShowAvatar();
  startedUp_ = true;
}

// Needs context_.settings to be set, since it is dereferenced unchecked. A folder that cannot be
// created is logged and does not stop the login.
void Client::PrepareSettingsFile() {
  if (!EnsureAccountFolder(options_.dataDir, context_.state.session.qq)) {
    context_.log.Append(Gb("[信息]无法创建帐号文件夹，设置和头像不能保存。\r\n"));
  }
  // Set by the login that just succeeded (AfterLogin).
  const settings::SettingsFile& settingsFile = *context_.settings;
  // Defaults are written only when config.ini is missing, so an account's existing settings are
  // never overwritten here.
  if (!settingsFile.Exists() && !settingsFile.WriteDefaultSettings()) {
    context_.log.Append(Gb("[信息]无法写入设置文件config.ini。\r\n"));
  }
}

void Client::ShowAvatar() {
  const std::string& qq = context_.state.session.qq;
  // The raw number goes into the request, while AvatarFile makes it safe for the file name. With
  // no picture stored or fetched, SetPicture receives empty bytes.
  window_.info.avatar.SetPicture(LoadAvatar(AvatarFile(options_.dataDir, qq), qq, context_.log));
}

}  // namespace tallowby::app
