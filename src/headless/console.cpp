// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/console.h"

#include "runtime/echo_off.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace tallowby::headless {
namespace {

// Longer lines are cut: nobody types a password or a code this long.
constexpr std::size_t kMaxLineBytes = 4096;

}  // namespace

Console::Console(int inputFd, std::FILE* out, std::function<bool()> stopped)
    : input_(inputFd), out_(out), stopped_(std::move(stopped)), interactive_(isatty(inputFd) == 1), pipe_(false) {
  struct stat info {};
  if (fstat(inputFd, &info) == 0) pipe_ = S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

std::optional<std::string> Console::Ask(const std::string& prompt, bool secret) {
  std::fputs(prompt.c_str(), out_);
  std::fflush(out_);
  if (!secret || !interactive_) return ReadLine();
  std::optional<std::string> line;
  {
    const runtime::EchoOff echoOff(input_);
    line = ReadLine();
  }
  // The typed line end was not echoed.
  std::fputs("\n", out_);
  std::fflush(out_);
  return line;
}

std::optional<std::string> Console::ReadLine() {
  std::string line;
  for (;;) {
    if (stopped_ && stopped_()) return std::nullopt;
    char c = 0;
    const ssize_t got = read(input_, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // The last line may come without its line end.
      if (line.empty()) return std::nullopt;
      break;
    }
    if (c == '\n') break;
    if (line.size() < kMaxLineBytes) line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void Console::Print(const std::string& line) {
  std::fputs(line.c_str(), out_);
  std::fputs("\n", out_);
  std::fflush(out_);
}

}  // namespace tallowby::headless
