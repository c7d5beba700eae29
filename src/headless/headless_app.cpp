// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/headless_app.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <thread>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/account_store.h"
#include "app/data_dir.h"
#include "gamedata/card_catalogue.h"
#include "gamedata/level_table.h"
#include "headless/account_run.h"
#include "headless/console.h"
#include "headless/export_history.h"
#include "headless/outgoing_notices.h"
#include "headless/prompt_desk.h"
#include "headless/running_accounts.h"
#include "headless/stamp.h"
#include "history/history_settings.h"
#include "panel/panel_server.h"
#include "panel/web_password.h"
#include "program_notice.h"
#include "runtime/stop_signals.h"
#include "text/encoding.h"
#include "transport/endpoints.h"
#include "transport/http_client.h"

namespace tallowby::headless {
namespace {

// A read of the terminal that the signal interrupts returns, so the stop is seen.
void InstallStopHandlers() {
  runtime::InstallStopSignals();
  // A write to a pipe or socket whose reader has gone then fails with an error instead of ending
  // the whole process.
  std::signal(SIGPIPE, SIG_IGN);
}

// What every account of the run shares: where the data is, the hosts, the local service.
struct SharedSetUp {
  std::filesystem::path dataDir;
  std::filesystem::path iniFile;
  // Null until SetUpHosts, which is handed this pointer, and still null when no service was made;
  // SettingsFor then gives the password binder a null service.
  std::unique_ptr<app::EmbeddedService> embedded;
  // history.db of the data directory, one writer for every account of the run; null: no history.
  std::shared_ptr<history::HistoryStore> history;
  std::optional<std::string> goal;  // --goal THEME
};

// Fills in what does not depend on the account; the callers add the account, its label, the
// catalogue or the print options. It has to run after SetUpHosts, since it looks at `embedded`.
// The captcha stem is a parameter because accounts that run together need one each.
AccountRunSettings SettingsFor(const SharedSetUp& shared, const std::filesystem::path& captchaStem) {
  AccountRunSettings settings;
  settings.dataDir = shared.dataDir;
  settings.captchaStem = captchaStem;
  settings.storePassword = app::ReadStorePassword(shared.iniFile);
  settings.bindPassword = app::PasswordBinderFor(shared.embedded ? shared.embedded->Service() : nullptr);
  settings.hosts = transport::Hosts();
  settings.history = shared.history;
  settings.iniFile = shared.iniFile;
  settings.goal = shared.goal;
  return settings;
}

// The accounts the command line names, each checked against user.dll: an account run side by
// side logs in with its saved password, as nobody can type it on a shared input.
std::optional<std::vector<std::string>> ChosenAccounts(const app::StartOptions& options, const SharedSetUp& shared,
                                                       Console& console) {
  const app::AccountStore store(shared.dataDir, app::ReadStorePassword(shared.iniFile));
  std::vector<std::string> saved;
  // The store's names are GB18030 and the command line's are UTF-8, so they are compared as UTF-8
  // and turned back for FindPassword.
  for (const std::string& account : store.ListAccounts()) saved.push_back(text::Gb18030ToUtf8(account));
  if (options.allAccounts) {
    if (saved.empty()) console.Print("tallowby: user.dll holds no saved account (" + store.Path().string() + ")");
    if (saved.empty()) return std::nullopt;
    return saved;
  }
  // A single --account counts only when the list of accounts is empty.
  const std::vector<std::string> named =
      options.accounts.empty() && options.account ? std::vector<std::string>{*options.account} : options.accounts;
  for (const std::string& account : named) {
    // A name can be listed and still have no password to be found, so both are checked. The first
    // account that fails refuses the whole start, and no other account is run without it.
    if (std::find(saved.begin(), saved.end(), account) == saved.end() ||
        !store.FindPassword(text::Utf8ToGb18030(account))) {
      console.Print("tallowby: account " + account + " is not saved in user.dll: log it in alone once with --account " +
                    account + " --save-account");
      return std::nullopt;
    }
  }
  return named;
}

}  // namespace

// Has to finish before the account threads start, as it writes the global catalogue and level
// table without a lock.
std::shared_ptr<const std::vector<gamedata::ThemeEntry>> ReadSharedCatalogue(SharedOutput& output) {
  const std::string url = transport::HostUrl(transport::Hosts().statics, transport::endpoint::kCatalogPath);
  const transport::Bytes answer = transport::Request(url, "GET", "", "", transport::AnswerKind::Catalogue);
  if (answer.empty()) output.Line("", Stamp() + "[信息]卡片资料没有取到（网络或服务出错），卡片名称不能显示。");
  // An empty answer goes through the same reading, so a failed download still gives a non-null
  // list and the accounts still start.
  auto themes = std::make_shared<std::vector<gamedata::ThemeEntry>>(
      gamedata::ReadCardCatalogue(answer, gamedata::Catalogue()).themes);
  gamedata::BuildLevelTable();
  return themes;
}

int RunSideBySide(std::vector<AccountRunSettings> accounts, SharedOutput& output, const HeadlessIo& io) {
  if (accounts.empty()) return kExitCannotStart;
  // Holds `io` by reference, which is enough because the desk and the runs that use it end before
  // this function returns.
  const auto stopRequested = [&io] { return io.stopRequested && io.stopRequested(); };
  // The order of these declarations matters: locals are destroyed in reverse, so `running` goes
  // before the runs, the runs before their prompters, and the prompters before the desk they refer
  // to.
  PromptDesk desk(io.inputFd, output, stopRequested);
  std::vector<std::unique_ptr<DeskPrompter>> prompters;
  std::vector<std::unique_ptr<AccountRun>> runs;
  for (AccountRunSettings& settings : accounts) {
    // Copied out here because the settings are moved into the run below.
    const std::string account = settings.account.value_or("");
    prompters.push_back(std::make_unique<DeskPrompter>(desk, output, account));
    runs.push_back(std::make_unique<AccountRun>(std::move(settings), *prompters.back(), stopRequested));
    if (io.noticeRaised) {
      // `account` is captured by value, as the callback outlives this turn of the loop.
      runs.back()->OnNotice([&io, account](gamedata::NoticeCause cause, const std::string& textGb) {
        io.noticeRaised(account, cause, textGb);
      });
    }
  }
  RunningAccounts running(runs, desk);
  // One slot for each run, made before the threads start so that the vector never moves. A thread
  // writes only its own slot, and the slots are read after the joins, so no lock is needed.
  std::vector<int> statuses(runs.size(), kExitStopped);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    threads.emplace_back([&runs, &statuses, i] { statuses[i] = runs[i]->Run(); });
  }
  {
    // Called when the threads already run, so what it sets up may come after an account's first
    // lines. The block ends after the joins and while `running` still exists, which is when the
    // attachment is dropped.
    const std::shared_ptr<void> attached = io.attach ? io.attach(running) : nullptr;
    for (std::thread& thread : threads) thread.join();
  }
  // A stop outranks the runs' own results: if the first account ended with 3 and a stop was then
  // asked for, the status is 0.
  if (stopRequested()) return kExitStopped;
  return statuses.front();
}

