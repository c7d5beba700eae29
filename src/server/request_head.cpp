// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/request_head.h"

#include <algorithm>

namespace tallowby::server {
namespace {

// A chunk-size line with its extensions; real clients send a few bytes.
constexpr std::size_t kMaxChunkLine = 1024;
// Room for the framing of a chunked body (size lines, line ends, trailer fields) beyond its data.
constexpr std::size_t kChunkedOverhead = 16 * 1024;
// A Content-Length of more digits than this is past any limit (and past 64 bits).
constexpr std::size_t kMaxLengthDigits = 18;

// A blank is not in this set, so "Content-Length : 5" fails on its name, and so does a folded line
// that happens to contain a colon.
bool IsTokenChar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Folds ASCII letters only, whatever the locale. The sizes are compared first because std::equal
// reads as many characters from b as a has.
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string_view ReasonPhrase(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

// A line may be split over calls, so its length and first byte live in members and not in locals.
RequestHeadScanner::State RequestHeadScanner::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (state_ != State::kIncomplete) break;
    ++bytes_;
    if (lineLength_ == 0) lineStartsWithCr_ = c == '\r';
    ++lineLength_;
    if (c == '\n') {
      // A length of 2 that starts with CR and ends at this LF can only be CR LF. With lines_ still
      // 0, a leading CR LF counts as the request line and does not end the head.
      const bool blank = lines_ > 0 && lineLength_ == 2 && lineStartsWithCr_;
      ++lines_;
      lineLength_ = 0;
      if (blank) {
        state_ = State::kComplete;
        break;
      }
      // Subtracting 1 leaves out the request line. With a limit of 100, the 101st header line
      // makes lines_ 102 and fails, while a blank line after 100 headers has already left the
      // loop.
      if (lines_ - 1 > limits_.maxHeaderLines) state_ = State::kTooLarge;
    }
    // A head whose blank line ends exactly at maxBytes is accepted, because the loop was left
    // above. One still open at that size is refused.
    if (state_ == State::kIncomplete && bytes_ >= limits_.maxBytes) state_ = State::kTooLarge;
  }
  return state_;
}

// Runs once, on a complete head, and either refuses or sets body_ to the framing that Scan follows
// from then on.
void RequestFramer::ReadHeaderFields(std::string_view head) {
  bool haveLength = false;
  bool haveCoding = false;
  std::string codings;
  // The request line is the parser's to judge; the fields decide where the request ends.
  std::size_t at = head.find('\n') + 1;
  while (at < head.size()) {
    // A complete head ends in LF, so the search finds one for each line and npos + 1 cannot wrap
    // to 0.
    const std::size_t lineEnd = head.find('\n', at) + 1;
    const std::string_view line = head.substr(at, lineEnd - at);
    const std::size_t lineAt = at;
    at = lineEnd;
    // The parser skips a line without CR, unfolds nothing and keeps a name with blanks in it: any
    // of them could hide a length from it that a proxy saw, or the other way round.
    if (line.size() < 2 || line[line.size() - 2] != '\r') return Refuse(400);
    const std::string_view field = line.substr(0, line.size() - 2);
    if (field.empty()) break;  // the blank line
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos || colon == 0) return Refuse(400);
    const std::string_view name = field.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), IsTokenChar)) return Refuse(400);
    const std::string_view value = TrimBlanks(field.substr(colon + 1));
    if (SameLetters(name, "Content-Length")) {
      // Digits only: the parser reads "12abc" and "1, 2" as 12 and 1, and decodes %-escapes.
      if (value.empty() || value.size() > kMaxLengthDigits ||
          !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return Refuse(400);
      }
      std::size_t length = 0;
      for (const char c : value) length = length * 10 + static_cast<std::size_t>(c - '0');
      // Equal repeats pass, compared as numbers: "5" and "05" agree, "5" and "6" do not.
      if (haveLength && length != contentLength_) return Refuse(400);
      haveLength = true;
      contentLength_ = length;
    } else if (SameLetters(name, "Transfer-Encoding")) {
      // Several lines are joined into one list. Testing haveCoding rather than an empty string
      // keeps an empty first value visible: it gives ",chunked", which the loop below refuses.
      if (haveCoding) codings += ',';
      codings += value;
      haveCoding = true;
    } else if (SameLetters(name, "Expect") && SameLetters(value, "100-continue")) {
      expectsContinue_ = true;
      expectLines_.emplace_back(lineAt, line.size());
    }
  }
  if (haveCoding) {
    if (haveLength) return Refuse(400);
    // Only "chunked" alone: it must be the last coding, and the service decodes no other.
    std::size_t count = 0;
    std::string_view last;
    std::string_view rest = codings;
    // "chunked" leaves count 1 and passes. "gzip, chunked" ends rightly but counts 2, so 501;
    // "chunked, gzip" has the wrong last coding, so 400; "chunked," ends in an empty item, so 400.
    for (;;) {
      const std::size_t comma = rest.find(',');
      last = TrimBlanks(rest.substr(0, comma));
      if (last.empty()) return Refuse(400);
      ++count;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    if (!SameLetters(last, "chunked")) return Refuse(400);
    if (count > 1) return Refuse(501);
    body_ = Body::kChunkSize;
    lineStart_ = head.size();
    return;
  }
  // Refused on the declared length alone, before the body is waited for.
  if (haveLength && contentLength_ > limits_.maxBody) return Refuse(413);
  body_ = haveLength && contentLength_ > 0 ? Body::kLength : Body::kNone;
}

