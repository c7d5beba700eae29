// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/updater.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "runtime/diagnostics.h"
#include "runtime/services.h"
#include "text/encoding.h"
#include "text/log_text.h"
#include "update/install.h"
#include "update/version.h"

namespace tallowby::update {
namespace {

using text::Gb;

// How much of the update host's version text a diagnostic line quotes.
constexpr std::size_t kQuotedVersionBytes = 100;

// The limit is applied to the GB18030 text, before the conversion to UTF-8 can change its length.
std::string Quoted(std::string_view gbText) {
  return "\"" + text::Gb18030ToUtf8(text::Excerpt(gbText, kQuotedVersionBytes)) + "\"";
}

std::string LogLine(const char* utf8) { return Gb(utf8) + "\r\n"; }

std::string RefusalLogLine(Verdict verdict) {
  switch (verdict) {
    case Verdict::NotNewer:
      return LogLine("[升级]升级服务器提供的不是本程序的更新版本，未升级。");
    case Verdict::Unsigned:
      return LogLine("[升级]新版本没有签名，已拒绝，未升级。");
    case Verdict::BadSignature:
      return LogLine("[升级]新版本的签名不符，已拒绝，未升级。");
    case Verdict::Accepted:
      break;
  }
  return {};
}

// An empty file gives an empty string; nullopt means that opening or reading failed.
std::optional<std::string> ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Takes the error_code overload, so a file that is already gone or cannot be removed does not
// throw in the middle of an ending.
void Remove(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

// One update from its start to its end. The download thread holds only a weak reference: the end
// it posts does nothing once the job is gone (shut down).
struct Updater::Job {
  UpdateOffer offer;
  UpdateTarget target;
  PublicKey key;
  Reporter report;
  // Points at state_ of the Updater that started this job.
  std::atomic<UpdateState>* state = nullptr;
  std::filesystem::path temporary;
  std::unique_ptr<Download> download;

  void Tell(const std::string& utf8Line, const std::string& logMessage) const {
    runtime::Diagnose(utf8Line);
    if (report) report(logMessage);
  }

  // The shared ending of refusals and failures. The file is removed before the state changes, so
  // whoever sees the new state no longer finds the download on the disk.
  void End(UpdateState end, const std::string& utf8Line, const std::string& logMessage) {
    Remove(temporary);
    *state = end;
    Tell(utf8Line, logMessage);
  }

  // Runs on the GUI thread, posted by the callback set in Start. Each step that fails reports and
  // returns, so InstallUpdate is reached only with an Accepted verdict.
  void Finish(const DownloadResult& result) {
    // A cancelled download ends without a line in either log.
    if (result.cancelled) {
      Remove(temporary);
      *state = UpdateState::Failed;
      return;
    }
    // Comes before the fileComplete test: when the signature is unusable and the file is
    // incomplete as well, the update counts as Refused, not Failed.
    if (result.signature.size() != kSignatureBytes) {
      End(UpdateState::Refused, "update refused: " + VerdictText(Verdict::Unsigned), RefusalLogLine(Verdict::Unsigned));
      return;
    }
    if (!result.fileComplete) {
      End(UpdateState::Failed, "the update's download failed: " + result.error,
          LogLine("[升级]下载新版本失败，未升级。"));
      return;
    }
    // The whole file is held in memory, because the signature covers it as one message together
    // with the version text.
    const std::optional<std::string> file = ReadWhole(temporary);
    if (!file) {
      End(UpdateState::Failed, "the downloaded update cannot be read back from " + temporary.string(),
          LogLine("[升级]下载新版本失败，未升级。"));
      return;
    }
    const Verdict verdict = VerifyUpdate({offer.offeredVersion, *file, result.signature}, offer.runningVersion, key);
    if (verdict != Verdict::Accepted) {
      End(UpdateState::Refused, "update refused: " + VerdictText(verdict), RefusalLogLine(verdict));
      return;
    }
    std::string error;
    // A failed install leaves the temporary file in place; End removes it.
    if (!InstallUpdate(temporary, target.executable, &error)) {
      End(UpdateState::Failed, "the update could not replace the program: " + error,
          LogLine("[升级]无法替换程序文件，未升级。"));
      return;
    }
    *state = UpdateState::Installed;
    const std::string version = Quoted(offer.offeredVersion);
    // The state stays Installed when the start fails, since the executable has already been
    // replaced; only the restart is left to the user.
    if (!StartProgram(target.executable, target.arguments, &error)) {
      Tell("installed " + version + ", but " + error + "; start it again yourself",
           LogLine("[升级]新版本已安装，但未能启动，请重新启动程序。"));
      return;
    }
    Tell("installed " + version + " and started it; this copy ends", LogLine("[升级]新版本已安装，正在重新启动。"));
    runtime::ExitProcess(0);
  }
};

std::string SignatureUrl(const std::string& fileUrl) { return fileUrl + ".sig"; }

// True does not mean that a download runs: a refused offer returns true as well, with the state at
// Refused. False leaves the running update untouched.
bool Updater::Start(UpdateOffer offer, UpdateTarget target, UpdateKey key, DownloadLimits limits, Reporter report) {
  if (state_ == UpdateState::Downloading) return false;
  // Joins the download of an earlier, finished update and lets go of its job before the new one
  // takes its place.
  ShutDown();
  auto job = std::make_shared<Job>();
  job->offer = std::move(offer);
  job->target = std::move(target);
  job->report = std::move(report);
  job->state = &state_;
  // A refusal leaves job_ empty, so the byte counts read 0 and the new job ends with this call.
  auto refuse = [&](const std::string& why, const std::string& logMessage) {
    state_ = UpdateState::Refused;
    job->Tell("update refused: " + why, logMessage);
    return true;
  };
  // VerifyUpdate makes the same test again after the download; here it saves fetching a file that
  // could not be accepted.
  if (!IsNewerVersion(job->offer.offeredVersion, job->offer.runningVersion)) {
    return refuse(VerdictText(Verdict::NotNewer), RefusalLogLine(Verdict::NotNewer));
  }
  if (!key.key && key.missing == UpdateKey::Missing::kNoReleaseKey) {
    return refuse("this build has no release key (built without TALLOWBY_UPDATE_PUBLIC_KEY) and tallowby.ini "
                  "names none, so no update can be trusted",
                  LogLine("[升级]本程序构建时没有发布公钥，无法验证新版本，未升级。"));
  }
  if (!key.key) return refuse("there is no valid update key", LogLine("[升级]升级公钥设置无效，未升级。"));
  if (job->target.executable.empty() || job->offer.fileUrl.empty()) {
    return refuse("the program's own file or the download address is unknown",
                  LogLine("[升级]不知道程序文件或下载地址，未升级。"));
  }
  job->key = *key.key;
  job->temporary = UpdateTemporaryPath(job->target.executable);
  // The state and job_ are set before the Download is made, so an end it posts finds the job alive
  // and the state at Downloading.
  state_ = UpdateState::Downloading;
  job_ = job;
  // The job owns the download, so a strong reference in the download's callback could make a cycle
  // that keeps both alive.
  const std::weak_ptr<Job> weak = job;
  job->download = std::make_unique<Download>(
      job->offer.fileUrl, SignatureUrl(job->offer.fileUrl), job->temporary, limits, [weak](DownloadResult result) {
        runtime::PostToGuiThread([weak, result = std::move(result)] {
          // The locked reference keeps the job alive until Finish returns, even if job_ is emptied
          // meanwhile.
          if (const std::shared_ptr<Job> job = weak.lock()) job->Finish(result);
        });
      });
  return true;
}

// Without a job or a download, as after a refusal or ShutDown, both counts are 0.
std::int64_t Updater::TotalBytes() const { return job_ && job_->download ? job_->download->TotalBytes() : 0; }

std::int64_t Updater::ReceivedBytes() const { return job_ && job_->download ? job_->download->ReceivedBytes() : 0; }

void Updater::ShutDown() {
  // Emptying job_ first makes a second call return at once, and leaves this local reference to end
  // the job when the function returns.
  const std::shared_ptr<Job> job = std::exchange(job_, nullptr);
  if (!job || !job->download) return;
  job->download->Cancel();
  job->download->Join();
  // Still Downloading after the join means Finish has not ended the update, so its cleanup is done
  // here.
  if (state_ == UpdateState::Downloading) {
    Remove(job->temporary);
    state_ = UpdateState::Failed;
  }
}

Updater& ProcessUpdater() {
  // Allocated and kept, so no destructor runs at static destruction while another thread might
  // still use it.
  static auto* updater = new Updater;
  return *updater;
}

std::mutex& ProcessUpdaterMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

}  // namespace tallowby::update
