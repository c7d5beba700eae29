// SPDX-License-Identifier: GPL-3.0-or-later
// tallowby: the desktop client. Sets up the hosts (or the embedded game service), the Qt services
// and the tray icon, runs the main window's creation sequence and then the event loop.

#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/client.h"
#include "app/data_dir.h"
#include "app/start_options.h"
#include "gamedata/notices.h"
#include "headless/headless_app.h"
#include "notify/notifier.h"
#include "program_notice.h"
#include "runtime/diagnostics.h"
#include "runtime/services.h"
#include "runtime/stop_signals.h"
#include "text/encoding.h"
#include "transport/cookies.h"
#include "transport/hosts.h"
#include "transport/http_client.h"
#include "ui/qt/qt_services.h"
#include "ui/qt/tray_icon.h"
#include "ui/qt/web_helper.h"
#include "ui/qt/window_view.h"
#include "update/update_key.h"
#include "update/updater.h"

namespace {

using namespace tallowby;

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const app::StartOptions options = app::ParseStartOptions(argc, argv);
  if (options.help) {
    std::cout << app::StartHelpText();
    return 0;
  }
  if (options.version) {
    std::cout << VersionText("tallowby");
    return 0;
  }
  if (!options.error.empty()) {
    runtime::Diagnose(options.error);
    return 2;
  }
  // No display, no Qt: the same core on the terminal.
  if (options.headless) return headless::HeadlessMain(argc, argv);
  if (options.account || options.saveAccount || options.printState || options.goal) {
    runtime::Diagnose("--account, --save-account, --print-state and --goal go with --headless "
                      "(in the window a goal is chosen on 套装进度)");
    return 2;
  }
  // From here on SIGINT and SIGTERM wait for the event loop, which ends the program as 退出 does.
  runtime::InstallStopSignals();
  if (!HasDisplay()) {
    std::cerr << "tallowby: no graphical display (DISPLAY is not set), so the window cannot open.\n"
                 "tallowby: start it from a desktop session, or on a virtual display: xvfb-run tallowby\n";
    return 1;
  }

  const std::filesystem::path exeDir = app::ExecutableDir(argv[0]);
  const app::StartPaths paths = app::ResolveStartPaths(options.dataDir, exeDir);
  if (!paths.error.empty()) {
    runtime::Diagnose(paths.error);
    return 1;
  }
  const std::filesystem::path& dataDir = paths.dataDir;
  const std::filesystem::path& iniFile = paths.iniFile;
  const std::string storePassword = app::ReadStorePassword(iniFile);
  std::string notifyError;
  notify::NotifySettings notifySettings = notify::ReadNotifySettings(iniFile, &notifyError);
  for (std::size_t begin = 0; begin < notifyError.size();) {
    const std::size_t end = std::min(notifyError.find('\n', begin), notifyError.size());
    runtime::Diagnose(std::string_view(notifyError).substr(begin, end - begin));
    begin = end + 1;
  }

  // What the first window needs but not the toolkit starts beside it: the account store's key
  // derivation for the login window, and the hosts with the embedded game service.
  auto savedAccounts = std::make_shared<app::SavedAccountsPrefetch>(app::AccountStore(dataDir, storePassword));
  std::unique_ptr<app::EmbeddedService> embedded;
  std::string hostsError;
  std::future<bool> hostsReady = std::async(std::launch::async, [&] {
    transport::PrepareTransport();
    return app::SetUpHosts(options, iniFile, dataDir, embedded, &hostsError);
  });

  // Before QApplication takes its own options out of argv: a restart after an update gets them all.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  QApplication application(argc, argv);
  QApplication::setApplicationName("Tallowby");
  if (!hostsReady.get()) {
    runtime::Diagnose(hostsError);
    return 1;
  }