namespace {

// Where and how the panel is served, as the command line and tallowby.ini ask.
struct WebStart {
  panel::WebAddress address;
  std::string certFile;  // both empty: plain HTTP
  std::string keyFile;
};

// The certificate and key of --web-cert/--web-key, else of [web] cert=/key= (a relative name
// beside tallowby.ini). False, with the reason, when only one of a pair is named or the two
// cannot serve HTTPS.
bool ChooseWebTls(const app::StartOptions& options, const std::filesystem::path& iniFile, WebStart& web,
                  std::string* error) {
  // The pair comes wholly from the command line or wholly from tallowby.ini; a certificate of one
  // is not combined with a key of the other.
  if (options.webCert) {
    web.certFile = *options.webCert;
    web.keyFile = options.webKey.value_or("");
  } else {
    const panel::WebSettings settings = panel::ReadWebSettings(iniFile);
    // The two differ only when exactly one name is set: a certificate without a key compares false
    // with true and is refused, while two empty names pass and mean plain HTTP.
    if (settings.certFile.empty() != settings.keyFile.empty()) {
      *error = "[web] cert= and key= of " + iniFile.string() + " go together: give the certificate and its key";
      return false;
    }
    // With the ini file in /data, "panel.pem" becomes /data/panel.pem, whatever the working
    // directory is; an absolute path is kept.
    const auto besideIni = [&iniFile](const std::string& name) {
      const std::filesystem::path path(name);
      return path.is_relative() ? (iniFile.parent_path() / path).string() : name;
    };
    if (!settings.certFile.empty()) {
      web.certFile = besideIni(settings.certFile);
      web.keyFile = besideIni(settings.keyFile);
    }
  }
  // Without a certificate there is nothing to check; otherwise the check decides, and it gets
  // `error` for its reason.
  return web.certFile.empty() || panel::CheckWebTlsFiles(web.certFile, web.keyFile, error);
}

// The web control panel over the running accounts; null (and `failed` set) when it cannot start.
// Its address goes with every notice from then on.
std::shared_ptr<panel::PanelServer> StartPanel(const WebStart& web, const SharedSetUp& shared,
                                               panel::PanelAccounts& running, SharedOutput& output,
                                               OutgoingNotices& notices, std::atomic<bool>* failed) {
  const panel::WebAddress& address = web.address;
  const panel::WebSettings settings = panel::ReadWebSettings(shared.iniFile);
  panel::PanelOptions options;
  options.listen = address;
  options.passwordHash = settings.passwordHash;
  options.hosts = settings.hosts;
  options.certFile = web.certFile;
  options.keyFile = web.keyFile;
  // The server keeps this reference to `output`, so the output must outlive it; RunSeveral
  // declares the output first and drops the server with the attachment.
  options.log = [&output](const std::string& line) { output.Line("", Stamp() + "[控制面板]" + line); };
  options.history = shared.history;
  auto server = std::make_shared<panel::PanelServer>(running, std::move(options));
  std::string error;
  if (!server->Start(&error)) {
    // Raising `failed` also makes RunSeveral's stopRequested true, so the accounts that already
    // run are told to end.
    output.Line("", "tallowby: the web panel did not start: " + error);
    *failed = true;
    return nullptr;
  }
  // A colon in the address means IPv6, which a URL needs in brackets to tell the address from the
  // port.
  const bool bracketed = address.address.find(':') != std::string::npos;
  const std::string host = bracketed ? "[" + address.address + "]" : address.address;
  const std::string scheme = web.certFile.empty() ? "http://" : "https://";
  // The port is asked of the started server, so the printed address has the one it reports after
  // Start.
  const std::string url = scheme + host + ":" + std::to_string(server->Port()) + "/";
  output.Line("", Stamp() + "控制面板：" + url + (settings.passwordHash.empty() ? "（没有设置密码，只在本机可用）" : ""));
  // A notice read elsewhere links to the name the panel is reached by (a reverse proxy's, say),
  // else to its own address.
  notices.SetLink(settings.hosts.empty() ? url : scheme + settings.hosts.front() + "/");
  return server;
}

// Several accounts side by side: one thread and one loop each, one shared input and output.
int RunSeveral(const std::vector<std::string>& accounts, const SharedSetUp& shared,
               const std::optional<WebStart>& web, const HeadlessIo& io) {
  // The output and the notices are declared before the runs are started and outlive them, as
  // callbacks on the account threads hold both by reference.
  SharedOutput output(io.out);
  output.Line("", Stamp() + "Tallowby魔卡 无界面模式启动，" + std::to_string(accounts.size()) +
                      " 个帐号（Ctrl-C 结束）。有几个帐号等待验证码时，回答“帐号 验证码”，例如：" + accounts.front() +
                      " ABCD");
  OutgoingNotices notices(shared.iniFile, [&output](const std::string& account, const std::string& line) {
    output.Line(account, Stamp() + line);
  });
  // A copy whose callbacks are replaced by wrappers. Each wrapper holds a copy of the caller's own
  // callback and calls it too, after checking that it is set.
  HeadlessIo withNotices = io;
  const auto noticeRaised = io.noticeRaised;
  withNotices.noticeRaised = [&notices, noticeRaised](const std::string& account, gamedata::NoticeCause cause,
                                                       const std::string& textGb) {
    notices.Send(account, cause, textGb);
    if (noticeRaised) noticeRaised(account, cause, textGb);
  };
  // A panel that cannot start ends the program before any account has done anything of note.
  std::atomic<bool> panelFailed{false};
  const auto stopRequested = io.stopRequested;
  // The flag is set on this thread, inside attach, and read on the account threads and the desk's
  // reader, so it is atomic.
  withNotices.stopRequested = [&panelFailed, stopRequested] {
    return panelFailed.load() || (stopRequested && stopRequested());
  };
  const auto attach = io.attach;
  withNotices.attach = [&](panel::PanelAccounts& running) -> std::shared_ptr<void> {
    // Set before the panel starts. A channel's line that comes earlier finds no post and is
    // printed instead.
    notices.SetPost([&running](const std::string& account, std::function<void(app::Client&)> task) {
      return running.Post(account, std::move(task));
    });
    std::shared_ptr<panel::PanelServer> server;
    if (web) server = StartPanel(*web, shared, running, output, notices, &panelFailed);
    std::shared_ptr<void> attached = attach ? attach(running) : nullptr;
    // The pointer is null, but its deleter still runs when the last owner lets go, which makes it
    // a guard. It clears the post first, because that callback refers to `running`, which is
    // destroyed soon after. The panel server and the caller's attachment are captured here to keep
    // them alive until then.
    return std::shared_ptr<void>(nullptr, [&notices, attached, server](void*) {
      notices.SetPost({});
      notices.SetLink({});
    });
  };
  // Read on this thread before RunSideBySide starts any other.
  const auto themes = ReadSharedCatalogue(output);
  std::vector<AccountRunSettings> runs;
  for (const std::string& account : accounts) {
    // Account 10002 gets the stem "captcha-10002", so two accounts waiting at once do not
    // overwrite each other's image.
    AccountRunSettings settings = SettingsFor(shared, shared.dataDir / (std::string(kCaptchaStem) + "-" + account));
    settings.account = account;
    settings.catalogueThemes = themes;
    settings.label = account;
    runs.push_back(std::move(settings));
  }
  const int status = RunSideBySide(std::move(runs), output, withNotices);
  // RunSideBySide takes a failed panel for a requested stop and returns 0; the flag turns that
  // into 1.
  return panelFailed ? kExitCannotStart : status;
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
  // This and the export return before OpenDataDirHistory and SetUpHosts, so neither sets up hosts
  // nor opens the history the way a run does, which would drop rows past the kept days.
  if (options.setWebPassword) return panel::SetWebPassword(io.inputFd, io.out, paths.iniFile);
  if (options.exportHistory) {
    return ExportHistory({paths.dataDir, paths.iniFile, options.account, options.since, *options.exportFile}, io.out,
                         io.err);
  }
  // The values are matched by position, so they must follow the field order of SharedSetUp.
  // `embedded` starts null and is handed to SetUpHosts below.
  SharedSetUp shared{paths.dataDir, paths.iniFile, nullptr,
                     history::OpenDataDirHistory(paths.dataDir, paths.iniFile), options.goal};
  std::string hostsError;
  if (!app::SetUpHosts(options, shared.iniFile, shared.dataDir, shared.embedded, &hostsError)) {
    console.Print("tallowby: " + hostsError);
    return kExitCannotStart;
  }

  // --web comes this way even with one account, because the panel needs the RunningAccounts view
  // that only RunSideBySide builds.
  if (!options.accounts.empty() || options.allAccounts || options.web) {
    std::optional<WebStart> web;
    if (options.web) {
      std::string error;
      // The address and the certificate are checked before user.dll is read, so a usage error
      // gives status 2 even when the accounts are wrong as well.
      const auto address = panel::ParseWebAddress(*options.web, &error);
      if (!address) {
        console.Print("tallowby: --web: " + error);
        return kExitUsage;
      }
      web.emplace();
      web->address = *address;
      if (!ChooseWebTls(options, shared.iniFile, *web, &error)) {
        console.Print("tallowby: the web panel's HTTPS: " + error);
        return kExitUsage;
      }
    }
    const auto accounts = ChosenAccounts(options, shared, console);
    if (!accounts) return kExitCannotStart;
    return RunSeveral(*accounts, shared, web, io);
  }

  // One account: the same run, on this thread, with the terminal to itself.
  AccountRunSettings settings = SettingsFor(shared, shared.dataDir / kCaptchaStem);
  settings.account = options.account;
  settings.saveAccount = options.saveAccount;
  settings.printState = options.printState;
  settings.stateOut = io.out;
  console.Print(Stamp() + "Tallowby魔卡 无界面模式启动（Ctrl-C 结束）");
  AccountRun run(std::move(settings), console, stopRequested);
  // Declared after `run`, so it is destroyed first, and the notifier's last reports cannot meet a
  // run that is gone.
  OutgoingNotices notices(shared.iniFile,
                          [&console](const std::string&, const std::string& line) { console.Print(Stamp() + line); });
  // The account name is ignored, as there is just one loop to post to.
  notices.SetPost([&run](const std::string&, std::function<void(app::Client&)> task) { return run.Post(std::move(task)); });
  run.OnNotice([&run, &notices](gamedata::NoticeCause cause, const std::string& textGb) {
    // The account may not be named on the command line, so it is taken from the latest snapshot;
    // before there is one, the notice goes out with an empty account.
    const auto snapshot = run.Latest();
    notices.Send(snapshot ? text::Gb18030ToUtf8(snapshot->account->qq) : std::string(), cause, textGb);
  });
  const int status = run.Run();
  // The loop has ended, so lines that a channel still reports go to the console.
  notices.SetPost({});
  return status;
}

int HeadlessMain(int argc, char** argv) {
  const app::StartOptions options = app::ParseStartOptions(argc, argv);
  // Help and version are looked at before the parse error, so a command line with --help and a
  // mistake prints the help and returns 0.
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
  // Installed before RunHeadless, so a signal during the start is already noted as a stop.
  InstallStopHandlers();
  HeadlessIo io;
  io.stopRequested = [] { return runtime::StopRequested(); };
  // argc can be 0, and then there is no program name to pass.
  return RunHeadless(options, app::ExecutableDir(argc > 0 ? argv[0] : nullptr), io);
}

}  // namespace tallowby::headless
