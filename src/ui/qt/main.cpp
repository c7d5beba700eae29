// tallowby: the desktop client. Sets up the hosts (or the embedded game service), the Qt services
// and the tray icon, runs the main window's creation sequence and then the event loop.

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/client.h"
#include "app/start_options.h"
#include "runtime/diagnostics.h"
#include "runtime/services.h"
#include "text/encoding.h"
#include "transport/hosts.h"
#include "ui/qt/qt_services.h"
#include "ui/qt/tray_icon.h"
#include "ui/qt/web/html_view_widget.h"
#include "ui/qt/window_view.h"

namespace {

using namespace tallowby;

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// Points every host role somewhere: --server, tallowby.ini beside the executable, or the game
// service started inside this process. False (with a message printed) when none can be used.
bool SetUpHosts(const app::StartOptions& options, const std::filesystem::path& exeDir,
                const std::filesystem::path& dataDir, std::unique_ptr<app::EmbeddedService>& embedded) {
  if (options.server) {
    transport::SetHosts(transport::HostConfigForServer(*options.server));
    return true;
  }
  std::string error;
  if (auto hosts = app::ReadHostsFile(exeDir / app::kHostsFileName, &error)) {
    transport::SetHosts(*hosts);
    return true;
  }
  if (!error.empty()) {
    runtime::Diagnose(error);
    return false;
  }
  embedded = std::make_unique<app::EmbeddedService>();
  if (!embedded->Start(dataDir, &error)) {
    runtime::Diagnose("the local game service did not start: " + error);
    return false;
  }
  transport::SetHosts(transport::HostConfigForServer("127.0.0.1:" + std::to_string(embedded->Port())));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const app::StartOptions options = app::ParseStartOptions(argc, argv);
  if (options.help) {
    std::cout << app::StartHelpText();
    return 0;
  }
  if (!options.error.empty()) {
    runtime::Diagnose(options.error);
    return 2;
  }
  if (!HasDisplay()) {
    std::cerr << "tallowby: no graphical display (DISPLAY is not set), so the window cannot open.\n"
                 "tallowby: start it from a desktop session, or on a virtual display: xvfb-run tallowby\n";
    return 1;
  }

  // The web window's engine reads its environment and attributes when the application starts.
  ui::qt::PrepareHtmlViews();
  QApplication application(argc, argv);
  QApplication::setApplicationName("Tallowby");
  const std::filesystem::path exeDir = QCoreApplication::applicationDirPath().toStdString();
  const std::filesystem::path dataDir = options.dataDir.value_or(exeDir);
  std::error_code ignored;
  std::filesystem::create_directories(dataDir, ignored);

  std::unique_ptr<app::EmbeddedService> embedded;
  if (!SetUpHosts(options, exeDir, dataDir, embedded)) return 1;

  ui::qt::InstallQtServices();
  // Ending the process stops the embedded service first, so its last request is not cut short.
  runtime::CurrentServices().exitProcess = [&embedded](int code) {
    ui::qt::ReleaseAllViews();
    embedded.reset();
    std::fflush(nullptr);
    std::_Exit(code);
  };

  app::Client client(app::ClientOptions{dataDir, app::ReadStorePassword(exeDir / app::kHostsFileName)});
  ui::qt::TrayIcon tray;
  tray.SetTip(text::Gb("托盘图标"));
  tray.Show();
  tray.activated.Connect([&client](int code) { client.TrayAction(code); });

  ui::qt::WindowView& mainView = ui::qt::ViewFor(client.Window());
  if (!client.RunCreationSequence()) return 0;
  mainView.Show();
  const int code = application.exec();
  ui::qt::ReleaseAllViews();
  return code;
}
