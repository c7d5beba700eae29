// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The web window in a process of its own. Its browser engine (Qt WebEngine, Chromium) costs some
// 200 MB that a process never gives back once the engine is loaded, and a crash of the engine takes
// its process down; so the client never loads it. Each web window runs the helper program
// tallowby-web instead: the client starts it when the window opens, hands it the window's state,
// the cookies and the address to load through a pipe on its standard input (see
// web_helper_protocol.h), and waits for it as for a modal window, its own windows refusing the
// user's input meanwhile, until the helper has ended. The window model stays in the client: its
// timer, its caption and the reads after closing run here, the helper only shows it.

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/signal.h"
#include "transport/cookies.h"
#include "ui/controls.h"
#include "ui/qt/web_helper_protocol.h"

namespace tallowby::ui {
class WebWindow;
}

namespace tallowby::ui::qt {

class ControlBinding;

inline constexpr char kWebHelperName[] = "tallowby-web";

// Where a program in `exeDir` looks for the helper: beside itself (the build tree), then in
// ../lib/tallowby (an installed copy).
std::vector<std::filesystem::path> WebHelperCandidates(const std::filesystem::path& exeDir);
// The first candidate that is an executable file.
std::optional<std::filesystem::path> FindWebHelper(const std::filesystem::path& exeDir);

struct WebHelperOptions {
  std::filesystem::path exeDir;
  // The cookies a request to a host (a name or address, no port) would carry.
  std::function<std::vector<transport::StoredCookie>(std::string_view host)> cookiesFor;
  // More arguments for the helper (tests: its test mode).
  QStringList arguments;
};

// From now on every web window opened modally runs in the helper. Without the helper (not found,
// or it cannot be started) the window opens in this process and says in place of the page that it
// cannot show it; either way it opens, and closes as usual. Call after InstallQtServices.
void ShowWebWindowsInHelper(WebHelperOptions options);

// One run of the helper for one window model.
class WebHelperView : public QObject {
  Q_OBJECT
 public:
  WebHelperView(ui::WebWindow& window, QString program, WebHelperOptions options);
  ~WebHelperView() override;
  WebHelperView(const WebHelperView&) = delete;
  WebHelperView& operator=(const WebHelperView&) = delete;

  // Starts the helper and returns once it has ended; false (and nothing shown) when it could not
  // be started. An end other than a clean exit is written to standard error.
  bool Run();

  // The helper running now, or null.
  static WebHelperView* Active();
  QProcess& Process() { return process_; }
  // Test hook: the helper closes its window as its close box would.
  void PressCloseBox();

  // How long a helper asked to close may take to end before it is killed.
  static constexpr int kCloseWaitMs = 5000;

 signals:
  // The page the helper shows, after each finished load (its test mode, --report-page, only).
  void pageReported(const QString& html);

 private:
  void Send(const QByteArray& command, const QList<QByteArray>& fields = {});
  void SendState();
  void SendNavigation(const std::string& url);
  void ModelClosing();
  void ReadOutput();
  void Receive(const QByteArray& line);
  void Finished(int exitCode, QProcess::ExitStatus status);

  ui::WebWindow* model_;
  QString program_;
  WebHelperOptions options_;
  QProcess process_;
  std::unique_ptr<ControlBinding> loadTimer_;
  runtime::Connections connections_;
  std::optional<std::string> sentCaption_;
  std::optional<ui::Rect> sentGeometry_;
  std::optional<ui::Rect> sentBrowserGeometry_;
  bool sentMaximized_ = false;
  bool killedAfterClose_ = false;
  webhelper::LineReader reader_;
};

}  // namespace tallowby::ui::qt
