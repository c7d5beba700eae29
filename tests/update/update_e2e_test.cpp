// SPDX-License-Identifier: GPL-3.0-or-later
// The self-update from the start-up's version check to the restarted program: the client core
// against the local game service (or a small update host where the service cannot misbehave as
// needed), a copy of a tiny "executable" in a scratch install directory, and the window service,
// posted tasks and exit recorded.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/client.h"
#include "runtime/diagnostics.h"
#include "runtime/services.h"
#include "server/game_server.h"
#include "settings/scratch_dir.h"
#include "support/local_http_server.h"
#include "text/encoding.h"
#include "transport/hosts.h"
#include "transport/http_client.h"
#include "ui/login_window.h"
#include "ui/update_window.h"
#include "update/install.h"
#include "update/update_key.h"
#include "update/updater.h"
#include "update_keys.h"

namespace tallowby::update {
namespace {

using tallowby::testing::ReadBytes;
using tallowby::testing::ScratchDir;
using tallowby::testing::WriteBytes;
using text::Gb;
namespace fs = std::filesystem;

// Runs a whole update inside the test process: version check, download on a thread, verification,
// installation and restart. The fixture replaces the process-wide services, so posted tasks are
// queued, exit codes are recorded, and a window opened modally is handed to the test's
// updateScript instead of a user. A test starts a service, sets updateScript and calls RunStartUp;
// the script runs while the update window is "open", waits for the download to end, and closes the
// window or lets it close itself. The installation happens when RunPosted executes the queued
// task, so a test can look at the state just before and after it.
const std::string kOldProgram = "#!/bin/sh\necho old\n";
// The new version says it started, with its arguments, beside itself.
const std::string kNewProgram =
    "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/started.part\"\n"
    "mv \"$(dirname \"$0\")/started.part\" \"$(dirname \"$0\")/started\"\n";

const std::string kNewer = Gb("Tallowby魔卡 v1.5");

// Holds the scratch installation and the recorded effects of a run. Services, diagnostic sink,
// hosts and cookies belong to the process, so SetUp and TearDown bracket them.
class SelfUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(installDir_);
    fs::create_directories(dir_.Path() / "data");
    WriteBytes(exe_, kOldProgram);
    fs::permissions(exe_, fs::perms(0755));
    WriteBytes(newFile_, kNewProgram);

    // A copy has to be taken before the fields are overwritten: the reference in the next line is
    // to the same object.
    saved_ = runtime::CurrentServices();
    runtime::Services& services = runtime::CurrentServices();
    services.messageBox = [](const std::string&, const std::string&) {};
    services.sleep = [](int) {};
    services.open = [](ui::Window&, ui::Window*) {};
    services.exitProcess = [this](int code) { exitCodes_.push_back(code); };
    // Called from the download thread while the test thread polls the queue, hence the lock.
    // Nothing runs here; RunPosted does that later on the test's thread.
    services.post = [this](std::function<void()> task) {
      std::lock_guard lock(postedMutex_);
      posted_.push_back(std::move(task));
    };
    services.openModal = [this](ui::Window& window, ui::Window* owner) {
      // Caption and geometry are copied while the window is open, so tests can compare them after
      // RunStartUp has returned.
      opened_.push_back({window.Caption(), window.Geometry(), owner});
      if (auto* update = dynamic_cast<ui::UpdateWindow*>(&window)) {
        // Returning from the script means the modal call is over, so what follows in the creation
        // sequence runs next. A test that expects no update window can leave the script empty.
        if (updateScript) updateScript(*update);
      } else if (dynamic_cast<ui::LoginWindow*>(&window)) {
        window.Close();  // no login: the creation sequence ends there
      }
    };
    // The previous sink is returned and kept for TearDown; the handlers set here capture this
    // fixture and must not outlive it.
    savedSink_ = runtime::SetDiagnosticSink([this](const std::string& line) { diagnostics_.push_back(line); });
    transport::ClearCookies();
  }

