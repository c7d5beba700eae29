// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/headless_app.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <thread>

#include "app/account_paths.h"
#include "app/client.h"
#include "app/data_dir.h"
#include "gamedata/activity_log.h"
#include "gamedata/notices.h"
#include "gamedata/snapshot_json.h"
#include "headless/console.h"
#include "headless/console_login.h"
#include "headless/timer_loop.h"
#include "program_notice.h"
#include "runtime/pending_events.h"
#include "runtime/services.h"
#include "runtime/stop_signals.h"
#include "text/encoding.h"
#include "ui/login_window.h"

namespace tallowby::headless {
namespace {

// A read of the terminal that the signal interrupts returns, so the stop is seen.
void InstallStopHandlers() {
  runtime::InstallStopSignals();
  std::signal(SIGPIPE, SIG_IGN);
}

// The local time as `format` (strftime) gives it.
std::string LocalTime(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, format, &local);
  return buffer;
}

// "2024-05-01 " of the local date: the activity log's own stamp has only the time of day.
std::string DatePrefix() { return LocalTime("%Y-%m-%d "); }

std::string Stamp() { return LocalTime("%Y-%m-%d [%H:%M:%S]"); }

// One line of the activity log (GB18030, with its stamp and "\r\n") as printed: UTF-8, dated.
std::string PrintedLine(const std::string& appended) {
  std::string line = text::Gb18030ToUtf8(appended);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return DatePrefix() + line;
}

// Where the lines go: the terminal always, the account's activity.log once the account is known.
class LineSink {
 public:
  explicit LineSink(Console& console) : console_(console) {}

  void OpenFile(const std::filesystem::path& file) {
    if (file_) return;
    file_ = std::make_unique<gamedata::RotatingLogFile>(file);
    if (file_->Open()) {
      console_.Print(Stamp() + "活动记录写入 " + file.string());
    } else {
      console_.Print(Stamp() + "[信息]活动记录文件不能打开：" + file.string());
    }
  }

  void Line(const std::string& line) {
    console_.Print(line);
    if (file_ && file_->IsOpen()) file_->Write(line + '\n');
  }

 private:
  Console& console_;
  // Rotated by size, so a run of months keeps a bounded file.
  std::unique_ptr<gamedata::RotatingLogFile> file_;
};

std::string LoginLine(const gamedata::GameState& state) {
  const gamedata::UserProfile& p = state.profile;
  return Stamp() + "登录成功：帐号 " + text::Gb18030ToUtf8(state.session.qq) + "，昵称 " +
         text::Gb18030ToUtf8(p.nick) + "，等级 " + std::to_string(p.lv) + "，金币 " + std::to_string(p.money) +
         "，换卡箱 " + std::to_string(state.exchangeBoxCount) + "/" + std::to_string(p.slotnu) + "，保险箱 " +
         std::to_string(state.safeBoxCount) + "/" + std::to_string(p.coffernu);
}

// Puts the process-wide services and hook back as they were when the run ends.
class InstalledServices {
 public:
  InstalledServices() : saved_(runtime::CurrentServices()) {}
  ~InstalledServices() {
    runtime::CurrentServices() = saved_;
    runtime::SetPendingEventsHook({});
  }
  InstalledServices(const InstalledServices&) = delete;
  InstalledServices& operator=(const InstalledServices&) = delete;

 private:
  runtime::Services saved_;
};

// The account's snapshot as JSON, one line on `out`. A write that fails is an error, not a state
// printed.
int PrintState(app::Client& client, std::FILE* out, Console& console) {
  gamedata::GameContext& context = client.Context();
  context.snapshots.Publish();
  std::string json = gamedata::SnapshotJson(*context.snapshots.Latest(), context.catalogue);
  json += '\n';
  const bool written = std::fwrite(json.data(), 1, json.size(), out) == json.size();
  if (std::fflush(out) != 0 || !written) {
    console.Print("tallowby: the state could not be written to standard output");
    return kExitCannotStart;
  }
  return kExitStatePrinted;
}

}  // namespace

