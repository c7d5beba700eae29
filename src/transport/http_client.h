// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The HTTP client: one blocking HTTP/1.1 exchange per call, browser-like header lines, and a
// cookie store shared by every Request: the calling thread's session's (transport/session.h), or
// else the process-wide one.
//
// A result is the response body exactly as received (no status check, no charset change, no
// decompression); an empty result means no answer arrived. While a request waits it lets pending
// window events run (runtime::ProcessPendingEvents), so another Request may start and finish inside it.
//
// No server can hold a request, or the memory it takes, without bound: every exchange has the
// limits of TransportLimits. An answer that grows past its byte limit, or an exchange that has not
// ended within its total time, is cut off and counts as no answer at all (an empty result, never
// the part that arrived), reported with one line on standard error (runtime::Diagnose).

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tallowby::transport {

using Bytes = std::string;

// What one exchange may take at most: the bytes of the answer (its header lines and body
// together) and the time from the start of the request to the last byte.
struct ExchangeLimits {
  std::size_t maxAnswerBytes = 0;
  std::chrono::milliseconds total{0};
};

// Every limit of the transport, in one place. The defaults lie far above any real answer: a
// profile or stove answer is a few kilobytes, the catalogue script about a hundred.
struct TransportLimits {
  // Connecting may take this long, and so may any stretch in which no byte moves.
  std::chrono::milliseconds connect{18000};
  std::chrono::seconds stall{18};
  // Every answer but the catalogue's.
  ExchangeLimits ordinary{8u << 20, std::chrono::seconds(60)};
  // The card catalogue script, the largest answer there is.
  ExchangeLimits catalogue{32u << 20, std::chrono::seconds(180)};
};

// Installs the limits for every later request of the process and returns the previous ones
// (tests shorten them so that an attack is over in a second).
TransportLimits SetTransportLimits(const TransportLimits& limits);
TransportLimits CurrentTransportLimits();

// Which of the exchange limits a request has.
enum class AnswerKind { Ordinary, Catalogue };

// method: "POST" in any letter case posts; anything else (an empty text too) is a GET.
// extraHeaders: complete header lines, each ending "\r\n" (may be empty).
// body: already form-encoded; sent unchanged on a POST, never on a GET.
Bytes Request(std::string_view url, std::string_view method, std::string_view extraHeaders,
              std::string_view body, AnswerKind kind = AnswerKind::Ordinary);

// A plain GET of a whole resource (the version check, the market list): the same exchange as
// Request(url, "GET", "", ""), so the same header lines and time-outs, and the store's cookies go
// along.
Bytes Fetch(std::string_view url);

// Initialises libcurl (its TLS library included) and the cookie store now, on any thread, before
// the first request; the first request does it otherwise.
void PrepareTransport();

// URL splitting: "http://" prefix optional (any letter case), host[:port], then path and query.
std::string UrlHost(std::string_view url);
int UrlPort(std::string_view url);
std::string UrlPath(std::string_view url);

// Forgets every cookie of the current store (tests use it between cases).
void ClearCookies();

// Every cookie of the current store, one line each in the Netscape cookie-file layout
// (transport/cookies.h reads them). They hold the login's secrets: for handing over to another
// HTTP stack of this process only, never for a log or a file.
std::vector<std::string> CookieStoreLines();

}  // namespace tallowby::transport