  ui::qt::InstallQtServices();
  // The web window runs in its helper program, with the login's cookies for the page's host.
  ui::qt::ShowWebWindowsInHelper({exeDir, transport::CookiesFor, {}});
  // Notices that leave the machine ([notify] of tallowby.ini). Its lines go into the activity log
  // while the window runs, to standard error once the program ends.
  std::unique_ptr<notify::Notifier> notifier;
  const auto logOpen = std::make_shared<std::atomic<bool>>(true);
  const auto endNotices = [&notifier, logOpen] {
    *logOpen = false;
    notifier.reset();
  };
  // Ending the process stops the update's download and the embedded service, so the last request
  // is not cut short.
  ui::qt::InstallProcessEnd([&embedded, &endNotices] {
    // The notices still queued get their bounded time to go out before the process ends.
    endNotices();
    update::ProcessUpdater().ShutDown();
    embedded.reset();
  });
  // A stop asked for by a signal ends the program as 退出 does, with status 0. The notifier also
  // fires inside the modal loops and the pending events of a running request.
  std::unique_ptr<QSocketNotifier> stopSignals;
  if (runtime::StopSignalFd() >= 0) {
    stopSignals = std::make_unique<QSocketNotifier>(runtime::StopSignalFd(), QSocketNotifier::Read);
    QObject::connect(stopSignals.get(), &QSocketNotifier::activated, [] {
      char byte = 0;
      [[maybe_unused]] const ssize_t drained = ::read(runtime::StopSignalFd(), &byte, 1);
      runtime::ExitProcess(0);
    });
  }

  app::ClientOptions clientOptions{dataDir, storePassword, std::move(savedAccounts)};
  clientOptions.bindPassword = app::PasswordBinderFor(embedded ? embedded->Service() : nullptr);
  clientOptions.update.target = {QCoreApplication::applicationFilePath().toStdString(), arguments};
  std::string keyError;
  clientOptions.update.key = update::ReadUpdateKey(iniFile, &keyError);
  clientOptions.iniFile = iniFile;
  if (!keyError.empty()) runtime::Diagnose(keyError);
  app::Client client(std::move(clientOptions));
  runtime::ScopedConnection outgoingNotices;
  if (notifySettings.Any()) {
    notifier = std::make_unique<notify::Notifier>(
        std::move(notifySettings), [&client, logOpen](const std::string&, const std::string& line) {
          if (!*logOpen) {
            runtime::Diagnose(line);
            return;
          }
          runtime::PostToGuiThread([&client, logOpen, line] {
            if (*logOpen) client.Context().log.Append(text::Gb(line + "\r\n"));
          });
        });
    outgoingNotices = client.Context().notices.raised.Connect([&notifier, &client](gamedata::NoticeCause cause) {
      if (!notifier) return;
      notifier->Send({text::Gb18030ToUtf8(client.State().session.qq), gamedata::Notices::Key(cause),
                      text::Gb18030ToUtf8(gamedata::Notices::Title(cause)),
                      text::Gb18030ToUtf8(client.Context().notices.Describe(cause)), std::chrono::system_clock::now(), {}});
    });
  }
  // The tray icon and the main window's widgets wait until the login window is on screen: the
  // main window shows only after the login, and the tray's desktop lookups would delay the first
  // window the user waits for.
  std::optional<ui::qt::TrayIcon> tray;
  runtime::ScopedConnection trayNotices;
  QTimer::singleShot(0, [&tray, &trayNotices, &client] {
    tray.emplace();
    tray->SetTip(text::Gb("托盘图标"));
    tray->Show();
    tray->activated.Connect([&client](int code) { client.TrayAction(code); });
    // What stopped unattended work: one tray message per cause, never a box that waits for a click.
    trayNotices = client.Context().notices.raised.Connect([&tray, &client](gamedata::NoticeCause cause) {
      tray->ShowMessage(gamedata::Notices::Title(cause), client.Context().notices.Describe(cause));
    });
  });

  if (!client.RunCreationSequence()) return 0;
  ui::qt::ViewFor(client.Window()).Show();
  const int code = application.exec();
  endNotices();
  ui::qt::ReleaseAllViews();
  return code;
}
