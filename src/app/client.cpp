#include "app/client.h"

#include <fstream>
#include <iostream>
#include <iterator>

#include "app/account_paths.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/catalogue_choosers.h"
#include "gamedata/level_table.h"
#include "gamedata/profile.h"
#include "market/market.h"
#include "market/market_bindings.h"
#include "settings/ini_file.h"
#include "stoves/stove_status.h"
#include "text/encoding.h"
#include "transport/endpoints.h"
#include "transport/form_encode.h"
#include "transport/hosts.h"
#include "transport/http_client.h"
#include "runtime/services.h"

namespace tallowby::app {
namespace {

using text::Gb;

constexpr int kStartHeight = 550;

bool WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

AboutInfo ReadAboutInfo(const ui::MainWindow& window) {
  const settings::IniDocument block = settings::ParseIni(window.about.Caption());
  const std::string section = Gb("版本");
  AboutInfo about;
  about.name = block.Value(section, Gb("软件名称"));
  about.author = block.Value(section, Gb("作者"));
  about.version = block.Value(section, Gb("版本"));
  about.date = block.Value(section, Gb("日期"));
  about.downloadAddress = block.Value(section, Gb("下载网址"));
  about.title = about.name + " v" + about.version + " - BY " + about.author + "[" + about.date + "]";
  return about;
}

Client::Client(ClientOptions options) : options_(std::move(options)) { BindMainWindow(); }

void Client::BindMainWindow() {
  window_.panelToggle.clicked.Connect([this] { window_.TogglePanel(); });
  gamedata::ConnectCatalogueChoosers(window_);
  market::ConnectMarket(window_, state_, market_);
  // The close box hides the window to the tray; only 退出 ends the program.
  window_.closeRequested.Connect([this](bool& refuse) {
    refuse = true;
    window_.Hide();
  });
  window_.trayMenu.chosen.Connect([this](const std::string& item) { TrayMenuChosen(item); });
  window_.exchangeBoxList.rightClicked.Connect([this](int) { window_.exchangeBoxMenu.Popup(); });
  window_.safeBoxList.rightClicked.Connect([this](int) { window_.safeBoxMenu.Popup(); });
  window_.exchangeBoxMenu.chosen.Connect([this](const std::string& item) {
    if (item == "刷新换卡箱") gamedata::RefreshProfile(window_, state_);
  });
  window_.safeBoxMenu.chosen.Connect([this](const std::string& item) {
    if (item == "刷新保险箱") gamedata::RefreshProfile(window_, state_);
  });
  window_.stoveList.rightClicked.Connect([this](int) {
    currentStoveRow_ = stoves::CurrentStoveRowFrom(window_.stoveList, window_.stoveList.SelectedRow());
    window_.stoveMenu.Popup();
  });
  window_.stoveMenu.chosen.Connect([this](const std::string& item) {
    if (item == "刷新炼炉箱") stoves::RefreshStoveStatus(window_, state_);
  });
}

void Client::TrayAction(int code) {
  if (code == 2) {
    window_.Show();
  } else if (code == 3) {
    window_.trayMenu.Popup();
  }
}

void Client::TrayMenuChosen(const std::string& item) {
  if (item == "显示") {
    window_.Show();
  } else if (item == "隐藏") {
    window_.Hide();
  } else if (item == "重新登录") {
    OpenReLogin();
  } else if (item == "退出") {
    window_.Close();
    runtime::ExitProcess(0);
  }
}

bool Client::RunCreationSequence() {
  about_ = ReadAboutInfo(window_);
  window_.SetCaption(about_.title);
  CheckVersion();
  gamedata::LoadCardCatalogue({window_.themeChooser, window_.purchaseThemeChooser, window_.recipeThemeChooser});
  gamedata::BuildLevelTable();
  window_.Resize(ui::MainWindow::kNarrowWidth, kStartHeight);
  if (!LogInModally()) return false;
  PrepareAccountFolder();
  return true;
}

void Client::CheckVersion() {
  offeredVersion_ = transport::Fetch(transport::HostUrl(transport::Hosts().update, transport::endpoint::kVersionPath));
  if (offeredVersion_ != about_.VersionText()) {
    // The update window takes this over; until then the offer is reported, not dropped.
    std::clog << "tallowby: the update host offers \"" << text::Gb18030ToUtf8(offeredVersion_)
              << "\" (running \"" << text::Gb18030ToUtf8(about_.VersionText()) << "\")\n";
  }
}

void Client::CreateLoginWindow() {
  loginWindow_ = std::make_unique<ui::LoginWindow>();
  login_ = std::make_unique<LoginController>(*loginWindow_, state_.session,
                                             AccountStore(options_.dataDir, options_.storePassword), [this] {
                                               loggedIn_ = true;
                                               AfterLogin();
                                             });
  login_->Created();
}

bool Client::LogInModally() {
  loggedIn_ = false;
  CreateLoginWindow();
  runtime::OpenModal(*loginWindow_, &window_);
  return loggedIn_;
}

void Client::OpenReLogin() {
  // A login window that is still open is brought back rather than replaced under its view.
  if (!loginWindow_ || loginWindow_->Closed()) CreateLoginWindow();
  runtime::OpenWindow(*loginWindow_, nullptr);
}

void Client::AfterLogin() {
  gamedata::RefreshProfile(window_, state_);
  market::ReadMarket(window_, market_);
  stoves::RefreshStoveStatus(window_, state_);
}

void Client::PrepareAccountFolder() {
  const std::string& qq = state_.session.qq;
  EnsureAccountFolder(options_.dataDir, qq);
  settings::SettingsFile settingsFile = AccountSettings(options_.dataDir, qq);
  if (!settingsFile.Exists()) settingsFile.WriteDefaultSettings();

  const std::filesystem::path avatar = AvatarFile(options_.dataDir, qq);
  std::error_code error;
  if (!std::filesystem::exists(avatar, error)) {
    const std::string path = "/" + transport::FormEncode(qq) + "/10/00";
    WriteWholeFile(avatar, transport::Request(transport::HostUrl(transport::Hosts().avatar, path), "GET", "", ""));
  }
  window_.avatar.SetPicture(ReadWholeFile(avatar));
}

}  // namespace tallowby::app
