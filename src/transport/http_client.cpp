// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport/http_client.h"

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "runtime/diagnostics.h"
#include "runtime/pending_events.h"
#include "text/encoding.h"
#include "text/log_text.h"
#include "text/text.h"
#include "transport/cookie_store.h"

namespace tallowby::transport {
namespace {

constexpr char kAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr char kAcceptLine[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
constexpr char kLanguageLine[] = "Accept-Language: zh-cn\r\n";
constexpr char kFormTypeLine[] = "Content-Type: application/x-www-form-urlencoded\r\n";
constexpr char kLineEnd[] = "\r\n";

// How much of a URL a diagnostic line quotes.
constexpr std::size_t kQuotedUrlBytes = 200;
// Longest wait for socket activity before pending window events get another turn.
constexpr int kEventTurnMs = 5;

// The host part shared by UrlHost and UrlPort, with the 0-based offset where it starts in `url`.
struct HostPart {
  std::string_view text;
  std::size_t offset = 0;
};

HostPart SplitHostPart(std::string_view url) {
  constexpr std::string_view kScheme = "HTTP://";
  std::size_t start = 0;
  if (url.size() >= kScheme.size() && text::ToUpperAscii(url.substr(0, kScheme.size())) == kScheme) {
    start = kScheme.size();
  }
  const std::string_view rest = url.substr(start);
  return {rest.substr(0, rest.find('/')), start};
}

// The header text in the order the service's web pages expect from a browser: the caller's own
// lines first, then each default line the caller did not already give.
std::string ComposeHeaders(std::string_view url, std::string_view extraHeaders, bool post,
                           std::size_t bodySize) {
  std::string headers(extraHeaders);
  if (text::FindNoCase(headers, "Accept: ") == text::kNotFound) headers += kAcceptLine;
  if (text::FindNoCase(headers, "Referer: ") == text::kNotFound) {
    headers += "Referer: ";
    headers += url;
    headers += kLineEnd;
  }
  if (text::FindNoCase(headers, "Accept-Language: ") == text::kNotFound) headers += kLanguageLine;
  if (post && bodySize > 0) {
    headers += kFormTypeLine;
    headers += "Content-Length: " + text::Decimal(static_cast<std::int64_t>(bodySize)) + kLineEnd;
  }
  return headers;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

bool Append(HeaderList& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) return false;
  list.release();
  list.reset(grown);
  return true;
}

// curl adds lines of its own unless the list names them; a name with nothing after the colon
// tells it to leave that line out, so only the composed lines (plus Host and User-Agent) go out.
HeaderList BuildHeaderList(const std::string& headers, bool post, std::size_t bodySize) {
  HeaderList list;
  for (const std::string& line : text::Split(headers, kLineEnd)) {
    if (!line.empty() && !Append(list, line)) return {};
  }
  std::vector<std::string> suppressed = {"Expect:"};
  if (post && bodySize == 0) {
    suppressed.push_back("Content-Type:");
    suppressed.push_back("Content-Length:");
  }
  for (const std::string& line : suppressed) {
    if (!Append(list, line)) return {};
  }
  return list;
}

std::mutex& LimitsMutex() {
  static std::mutex mutex;
  return mutex;
}

TransportLimits& Limits() {
  static TransportLimits limits;
  return limits;
}

// The answer as it arrives, held to its byte limit: header lines count against it too, so an
// endless head cannot grow the client either.
struct Answer {
  Bytes body;
  std::size_t received = 0;
  std::size_t limit = 0;
  bool tooLong = false;

  // False, and nothing kept, once the answer would pass its limit: curl then ends the transfer.
  bool Take(std::size_t bytes) {
    if (bytes > limit - received) {
      tooLong = true;
      return false;
    }
    received += bytes;
    return true;
  }
};

std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* target) {
  auto& answer = *static_cast<Answer*>(target);
  if (!answer.Take(size * count)) return 0;
  answer.body.append(data, size * count);
  return size * count;
}

std::size_t CountHeader(char*, std::size_t size, std::size_t count, void* target) {
  return static_cast<Answer*>(target)->Take(size * count) ? size * count : 0;
}

// One request's own multi and easy handles, so a request nested inside another one's wait
// drives only its own transfer.
class Transfer {
 public:
  Transfer() : multi_(curl_multi_init()), easy_(curl_easy_init()) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (added_) curl_multi_remove_handle(multi_, easy_);
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
  }

  bool ok() const { return multi_ != nullptr && easy_ != nullptr; }
  CURL* easy() const { return easy_; }

  // Runs the transfer to its end, letting pending window events run before every read and at
  // least every few milliseconds while the socket is quiet. False when `deadline` came first (a
  // request nested in the pending events counts against it too: the window waited all the same).
  bool Run(std::chrono::steady_clock::time_point deadline) {
    added_ = curl_multi_add_handle(multi_, easy_) == CURLM_OK;
    if (!added_) return true;
    int running = 1;
    while (running > 0) {
      runtime::ProcessPendingEvents();
      if (std::chrono::steady_clock::now() >= deadline) return false;
      if (curl_multi_perform(multi_, &running) != CURLM_OK) return true;
      if (running > 0 && curl_multi_poll(multi_, nullptr, 0, kEventTurnMs, nullptr) != CURLM_OK) return true;
    }
    return true;
  }