  void TearDown() override {
    // Comes first because an update still running could post through the replaced services and use
    // the queue of this fixture. The services are put back after it has been shut down.
    client_.reset();  // shuts the process-wide update down
    runtime::SetDiagnosticSink(savedSink_);
    runtime::CurrentServices() = saved_;
    if (server_) server_->Stop();
  }

  // The local game service for every role, its update signed with `keyPath`.
  void StartService(const std::string& versionText, const std::string& keyPath) {
    server::ServerOptions options;
    options.captcha = "K7PX";
    options.versionText = versionText;
    options.updateFile = newFile_.string();
    options.updateKey = keyPath;
    server_ = std::make_unique<server::GameServer>(options);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    // The port is known once the server has started, so the hosts are set after Start.
    transport::SetHosts(transport::HostConfigForServer("127.0.0.1:" + std::to_string(server_->Port())));
  }

  // Runs the creation sequence as far as the login window (which is left without a login). The
  // test key is handed over as the program's update key unless `key` says otherwise.
  void RunStartUp(DownloadLimits limits = {}, std::optional<UpdateKey> key = std::nullopt) {
    app::ClientOptions options{dir_.Path() / "data"};
    options.update.target = {exe_, {"--data-dir", "a b"}};
    // An absent argument means the test key. A given UpdateKey is passed on as it is, even one
    // that holds no key, which is how a build without a release key is played through.
    options.update.key = key.value_or(UpdateKey{testing::TestPublicKey()});
    options.update.limits = limits;
    client_ = std::make_unique<app::Client>(std::move(options));
    // False is the expected end here: the login window closes without a login, and the sequence
    // does not complete.
    EXPECT_FALSE(client_->RunCreationSequence());
  }

  // Waits until the download thread has handed its end over (or the update ended at once).
  bool WaitForTheEnd() {
    // The state stays Downloading until the posted end has been run, so a queued task is looked
    // for first. The state check covers an update that was refused without a download. The limit
    // is 2000 times 10 ms, about 20 seconds.
    for (int i = 0; i < 2000; ++i) {
      {
        // Held for the look at the queue and released before the sleep, so the download thread is
        // not kept from posting.
        std::lock_guard lock(postedMutex_);
        if (!posted_.empty()) return true;
      }
      if (ProcessUpdater().State() != UpdateState::Downloading) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Runs what was posted to the GUI thread, as its event loop would.
  void RunPosted() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(postedMutex_);
      // The queue is emptied under the lock and run outside it: a task that posts again would
      // otherwise lock the same mutex twice. What it posts waits for the next call.
      tasks.swap(posted_);
    }
    for (auto& task : tasks) task();
  }

  // The log holds GB bytes, so expected lines are passed through Gb before they are searched, and
  // converted to UTF-8 for failure messages.
  std::string Log() const { return client_ ? client_->Window().info.activityLog.Text() : ""; }

