// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/account_run.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "app/account_paths.h"
#include "app/client.h"
#include "goal/goal_settings.h"
#include "gamedata/activity_log.h"
#include "gamedata/snapshot_json.h"
#include "headless/console_login.h"
#include "headless/headless_app.h"
#include "headless/prompter.h"
#include "headless/stamp.h"
#include "headless/timer_loop.h"
#include "runtime/loop_context.h"
#include "text/encoding.h"
#include "transport/session.h"
#include "ui/login_window.h"

namespace tallowby::headless {
namespace {

// "2024-05-01 " of the local date: the activity log's own stamp has only the time of day.
std::string DatePrefix() { return LocalTime("%Y-%m-%d "); }

// One line of the activity log (GB18030, with its stamp and "\r\n") as printed: UTF-8, dated.
std::string PrintedLine(const std::string& appended) {
  std::string line = text::Gb18030ToUtf8(appended);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return DatePrefix() + line;
}

// Where the lines go: the prompter always, the account's activity.log once the account is known.
class LineSink {
 public:
  explicit LineSink(Prompter& prompter) : prompter_(prompter) {}

  void OpenFile(const std::filesystem::path& file) {
    // Only the first call counts. After a failed open file_ stays set but not open, so there is no
    // second try and later lines go to the prompter alone.
    if (file_) return;
    file_ = std::make_unique<gamedata::RotatingLogFile>(file);
    if (file_->Open()) {
      prompter_.Print(Stamp() + "活动记录写入 " + file.string());
    } else {
      prompter_.Print(Stamp() + "[信息]活动记录文件不能打开：" + file.string());
    }
  }

  void Line(const std::string& line) {
    prompter_.Print(line);
    if (file_ && file_->IsOpen()) file_->Write(line + '\n');
  }