  // curl's verdict on the finished transfer.
  CURLcode Result() const {
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) return message->data.result;
    }
    return CURLE_OK;
  }

 private:
  CURLM* multi_;
  CURL* easy_;
  bool added_ = false;
};

void SetConnectionOptions(CURL* easy, const TransportLimits& limits, Answer& answer) {
  curl_easy_setopt(easy, CURLOPT_SHARE, CookieStore::Current().share());
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(easy, CURLOPT_USERAGENT, kAgent);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  // A transfer that moves no byte for the stall time is given up.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall.count()));
  // An answer that declares a body beyond the limit is refused before any of it is read.
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(answer.limit));
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CountHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &answer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
}

void ReportDropped(std::string_view url, std::string_view why) {
  runtime::Diagnose("the answer from " + text::Gb18030ToUtf8(text::Excerpt(url, kQuotedUrlBytes)) + " " +
                    std::string(why) + "; it was dropped");
}

void SetMethod(CURL* easy, bool post, std::string_view body) {
  if (!post) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    return;
  }
  static const char kEmpty[] = "";
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.empty() ? kEmpty : body.data());
}

}  // namespace

std::string UrlHost(std::string_view url) {
  const std::string_view hostPart = SplitHostPart(url).text;
  return std::string(hostPart.substr(0, hostPart.find(':')));
}

int UrlPort(std::string_view url) {
  const std::string_view hostPart = SplitHostPart(url).text;
  const std::size_t colon = hostPart.find(':');
  if (colon == std::string_view::npos) return 80;
  return text::ToInt32(hostPart.substr(colon + 1));
}

// The host is looked for from where the host part starts, not from the URL's first character:
// a host whose name also occurs inside "http://" (such as "h" or "tp") would otherwise be found
// in the scheme and the path would start at the scheme's slashes.
std::string UrlPath(std::string_view url) {
  const HostPart hostPart = SplitHostPart(url);
  const int hostAt = text::FindNoCase(url, UrlHost(url), static_cast<int>(hostPart.offset) + 1);
  if (hostAt == text::kNotFound) return "/";
  const int slashAt = text::Find(url, "/", hostAt);
  if (slashAt == text::kNotFound) return "/";
  return text::From(url, slashAt);
}

TransportLimits SetTransportLimits(const TransportLimits& limits) {
  std::lock_guard lock(LimitsMutex());
  return std::exchange(Limits(), limits);
}

TransportLimits CurrentTransportLimits() {
  std::lock_guard lock(LimitsMutex());
  return Limits();
}

Bytes Request(std::string_view url, std::string_view method, std::string_view extraHeaders,
              std::string_view body, AnswerKind kind) {
  const TransportLimits limits = CurrentTransportLimits();
  const ExchangeLimits& exchange = kind == AnswerKind::Catalogue ? limits.catalogue : limits.ordinary;
  const auto deadline = std::chrono::steady_clock::now() + exchange.total;
  const std::string host = UrlHost(url);
  const int port = UrlPort(url);
  if (host.empty() || port < 1 || port > 65535) return {};
  const bool post = text::ToUpperAscii(method) == "POST";
  const std::size_t bodySize = post ? body.size() : 0;

  // Declared before the transfer, so both outlive the easy handle that points at them.
  const HeaderList headers =
      BuildHeaderList(ComposeHeaders(url, extraHeaders, post, bodySize), post, bodySize);
  Answer answer;
  answer.limit = exchange.maxAnswerBytes;
  if (!headers) return {};
  Transfer transfer;
  if (!transfer.ok()) return {};

  // A blank cannot travel inside the request line, and curl refuses a URL that holds one; paths
  // built from typed text (an account number with a trailing blank) go out with it escaped.
  const std::string target =
      "http://" + host + ":" + text::Decimal(port) + text::ReplaceAll(UrlPath(url), " ", "%20");
  CURL* easy = transfer.easy();
  if (curl_easy_setopt(easy, CURLOPT_URL, target.c_str()) != CURLE_OK) return {};
  SetConnectionOptions(easy, limits, answer);
  SetMethod(easy, post, body);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  if (!transfer.Run(deadline)) {
    ReportDropped(url, "took longer than " + text::Decimal(exchange.total.count()) + " ms");
    return {};
  }
  if (answer.tooLong || transfer.Result() == CURLE_FILESIZE_EXCEEDED) {
    ReportDropped(url, "was longer than " + text::Decimal(static_cast<std::int64_t>(exchange.maxAnswerBytes)) + " bytes");
    return {};
  }
  return std::move(answer.body);
}

Bytes Fetch(std::string_view url) { return Request(url, "GET", "", ""); }

void PrepareTransport() { CookieStore::Process(); }

void ClearCookies() {
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return;
  curl_easy_setopt(easy, CURLOPT_SHARE, CookieStore::Current().share());
  curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
  curl_easy_cleanup(easy);
}

std::vector<std::string> CookieStoreLines() {
  std::vector<std::string> lines;
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return lines;
  curl_easy_setopt(easy, CURLOPT_SHARE, CookieStore::Current().share());
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  struct curl_slist* list = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
    for (const struct curl_slist* item = list; item != nullptr; item = item->next) lines.emplace_back(item->data);
  }
  curl_slist_free_all(list);
  curl_easy_cleanup(easy);
  return lines;
}

}  // namespace tallowby::transport