int RunHeadless(const app::StartOptions& options, const std::filesystem::path& exeDir, const HeadlessIo& io) {
  const auto stopRequested = [&io] { return io.stopRequested && io.stopRequested(); };
  Console console(io.inputFd, options.printState ? io.err : io.out, stopRequested);
  const app::StartPaths paths = app::ResolveStartPaths(options.dataDir, exeDir);
  if (!paths.error.empty()) {
    console.Print("tallowby: " + paths.error);
    return kExitCannotStart;
  }
  const std::filesystem::path& dataDir = paths.dataDir;
  const std::filesystem::path& iniFile = paths.iniFile;

  std::unique_ptr<app::EmbeddedService> embedded;
  std::string hostsError;
  if (!app::SetUpHosts(options, iniFile, dataDir, embedded, &hostsError)) {
    console.Print("tallowby: " + hostsError);
    return kExitCannotStart;
  }

  const InstalledServices restore;
  LineSink sink(console);
  TimerLoop loop;
  bool inputEnded = false;
  const LoginPrompt prompt{options.account, options.saveAccount, dataDir / kCaptchaStem};

  runtime::Services& services = runtime::CurrentServices();
  // A message box would wait for a click nobody makes: its text is a line instead.
  services.messageBox = [&sink](const std::string& text, const std::string& title) {
    const std::string head = title.empty() ? std::string() : text::Gb18030ToUtf8(title) + "：";
    sink.Line(Stamp() + "[提示]" + head + text::Gb18030ToUtf8(text));
  };
  services.sleep = [](int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  };
  // The only window that opens is the login window: its dialogue runs on the terminal.
  const auto openWindow = [&](ui::Window& window, ui::Window*) {
    auto* login = dynamic_cast<ui::LoginWindow*>(&window);
    if (!login || login->Closed()) return;
    if (RunConsoleLogin(*login, console, prompt) == LoginOutcome::kInputEnded) inputEnded = true;
  };
  services.openModal = openWindow;
  services.open = openWindow;
  services.exitProcess = [&embedded](int code) {
    embedded.reset();
    std::fflush(nullptr);
    std::_Exit(code);
  };
  runtime::SetPendingEventsHook([&loop] { loop.RunDue(); });

  app::ClientOptions clientOptions{dataDir, app::ReadStorePassword(iniFile)};
  clientOptions.bindPassword = app::PasswordBinderFor(embedded ? embedded->Service() : nullptr);
  app::Client client(std::move(clientOptions));
  runtime::Connections connections;
  connections += client.Window().info.activityLog.appended.Connect(
      [&sink](const std::string& appended) { sink.Line(PrintedLine(appended)); });
  bool loginExpired = false;
  gamedata::Notices& notices = client.Context().notices;
  connections += notices.raised.Connect([&](gamedata::NoticeCause cause) {
    sink.Line(Stamp() + "[通知]" + text::Gb18030ToUtf8(gamedata::Notices::Title(cause)) + "：" +
              text::Gb18030ToUtf8(gamedata::Notices::Text(cause)));
    if (cause == gamedata::NoticeCause::kLoginExpired) loginExpired = true;
  });
  connections += notices.cleared.Connect([&](gamedata::NoticeCause cause) {
    sink.Line(Stamp() + "[通知]已恢复：" + text::Gb18030ToUtf8(gamedata::Notices::Title(cause)));
  });

  console.Print(Stamp() + "Tallowby魔卡 无界面模式启动（Ctrl-C 结束）");
  if (!client.RunCreationSequence()) {
    if (stopRequested()) return kExitStopped;
    return inputEnded ? kExitInputEnded : kExitCannotStart;
  }
  const gamedata::GameState& state = client.State();
  sink.OpenFile(app::AccountFolder(dataDir, state.session.qq) / kActivityLogName);
  sink.Line(LoginLine(state));
  if (options.printState) return PrintState(client, io.out, console);

  for (ui::Control* control : client.Window().Controls()) {
    if (auto* timer = dynamic_cast<ui::Timer*>(control)) loop.Watch(*timer);
  }
  for (;;) {
    loop.Run([&] { return stopRequested() || loginExpired; });
    if (stopRequested()) break;
    // The login expired: nothing more can be done until a new one.
    loginExpired = false;
    if (!console.Interactive()) {
      sink.Line(Stamp() + "登录已失效，标准输入不是终端，不能重新登录。");
      return kExitLoginExpired;
    }
    sink.Line(Stamp() + "登录已失效，请重新登录。");
    client.OpenReLogin();
    if (stopRequested()) break;
    if (inputEnded) return kExitInputEnded;
    sink.Line(LoginLine(state));
  }
  sink.Line(Stamp() + "已停止。");
  return kExitStopped;
}

int HeadlessMain(int argc, char** argv) {
  const app::StartOptions options = app::ParseStartOptions(argc, argv);
  if (options.help) {
    std::cout << app::StartHelpText();
    return 0;
  }
  if (options.version) {
    std::cout << VersionText("tallowby-headless");
    return 0;
  }
  if (!options.error.empty()) {
    std::cerr << "tallowby: " << options.error << "\n";
    return kExitUsage;
  }
  InstallStopHandlers();
  HeadlessIo io;
  io.stopRequested = [] { return runtime::StopRequested(); };
  return RunHeadless(options, app::ExecutableDir(argc > 0 ? argv[0] : nullptr), io);
}

}  // namespace tallowby::headless
