#pragma once
// The HTTP client: one blocking HTTP/1.1 exchange per call, browser-like header lines, and one
// process-wide cookie store shared by every Request.
//
// A result is the response body exactly as received (no status check, no charset change, no
// decompression); an empty result means no answer arrived. While a request waits it lets pending
// window events run (runtime::ProcessPendingEvents), so another Request may start and finish inside it.

#include <string>
#include <string_view>

namespace tallowby::transport {

using Bytes = std::string;

// method: "POST" in any letter case posts; anything else (an empty text too) is a GET.
// extraHeaders: complete header lines, each ending "\r\n" (may be empty).
// body: already form-encoded; sent unchanged on a POST, never on a GET.
Bytes Request(std::string_view url, std::string_view method, std::string_view extraHeaders,
              std::string_view body);

// A plain GET of a whole resource (the version check, the market list): the same exchange as
// Request(url, "GET", "", ""), so the same header lines and time-outs, and the store's cookies go
// along.
Bytes Fetch(std::string_view url);

// URL splitting: "http://" prefix optional (any letter case), host[:port], then path and query.
std::string UrlHost(std::string_view url);
int UrlPort(std::string_view url);
std::string UrlPath(std::string_view url);

// Forgets every cookie of the process-wide store (tests use it between cases).
void ClearCookies();

}  // namespace tallowby::transport
