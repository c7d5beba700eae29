// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/update_check.h"

#include <cstddef>

#include "runtime/diagnostics.h"
#include "runtime/services.h"
#include "text/encoding.h"
#include "text/log_text.h"
#include "text/text.h"
#include "ui/update_window.h"
#include "update/update_window_controller.h"
#include "update/version.h"

namespace tallowby::update {
namespace {

// How much of the update host's version text a diagnostic line quotes.
constexpr std::size_t kQuotedVersionBytes = 100;

}  // namespace

std::string ResolveDownloadUrl(std::string_view downloadAddress, std::string_view updateHost) {
  const std::string address = text::Trim(downloadAddress);
  if (text::StartsWith(address, "/")) return updateHost.empty() ? std::string() : "http://" + std::string(updateHost) + address;
  const std::string lower = text::ToLowerAscii(address);
  if (text::StartsWith(lower, "http://") || text::StartsWith(lower, "https://")) return address;
  return {};
}

void CheckVersionAnswer(const std::string& answer, const std::string& runningVersion, const std::string& fileUrl,
                        const UpdateSettings& settings, const Reporter& report) {
  switch (ClassifyVersionAnswer(answer, runningVersion)) {
    case VersionAnswer::Current:
      return;
    case VersionAnswer::NoAnswer:
      runtime::Diagnose("the update host did not answer; no update this time");
      if (report) report(text::Gb("[升级]升级服务器没有回应，本次不检查更新。") + "\r\n");
      return;
    case VersionAnswer::Different:
      // The host writes what it likes: only an excerpt is quoted, and the line escapes it.
      runtime::Diagnose("the update host offers \"" + text::Gb18030ToUtf8(text::Excerpt(answer, kQuotedVersionBytes)) +
                        "\" (running \"" + text::Gb18030ToUtf8(runningVersion) + "\")");
      break;
  }
  const std::lock_guard lock(ProcessUpdaterMutex());
  ui::UpdateWindow window;
  Updater& updater = ProcessUpdater();
  UpdateWindowController controller(window, updater);
  updater.Start(UpdateOffer{runningVersion, answer, fileUrl}, settings.target, settings.key, settings.limits, report);
  runtime::OpenModal(window, nullptr);
  // The window service returns once the window is gone; a model still open here (the application
  // quit under it, or a service that does not wait) must not outlive its view half-closed.
  if (!window.Closed()) window.Close();
}

}  // namespace tallowby::update