  bool Diagnosed(const std::string& part) const {
    for (const std::string& line : diagnostics_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  struct Opened {
    std::string caption;
    ui::Rect geometry;
    ui::Window* owner;
  };

  // Declared first because the paths below are built from it in declaration order. The space in
  // "install dir" lets the tests show that such a path survives the restart.
  ScratchDir dir_;
  const fs::path installDir_ = dir_.Path() / "install dir";
  const fs::path exe_ = installDir_ / "tallowby";
  const fs::path newFile_ = dir_.Path() / "new-build";
  const fs::path started_ = installDir_ / "started";
  std::function<void(ui::UpdateWindow&)> updateScript;
  std::vector<Opened> opened_;
  std::vector<int> exitCodes_;
  std::vector<std::string> diagnostics_;
  std::unique_ptr<server::GameServer> server_;
  std::unique_ptr<app::Client> client_;

 private:
  runtime::Services saved_;
  runtime::DiagnosticSink savedSink_;
  // Guards posted_, which the download thread and the test thread share.
  std::mutex postedMutex_;
  std::vector<std::function<void()>> posted_;
};

// The window closes after the download has ended but before its posted end has run, and the update
// must still be installed.
TEST_F(SelfUpdate, ANewerSignedVersionReplacesTheExecutableAndStartsEvenAfterTheWindowClosed) {
  StartService(kNewer, testing::TestKeyPath());
  std::optional<int> barAtTheEnd;
  updateScript = [&](ui::UpdateWindow& window) {
    ASSERT_TRUE(WaitForTheEnd());
    // A clock tick is what brings the progress bar up to date, so it comes before the bar is read.
    window.clock.Tick();
    barAtTheEnd = window.progress.Position();
    window.Close();  // the user closes it before the end is handled
  };
  RunStartUp();

  ASSERT_EQ(opened_.size(), 2U) << "the update window, then the login window";
  EXPECT_EQ(opened_[0].caption, Gb("Tallowby魔卡正在升级请稍等...."));
  EXPECT_EQ(opened_[0].geometry, (ui::Rect{50, 50, 333, 64}));
  EXPECT_EQ(opened_[0].owner, nullptr);
  EXPECT_EQ(barAtTheEnd, 100);
  EXPECT_EQ(ReadBytes(exe_), kOldProgram) << "nothing is replaced before the end reaches the GUI thread";

  // Runs the queued end: from here on the file is replaced, the new program started and the exit
  // requested.
  RunPosted();
  EXPECT_EQ(ProcessUpdater().State(), UpdateState::Installed);
  EXPECT_EQ(ReadBytes(exe_), kNewProgram);
  EXPECT_EQ(fs::status(exe_).permissions(), fs::perms(0755));
  EXPECT_FALSE(fs::exists(UpdateTemporaryPath(exe_)));
  // The exit service only records the code, so the test process survives and can see that it was
  // asked for once, with 0.
  EXPECT_EQ(exitCodes_, std::vector<int>{0});
  EXPECT_NE(Log().find(Gb("[升级]新版本已安装，正在重新启动。")), std::string::npos) << Log();
  // The new program is a separate process; its marker file may appear some time after StartProgram
  // has returned.
  for (int i = 0; i < 1000 && !fs::exists(started_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadBytes(started_), "--data-dir|a b|") << "the new version runs with the same arguments";
}

// Every case offers a different bad update and must end alike: old program untouched, directory
// clean, no exit, with one diagnostic and one log line that tell the reason.
TEST_F(SelfUpdate, AnUntrustedOrUnfitUpdateIsRefusedWithNothingReplaced) {
  const std::string key = testing::TestKeyPath();
  const std::string otherKey = (dir_.Path() / "other.pem").string();
  testing::WriteNewKey(otherKey);
  const std::string older = Gb("Tallowby魔卡 v1.3");

  struct Case {
    const char* name;
    std::string versionText;
    std::string file;
    std::optional<std::string> signature;  // nothing: no .sig at all
    DownloadLimits limits;
    std::string diagnostic;
    const char* logLine;
  };
  DownloadLimits small;
  // The new program is longer than 16 bytes, so the limit is exceeded although the signature of
  // that case is correct.
  small.maxFileBytes = 16;
  // Signatures are made over the unaltered inputs, so a case fails for its own reason: the
  // tampered file carries the signature of the file without the added line, and the older version
  // is signed correctly for its own text.
  const Case cases[] = {
      {"tampered file", kNewer, kNewProgram + "rm -rf ~\n", testing::Sign(key, kNewer, kNewProgram), {},
       "signature does not match", "[升级]新版本的签名不符，已拒绝，未升级。"},
      {"wrong key", kNewer, kNewProgram, testing::Sign(otherKey, kNewer, kNewProgram), {}, "signature does not match",
       "[升级]新版本的签名不符，已拒绝，未升级。"},
      {"missing signature", kNewer, kNewProgram, std::nullopt, {}, "has no signature",
       "[升级]新版本没有签名，已拒绝，未升级。"},
      {"short signature", kNewer, kNewProgram, testing::Sign(key, kNewer, kNewProgram).substr(0, 32), {},
       "has no signature", "[升级]新版本没有签名，已拒绝，未升级。"},
      {"older, signed", older, kNewProgram, testing::Sign(key, older, kNewProgram), {}, "not a newer version",
       "[升级]升级服务器提供的不是本程序的更新版本，未升级。"},
      {"file over the size limit", kNewer, kNewProgram, testing::Sign(key, kNewer, kNewProgram), small,
       "longer than 16 bytes", "[升级]下载新版本失败，未升级。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server::ServerOptions gameOptions;
    gameOptions.captcha = "K7PX";
    server::GameServer game(gameOptions);
    ASSERT_TRUE(game.Start());
    // A separate host for the update alone, since these answers are ones the game service would
    // not give. The handlers refer to c, which outlives the host in each pass.
    transport::testing::LocalHttpServer updateHost([&c](httplib::Server& server) {
      server.Get("/up.php", [&c](const httplib::Request&, httplib::Response& res) {
        res.set_content(c.versionText, "text/plain");
      });
      server.Get("/download/tallowby", [&c](const httplib::Request&, httplib::Response& res) {
        res.set_content(c.file, "application/octet-stream");
      });
      // Without this route the server answers 404, which is how a missing signature file looks to
      // the client.
      if (c.signature) {
        server.Get("/download/tallowby.sig", [&c](const httplib::Request&, httplib::Response& res) {
          res.set_content(*c.signature, "application/octet-stream");
        });
      }
    });
    transport::HostConfig hosts = transport::HostConfigForServer("127.0.0.1:" + std::to_string(game.Port()));
    // The other roles stay with the game service, so the start-up can go on to the login window.
    hosts.update = updateHost.HostPort();
    transport::SetHosts(hosts);
    // Cleared for each case, or a message from an earlier one could satisfy the check below.
    diagnostics_.clear();
    bool closedItself = false;
    updateScript = [&](ui::UpdateWindow& window) {
      ASSERT_TRUE(WaitForTheEnd());
      RunPosted();
      // The window notices the end on its clock tick. It must come after RunPosted, which is what
      // settles the state.
      window.clock.Tick();
      closedItself = window.Closed();
    };

    RunStartUp(c.limits);
    EXPECT_NE(ProcessUpdater().State(), UpdateState::Installed);
    EXPECT_TRUE(closedItself) << "nothing is left to wait for";
    EXPECT_EQ(ReadBytes(exe_), kOldProgram);
    EXPECT_EQ(dir_.Entries(installDir_), std::vector<std::string>{"tallowby"}) << "no temporary file is left";
    EXPECT_TRUE(exitCodes_.empty());
    EXPECT_TRUE(Diagnosed(c.diagnostic)) << (diagnostics_.empty() ? "" : diagnostics_.back());
    EXPECT_NE(Log().find(Gb(c.logLine)), std::string::npos) << text::Gb18030ToUtf8(Log());
    // The client goes before its servers, and the next case then begins with a fresh one.
    client_.reset();
    game.Stop();
  }
}

TEST_F(SelfUpdate, ABuildWithoutAReleaseKeyRefusesAnUpdateSignedWithTheTestKeyInOneLine) {
  if (BuiltInUpdateKey()) GTEST_SKIP() << "this build has its own release key";
  StartService(kNewer, testing::TestKeyPath());
  // There is no download to wait for: the missing key is found before anything is fetched, and a
  // single tick is enough.
  updateScript = [&](ui::UpdateWindow& window) { window.clock.Tick(); };
  // What the program reads at start with no tallowby.ini: the build's key, which is none.
  RunStartUp({}, ReadUpdateKey(dir_.Path() / "no" / "tallowby.ini", nullptr));

  EXPECT_EQ(ProcessUpdater().State(), UpdateState::Refused);
  EXPECT_EQ(ReadBytes(exe_), kOldProgram);
  EXPECT_EQ(dir_.Entries(installDir_), std::vector<std::string>{"tallowby"}) << "nothing was downloaded";
  EXPECT_TRUE(exitCodes_.empty());
  // Asserted because the second entry is read by index in the next line.
  ASSERT_EQ(diagnostics_.size(), 2U) << "the offer, then the refusal";
  EXPECT_NE(diagnostics_[1].find("this build has no release key"), std::string::npos) << diagnostics_[1];
  const std::string line = Gb("[升级]本程序构建时没有发布公钥，无法验证新版本，未升级。");
  const std::string log = Log();
  ASSERT_NE(log.find(line), std::string::npos) << text::Gb18030ToUtf8(log);
  // The first and the last occurrence coincide, so the line was written once.
  EXPECT_EQ(log.find(line), log.rfind(line)) << "one line";
  // The searched line itself begins with this prefix. Starting one byte further on skips that one,
  // so another update line after it would be found.
  EXPECT_EQ(log.find(Gb("[升级]"), log.find(line) + 1), std::string::npos) << text::Gb18030ToUtf8(log);
}

TEST_F(SelfUpdate, TheKeyNamedByTallowbyIniIsTrustedAsTheBuiltInOneWas) {
  StartService(kNewer, testing::TestKeyPath());
  const fs::path ini = dir_.Path() / "tallowby.ini";
  WriteBytes(ini, "[update]\r\npublic-key=" + PublicKeyHex(testing::TestPublicKey()) + "\r\n");
  // Closes the window with the end still queued; RunPosted finishes the installation after the
  // start-up, as an event loop would.
  updateScript = [&](ui::UpdateWindow& window) {
    ASSERT_TRUE(WaitForTheEnd());
    window.Close();
  };
  RunStartUp({}, ReadUpdateKey(ini, nullptr));
  RunPosted();
  EXPECT_EQ(ProcessUpdater().State(), UpdateState::Installed);
  EXPECT_EQ(ReadBytes(exe_), kNewProgram);
  EXPECT_EQ(exitCodes_, std::vector<int>{0});
  // Waits up to 10 seconds for the started program, which runs independently of the test.
  for (int i = 0; i < 1000 && !fs::exists(started_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(started_)) << "the new version ran";
}

// Covers the two ways a download can be cut off: the program ending in an orderly way, which
// removes its own temporary, and a killed process, whose leftover the next start removes.
TEST_F(SelfUpdate, AStoppedDownloadLeavesNoTemporaryAndAKilledOneIsRemovedAtTheNextStart) {
  // A host that sends the signature and then part of the file, and holds the rest back.
  std::atomic<bool> release{false};
  const std::string signature = testing::Sign(testing::TestKeyPath(), kNewer, kNewProgram);
  transport::testing::LocalHttpServer updateHost([&](httplib::Server& server) {
    server.Get("/up.php", [](const httplib::Request&, httplib::Response& res) { res.set_content(kNewer, "text/plain"); });
    server.Get("/download/tallowby.sig", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(signature, "application/octet-stream");
    });
    server.Get("/download/tallowby", [&](const httplib::Request&, httplib::Response& res) {
      // The full size is announced, so after the first bytes the client knows that more is due and
      // keeps waiting.
      res.set_content_provider(kNewProgram.size(), "application/octet-stream",
                               [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // The provider is called again with offset 4 once these bytes are
                                 // out, and that call is the one that waits for release.
                                 if (offset == 0) return sink.write(kNewProgram.data(), 4);
                                 while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                 // Ends the response short of the announced size, so the download
                                 // cannot complete after the release either.
                                 return false;
                               });
    });
  });
  server::ServerOptions gameOptions;
  gameOptions.captcha = "K7PX";
  server::GameServer game(gameOptions);
  ASSERT_TRUE(game.Start());
  transport::HostConfig hosts = transport::HostConfigForServer("127.0.0.1:" + std::to_string(game.Port()));
  hosts.update = updateHost.HostPort();
  transport::SetHosts(hosts);

  // Left by a copy that was killed while it downloaded.
  const fs::path killed = installDir_ / ".tallowby.update-tmp-999999999";
  // The number in the name is above the highest process id Linux can give out, so no running copy
  // can own the file.
  WriteBytes(killed, "#!/bin/sh\n");
  bool temporaryWhileDownloading = false;
  updateScript = [&](ui::UpdateWindow& window) {
    // Waits up to 10 seconds until some of the file has arrived; looking for the temporary earlier
    // could miss it.
    for (int i = 0; i < 2000 && ProcessUpdater().ReceivedBytes() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    temporaryWhileDownloading = fs::exists(UpdateTemporaryPath(exe_));
    window.Close();
  };
  RunStartUp();
  EXPECT_FALSE(fs::exists(killed)) << "removed at the start";
  EXPECT_TRUE(temporaryWhileDownloading);
  // Closing the window did not stop the download, which goes on behind the login window.
  EXPECT_EQ(ProcessUpdater().State(), UpdateState::Downloading);

  // The program's end stops the download.
  ProcessUpdater().ShutDown();
  // Set after ShutDown has returned, so the shutdown is seen to work with the host still holding
  // its answer back. The waiting handler needs it to finish, or the server could not end.
  release = true;
  EXPECT_EQ(ProcessUpdater().State(), UpdateState::Failed);
  EXPECT_EQ(dir_.Entries(installDir_), std::vector<std::string>{"tallowby"});
  EXPECT_EQ(ReadBytes(exe_), kOldProgram);
  client_.reset();
  game.Stop();
}

TEST_F(SelfUpdate, NoAnswerFromTheUpdateHostOpensNoWindowAndSaysSoOnce) {
  StartService(Gb("Tallowby魔卡 v1.4"), testing::TestKeyPath());
  transport::HostConfig hosts = transport::Hosts();
  {
    // A port that was free a moment ago: nothing answers there.
    transport::testing::LocalHttpServer gone([](httplib::Server&) {});
    // The address is kept while the server is destroyed at the closing brace, which leaves a port
    // where a connection is refused.
    hosts.update = gone.HostPort();
  }
  transport::SetHosts(hosts);
  RunStartUp();

  // Asserted before the first entry is read; one window means the failed check opened none of its
  // own and did not keep the login window from coming up.
  ASSERT_EQ(opened_.size(), 1U);
  EXPECT_EQ(opened_[0].caption, Gb("QQTallowby魔法卡片登录    Orvelle制作")) << "only the login window";
  EXPECT_TRUE(Diagnosed("the update host did not answer"));
  EXPECT_NE(Log().find(Gb("[升级]升级服务器没有回应，本次不检查更新。")), std::string::npos);
  EXPECT_EQ(ReadBytes(exe_), kOldProgram);
}

// The offered text equals the running version, the normal case at a start, and the update must
// leave no trace in windows, diagnostics or log.
TEST_F(SelfUpdate, TheOwnVersionOpensNoWindowAndWritesNothing) {
  StartService(Gb("Tallowby魔卡 v1.4"), testing::TestKeyPath());
  RunStartUp();
  ASSERT_EQ(opened_.size(), 1U) << "only the login window";
  EXPECT_TRUE(diagnostics_.empty()) << (diagnostics_.empty() ? "" : diagnostics_.front());
  EXPECT_EQ(Log().find(Gb("[升级]")), std::string::npos);
}

}  // namespace
}  // namespace tallowby::update