 private:
  Prompter& prompter_;
  // Rotated by size, so a run of months keeps a bounded file.
  std::unique_ptr<gamedata::RotatingLogFile> file_;
};

// Used for the first login and again after each renewed one. The account and nick are held in
// GB18030 and converted for printing.
std::string LoginLine(const gamedata::GameState& state) {
  const gamedata::UserProfile& p = state.profile;
  return Stamp() + "登录成功：帐号 " + text::Gb18030ToUtf8(state.session.qq) + "，昵称 " +
         text::Gb18030ToUtf8(p.nick) + "，等级 " + std::to_string(p.lv) + "，金币 " + std::to_string(p.money) +
         "，换卡箱 " + std::to_string(state.exchangeBoxCount) + "/" + std::to_string(p.slotnu) + "，保险箱 " +
         std::to_string(state.safeBoxCount) + "/" + std::to_string(p.coffernu);
}

// The account's snapshot as JSON, one line on `out`. A write that fails is an error, not a state
// printed.
int PrintState(app::Client& client, std::FILE* out, Prompter& prompter) {
  gamedata::GameContext& context = client.Context();
  // Publishing first makes Latest() return the state as it is now, the login's reads and a goal
  // just started included.
  context.snapshots.Publish();
  std::string json = gamedata::SnapshotJson(*context.snapshots.Latest(), context.catalogue);
  json += '\n';
  const bool written = std::fwrite(json.data(), 1, json.size(), out) == json.size();
  // The flush stands first in the condition so that it runs even after a short write. Output is
  // buffered, so a full disk may show up only here.
  if (std::fflush(out) != 0 || !written) {
    prompter.Print("tallowby: the state could not be written to standard output");
    return kExitCannotStart;
  }
  return kExitStatePrinted;
}

}  // namespace

AccountRun::AccountRun(AccountRunSettings settings, Prompter& prompter, std::function<bool()> stopRequested)
    : settings_(std::move(settings)), prompter_(prompter), stopRequested_(std::move(stopRequested)) {}

// Defined here, where app::Client is a complete type. The header only declares it, and the
// unique_ptr needs the full type to delete it.
AccountRun::~AccountRun() = default;

bool AccountRun::Post(std::function<void(app::Client&)> task) {
  // The lock is held until the task is queued, so the run cannot withdraw its loop in between.
  // True means queued, not yet run.
  const std::lock_guard lock(loopMutex_);
  if (!loop_ || !client_) return false;
  // The task carries a plain pointer. That holds because client_ is kept until the AccountRun
  // itself is destroyed, which is after the loop has gone.
  app::Client* client = client_.get();
  loop_->Post([client, task = std::move(task)] { task(*client); });
  return true;
}

std::shared_ptr<const gamedata::AccountSnapshot> AccountRun::Latest() const {
  // The atomic pointer lets other threads read without loopMutex_. It points into client_, so it
  // stays valid after Run() returns.
  const gamedata::SnapshotPublisher* publisher = publisher_.load();
  return publisher ? publisher->Latest() : nullptr;
}

// Sets up the loop context and session, builds the client, logs in, then turns the loop until a
// stop or a login that cannot be renewed. The locals are destroyed in reverse order, and that
// order matters: the loop is withdrawn from Post() first, then the signal connections go, then the
// session, context, loop and sink they rely on.
int AccountRun::Run() {
  // Declared first, so it is destroyed last: kStopped shows on every return path, and only after
  // the run's other locals are gone.
  struct PhaseAtEnd {
    std::atomic<AccountPhase>& phase;
    ~PhaseAtEnd() { phase = AccountPhase::kStopped; }
  } phaseAtEnd{phase_};
  // An account's own end (a window's 退出 would end the process; here it ends this run only).
  std::optional<int> ended;
  // Joins the two ways to stop: an exit asked for from inside the client, and the caller's own
  // function, which may be empty.
  const auto stopRequested = [this, &ended] { return ended || (stopRequested_ && stopRequested_()); };

  LineSink sink(prompter_);
  TimerLoop loop;
  bool inputEnded = false;
  const LoginPrompt prompt{settings_.account, settings_.saveAccount, settings_.captchaStem};

  runtime::LoopContext context;
  context.label = settings_.label;
  runtime::Services& services = context.services;
  services.now = runtime::SystemNow;
  // A message box would wait for a click nobody makes: its text is a line instead.
  services.messageBox = [&sink](const std::string& text, const std::string& title) {
    const std::string head = title.empty() ? std::string() : text::Gb18030ToUtf8(title) + "：";
    sink.Line(Stamp() + "[提示]" + head + text::Gb18030ToUtf8(text));
  };
  services.sleep = [](int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  };
  // The only window that opens is the login window: its dialogue runs on the prompter.
  const auto openWindow = [&](ui::Window& window, ui::Window*) {
    auto* login = dynamic_cast<ui::LoginWindow*>(&window);
    // Any other kind of window is ignored, and so is a login window that has already closed.
    if (!login || login->Closed()) return;
    // The earlier phase is put back afterwards: kStarting during the first login, kLoggedIn when
    // an expired one is renewed.
    const AccountPhase before = phase_.exchange(AccountPhase::kWaitingForLogin);
    // The services return nothing to Run(), so the end of the input is passed on through this
    // flag, which is never reset.
    if (RunConsoleLogin(*login, prompter_, prompt) == LoginOutcome::kInputEnded) inputEnded = true;
    phase_ = before;
  };
  services.openModal = openWindow;
  services.open = openWindow;
  // Unlike a real exit this returns to its caller. The run ends when stopRequested is next
  // checked, with `code` as its status.
  services.exitProcess = [&ended](int code) { ended = code; };
  services.post = [&loop](std::function<void()> task) { loop.Post(std::move(task)); };
  services.screenSize = [] { return runtime::ScreenSize{}; };
  context.pendingEvents = [&loop] { loop.RunDue(); };
  // Installed before the session and the client are created, and removed only after the session
  // and connections are gone.
  const runtime::ScopedLoopContext installed(context);
  transport::Session session(settings_.hosts);
  const transport::ScopedSession sessionInstalled(session);

  app::ClientOptions clientOptions{settings_.dataDir, settings_.storePassword};
  clientOptions.bindPassword = settings_.bindPassword;
  clientOptions.loadedCatalogueThemes = settings_.catalogueThemes;
  clientOptions.history = settings_.history;
  clientOptions.iniFile = settings_.iniFile;
  client_ = std::make_unique<app::Client>(std::move(clientOptions));
  app::Client& client = *client_;
  // From here Latest() can give snapshots to other threads, even while the login is still going
  // on.
  publisher_ = &client.Context().snapshots;
  // The handlers below hold references to sink, loginExpired and notices. Being declared after
  // sink, the connections are cut before it is destroyed.
  runtime::Connections connections;
  connections += client.Window().info.activityLog.appended.Connect(
      [&sink](const std::string& appended) { sink.Line(PrintedLine(appended)); });
  bool loginExpired = false;
  gamedata::Notices& notices = client.Context().notices;
  connections += notices.raised.Connect([&](gamedata::NoticeCause cause) {
    sink.Line(Stamp() + "[通知]" + text::Gb18030ToUtf8(gamedata::Notices::Title(cause)) + "：" +
              text::Gb18030ToUtf8(notices.Describe(cause)));
    // Only a flag is set here. The loop below sees it and opens the login again from Run(), not
    // from inside this signal.
    if (cause == gamedata::NoticeCause::kLoginExpired) loginExpired = true;
    if (noticeRaised_) noticeRaised_(cause, notices.Describe(cause));
  });
  connections += notices.cleared.Connect([&](gamedata::NoticeCause cause) {
    sink.Line(Stamp() + "[通知]已恢复：" + text::Gb18030ToUtf8(gamedata::Notices::Title(cause)));
  });

  if (!client.RunCreationSequence()) {
    // A stop is checked before the input's end because a prompt cut short by a stop also reports
    // kInputEnded. An exit code set by the client takes precedence over kExitStopped.
    if (stopRequested()) {
      sink.Line(Stamp() + "已停止。");
      return ended.value_or(kExitStopped);
    }
    return inputEnded ? kExitInputEnded : kExitCannotStart;
  }
  phase_ = AccountPhase::kLoggedIn;
  const gamedata::GameState& state = client.State();
  // The folder is named after the account, which is known only after the login. Lines up to here
  // were printed but are not in the file.
  sink.OpenFile(app::AccountFolder(settings_.dataDir, state.session.qq) / kActivityLogName);
  sink.Line(LoginLine(state));
  // The goal is started before the state is printed, so --goal together with printState shows the
  // new goal in the JSON.
  if (settings_.goal) {
    const std::optional<int> theme = goal::FindTheme(*settings_.goal, client.Context().catalogue);
    if (!theme) {
      sink.Line(Stamp() + "--goal: 卡片资料里没有套装“" + *settings_.goal + "”（写套装的名称或编号）");
      return kExitUsage;
    }
    if (!client.Goal().Start(*theme)) return kExitCannotStart;
  }
  // Returns before any timer is watched, so this mode never enters the main loop.
  if (settings_.printState) return PrintState(client, settings_.stateOut, prompter_);

  // The client's timers are controls of its window. Each has to be handed to the loop, as no
  // window system drives them here.
  for (ui::Control* control : client.Window().Controls()) {
    if (auto* timer = dynamic_cast<ui::Timer*>(control)) loop.Watch(*timer);
  }
  // Tasks from other threads run on this loop from now until the run ends.
  struct OpenLoop {
    AccountRun& run;
    OpenLoop(AccountRun& r, TimerLoop& loop) : run(r) {
      const std::lock_guard lock(run.loopMutex_);
      run.loop_ = &loop;
    }
    // Waits for a Post() in progress, then makes later ones return false. It runs on every way
    // out, before the loop is destroyed.
    ~OpenLoop() {
      const std::lock_guard lock(run.loopMutex_);
      run.loop_ = nullptr;
    }
  } openLoop(*this, loop);
  for (;;) {
    // Returns on a stop or an expired login. The stop is tested first, so it wins when both have
    // happened.
    loop.Run([&] { return stopRequested() || loginExpired; });
    if (stopRequested()) break;
    // The login expired: nothing more can be done until a new one.
    loginExpired = false;
    // With the Console, a terminal, pipe or socket may still bring an answer, but a plain file or
    // /dev/null will not, so the run ends instead.
    if (!prompter_.CanAnswerLater()) {
      sink.Line(Stamp() + "登录已失效，标准输入不是终端，不能重新登录。");
      return kExitLoginExpired;
    }
    sink.Line(Stamp() + "登录已失效，请重新登录。");
    client.OpenReLogin();
    // The same order as after the first login: an interrupted prompt sets inputEnded too, so the
    // stop has to be ruled out first.
    if (stopRequested()) break;
    if (inputEnded) return kExitInputEnded;
    // `state` is a reference to the client's own state, so this line shows the values after the
    // new login.
    sink.Line(LoginLine(state));
  }
  sink.Line(Stamp() + "已停止。");
  return ended.value_or(kExitStopped);
}

}  // namespace tallowby::headless
