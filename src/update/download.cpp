// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace tallowby::update {
namespace {

constexpr char kAgent[] = "Tallowby-update";

// Where the bytes of one transfer go (a file descriptor or memory) and what they may reach.
struct Sink {
  int fd = -1;
  std::string* memory = nullptr;
  std::size_t limit = 0;
  std::size_t received = 0;
  bool tooLong = false;
  int writeErrno = 0;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

std::size_t Write(char* data, std::size_t size, std::size_t count, void* target) {
  auto& sink = *static_cast<Sink*>(target);
  const std::size_t bytes = size * count;
  if (bytes > sink.limit - sink.received) {
    sink.tooLong = true;
    return 0;
  }
  if (sink.memory != nullptr) {
    sink.memory->append(data, bytes);
  } else if (!WriteAll(sink.fd, data, bytes)) {
    sink.writeErrno = errno;
    return 0;
  }
  sink.received += bytes;
  return bytes;
}

// What the progress calls update: the cancel flag is read, the counters written when given.
struct Progress {
  const std::atomic<bool>* cancelled = nullptr;
  std::atomic<std::int64_t>* total = nullptr;
  std::atomic<std::int64_t>* received = nullptr;
};

int OnProgress(void* target, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t) {
  const auto& progress = *static_cast<Progress*>(target);
  if (*progress.cancelled) return 1;  // curl ends the transfer with CURLE_ABORTED_BY_CALLBACK
  if (progress.total != nullptr) {
    *progress.total = static_cast<std::int64_t>(downloadTotal);
    *progress.received = static_cast<std::int64_t>(downloaded);
  }
  return 0;
}

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

// One GET into `sink`; empty when it arrived whole (HTTP 200), else why not.
std::string Transfer(const std::string& url, Sink& sink, Progress& progress, const DownloadLimits& limits) {
  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  if (!easy) return "curl could not start";
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_USERAGENT, kAgent);
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall.count()));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(limits.total).count()));
  // A declared length beyond the limit is refused before any of the body is read.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.limit));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &progress);
  const CURLcode code = curl_easy_perform(e);
  if (code == CURLE_OK) return {};
  if (sink.tooLong || code == CURLE_FILESIZE_EXCEEDED) {
    return "it is longer than " + std::to_string(sink.limit) + " bytes";
  }
  if (sink.writeErrno != 0) return std::string("writing it failed: ") + std::strerror(sink.writeErrno);
  return curl_easy_strerror(code);
}

}  // namespace

Download::Download(std::string fileUrl, std::string signatureUrl, std::filesystem::path destination,
                   DownloadLimits limits, Done done)
    : fileUrl_(std::move(fileUrl)),
      signatureUrl_(std::move(signatureUrl)),
      destination_(std::move(destination)),
      limits_(limits),
      done_(std::move(done)) {
  // Once per process and before any thread uses curl (the transport may not have yet).
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)initialised;
  thread_ = std::thread([this] { Run(); });
}

Download::~Download() {
  Cancel();
  Join();
}

void Download::Join() {
  if (!thread_.joinable()) return;
  // The last owner may let go from inside `done`, on the download thread itself.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void Download::Run() {
  DownloadResult result = Work();
  result.cancelled = cancelled_;
  finished_ = true;
  if (done_) done_(std::move(result));
}

DownloadResult Download::Work() {
  DownloadResult result;
  Progress quiet{&cancelled_, nullptr, nullptr};
  Sink signature;
  signature.memory = &result.signature;
  signature.limit = limits_.maxSignatureBytes;
  if (!Transfer(signatureUrl_, signature, quiet, limits_).empty()) result.signature.clear();
  // Without a signature the file could never be trusted: it is not fetched at all.
  if (result.signature.empty() || cancelled_) return result;

  const int fd = ::open(destination_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    result.error = "cannot create " + destination_.string() + ": " + std::strerror(errno);
    return result;
  }
  Sink file;
  file.fd = fd;
  file.limit = limits_.maxFileBytes;
  Progress tracked{&cancelled_, &total_, &received_};
  result.error = Transfer(fileUrl_, file, tracked, limits_);
  if (::close(fd) != 0 && result.error.empty()) result.error = std::string("closing it failed: ") + std::strerror(errno);
  result.fileComplete = result.error.empty();
  if (result.fileComplete) {
    // The last progress call may come before the last bytes; a host that declared no length has
    // now told it all the same.
    received_ = static_cast<std::int64_t>(file.received);
    if (total_ == 0) total_ = received_.load();
  }
  return result;
}

}  // namespace tallowby::update