// Resumes at scanned_, with body_ saying which part comes next. "5", "hello" and "0", each with
// its CR LF, pass through kChunkSize, kChunkData, kChunkDataEnd, kChunkSize and kTrailer; one more
// CR LF completes the request.
void RequestFramer::ScanChunked(std::string_view buffered) {
  std::size_t at = scanned_;
  while (at < buffered.size() && state_ == State::kIncomplete) {
    if (body_ == Body::kChunkData) {
      const std::size_t take = std::min(chunkLeft_, buffered.size() - at);
      at += take;
      chunkLeft_ -= take;
      if (chunkLeft_ == 0) body_ = Body::kChunkDataEnd;
      continue;
    }
    if (body_ == Body::kChunkDataEnd) {
      // With only one of the two bytes here, at stays put, so the next call compares both
      // together.
      if (buffered.size() - at < 2) break;
      if (buffered.substr(at, 2) != "\r\n") return Refuse(400);
      at += 2;
      body_ = Body::kChunkSize;
      lineStart_ = at;
      continue;
    }
    // A chunk-size line or a trailer line.
    const std::size_t newline = buffered.find('\n', at);
    if (newline == std::string_view::npos) {
      // The bytes are marked as scanned so that the next call does not search them again.
      // lineStart_ stays behind, so the whole line can still be cut out once its LF arrives.
      at = buffered.size();
      if (body_ == Body::kChunkSize && at - lineStart_ > kMaxChunkLine) return Refuse(400);
      break;
    }
    at = newline + 1;
    const std::string_view line = buffered.substr(lineStart_, at - lineStart_);
    lineStart_ = at;
    if (line.size() < 2 || line[line.size() - 2] != '\r') return Refuse(400);
    const std::string_view content = line.substr(0, line.size() - 2);
    if (body_ == Body::kTrailer) {
      // Trailer fields are skipped without being interpreted; only the empty line matters.
      if (content.empty()) {
        end_ = at;
        state_ = State::kComplete;
      }
      continue;
    }
    if (content.size() > kMaxChunkLine) return Refuse(400);
    // 1*HEXDIG, then nothing or extensions after a ';'. The parser would also take a sign, blanks
    // before the digits or "0x", and a size that overflows.
    std::size_t digits = 0;
    std::size_t size = 0;
    while (digits < content.size() && HexValue(content[digits]) >= 0) {
      // Growth stops once size is past the limit, though the digits are still consumed. With
      // 65536, "FFFFFFFFFF" stops at 1048575 and gets 413 instead of wrapping to a small size.
      if (size <= limits_.maxBody) size = size * 16 + static_cast<std::size_t>(HexValue(content[digits]));
      ++digits;
    }
    if (digits == 0) return Refuse(400);
    const std::string_view after = TrimBlanks(content.substr(digits));
    if (!after.empty() && after.front() != ';') return Refuse(400);
    // Both terms are at most maxBody when they are added. With 60000 bytes decoded and a limit of
    // 65536, a chunk of 2000 hex (8192) is refused.
    if (size > limits_.maxBody || decoded_ + size > limits_.maxBody) return Refuse(413);
    decoded_ += size;
    if (size == 0) {
      body_ = Body::kTrailer;
    } else {
      chunkLeft_ = size;
      body_ = Body::kChunkData;
    }
  }
  scanned_ = at;
  // The decoded limit does not count framing, so one-byte chunks with long extensions or endless
  // trailer lines are stopped here: 65536 + 16384 bytes by default.
  if (state_ == State::kIncomplete && buffered.size() - headSize_ > limits_.maxBody + kChunkedOverhead) Refuse(413);
}

RequestFramer::State RequestFramer::Scan(std::string_view buffered) {
  if (state_ != State::kIncomplete) return state_;
  if (!HeadComplete()) {
    // Only the new tail is fed, since the scanner counts each byte it is given.
    const auto head = head_.Feed(buffered.substr(std::min(scanned_, buffered.size())));
    scanned_ = buffered.size();
    if (head == RequestHeadScanner::State::kTooLarge) {
      Refuse(431);
      return state_;
    }
    if (head == RequestHeadScanner::State::kIncomplete) return state_;
    headSize_ = head_.HeadSize();
    // The buffer may already hold body bytes, so scanning moves back to the first byte after the
    // head.
    scanned_ = headSize_;
    ReadHeaderFields(buffered.substr(0, headSize_));
    if (state_ == State::kRefused) return state_;
  }
  switch (body_) {
    case Body::kNone:
      end_ = headSize_;
      state_ = State::kComplete;
      break;
    case Body::kLength:
      if (buffered.size() - headSize_ >= contentLength_) {
        end_ = headSize_ + contentLength_;
        state_ = State::kComplete;
      }
      break;
    default:
      ScanChunked(buffered);
      break;
  }
  // Worked out again on each call: a body that arrives with its head never asks for the go-ahead,
  // and the flag drops once the request completes or is refused.
  wantsContinue_ = expectsContinue_ && state_ == State::kIncomplete;
  return state_;
}

// Copies the stretches between the Expect lines, whose offsets ascend because the head was read
// forwards. A chunked body is passed on still in its framing.
std::string RequestFramer::Request(std::string_view buffered) const {
  std::string out;
  out.reserve(end_);
  std::size_t at = 0;
  for (const auto& [lineAt, lineSize] : expectLines_) {
    out.append(buffered.substr(at, lineAt - at));
    at = lineAt + lineSize;
  }
  out.append(buffered.substr(at, end_ - at));
  return out;
}

}  // namespace tallowby::server
