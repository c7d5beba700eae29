// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless/prompt_desk.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "text/text.h"

namespace tallowby::headless {
namespace {

// Longer lines are cut: nobody types a code this long.
constexpr std::size_t kMaxLineBytes = 4096;
// Milliseconds between two looks at the stop, both for the reader and for a waiting Ask.
constexpr int kPollMs = 200;

// The empty word is ruled out first, because all_of is true for an empty range.
bool IsDigits(const std::string& word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The line is put together before the lock is taken and written as one piece, so lines of
// different accounts do not mix. A set `write_` takes the place of the file.
void SharedOutput::Line(const std::string& label, const std::string& line) {
  const std::string whole = (label.empty() ? std::string() : "[" + label + "] ") + line + "\n";
  const std::lock_guard lock(mutex_);
  if (write_) {
    write_(whole);
    return;
  }
  std::fwrite(whole.data(), 1, whole.size(), out_);
  std::fflush(out_);
}

PromptDesk::PromptDesk(int inputFd, SharedOutput& output, std::function<bool()> stopped)
    : input_(inputFd), output_(output), stopped_(std::move(stopped)) {
  struct stat info {};
  // A terminal, a pipe or a socket can bring more input later; a regular file or /dev/null cannot.
  canAnswerLater_ = isatty(inputFd) == 1 ||
                    (fstat(inputFd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)));
  // Started in the body, when the input, the output and the stop check it uses are set.
  reader_ = std::thread([this] { Read(); });
}

PromptDesk::~PromptDesk() {
  {
    // Set under the lock so that a waiting Ask cannot miss it between its check and its wait. The
    // reader sees it after at most about one poll step, and the join waits for that.
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  reader_.join();
}

// Changes no state: it makes the waiting questions look at the stop now and not at their next poll
// step.
void PromptDesk::WakeAll() { changed_.notify_all(); }

std::optional<std::string> PromptDesk::Ask(const std::string& account, const std::string& prompt) {
  // Lives on this stack while `waiting_` holds its address, so it has to be taken out of the list,
  // under the lock, before the return.
  Question question{account, std::nullopt, false};
  std::unique_lock lock(mutex_);
  if (ended_) return std::nullopt;
  // Queued before the prompt is printed, and the lock is held through both, so an answer typed at
  // once finds its question.
  waiting_.push_back(&question);
  output_.Line(account, prompt);
  // Woken by an answer, the input's end, or at least every poll step to look at the stop.
  while (!question.answered && !ended_ && !closing_ && !(stopped_ && stopped_())) {
    changed_.wait_for(lock, std::chrono::milliseconds(kPollMs));
  }
  std::erase(waiting_, &question);
  // An answer that came together with a stop is still returned; a stop, a close or the input's end
  // alone gives nullopt.
  return question.answered ? question.answer : std::nullopt;
}

bool PromptDesk::Answer(const std::string& account, const std::string& text) {
  {
    const std::lock_guard lock(mutex_);
    // An answered question stays in the list until its Ask wakes. Skipping it keeps a second
    // answer from replacing the first.
    const auto question = std::find_if(waiting_.begin(), waiting_.end(), [&](const Question* waiting) {
      return waiting->account == account && !waiting->answered;
    });
    if (question == waiting_.end()) return false;
    (*question)->answer = text::Trim(text);
    (*question)->answered = true;
  }
  changed_.notify_all();
  return true;
}

bool PromptDesk::Waiting(const std::string& account) {
  const std::lock_guard lock(mutex_);
  return std::any_of(waiting_.begin(), waiting_.end(),
                     [&](const Question* waiting) { return waiting->account == account && !waiting->answered; });
}

void PromptDesk::Read() {
  std::string pending;
  for (;;) {
    {
      const std::lock_guard lock(mutex_);
      if (closing_) return;
    }
    // After a stop the input is left unread, but the thread keeps waking the questions until the
    // destructor sets `closing_`.
    if (stopped_ && stopped_()) {
      changed_.notify_all();
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
      continue;
    }
    pollfd ready{input_, POLLIN, 0};
    const int polled = poll(&ready, 1, kPollMs);
    if (polled < 0 && errno != EINTR) break;
    // A timeout and an interrupted poll both lead back to the checks at the top.
    if (polled <= 0) continue;
    char buffer[512];
    const ssize_t got = read(input_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero bytes means the end of the input; this and a real error both leave the loop.
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, std::min(end, kMaxLineBytes));
      pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Deliver(line);
    }
    // What remains has no line end yet; cutting it keeps an endless line from growing in memory.
    if (pending.size() > kMaxLineBytes) pending.resize(kMaxLineBytes);
  }
  // The last line may come without its line end.
  if (!pending.empty()) Deliver(pending);
  {
    // From here on Ask returns nullopt at once, and the questions still waiting are woken to do
    // the same.
    const std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
}

void PromptDesk::Deliver(const std::string& line) {
  const std::string trimmed = text::Trim(line);
  {
    const std::lock_guard lock(mutex_);
    Question* to = nullptr;
    std::string answer = trimmed;
    // "10002 K7PX": a line of two words led by a number is for that account (a code has no blank).
    const std::size_t blank = trimmed.find(' ');
    // For "10002 K7PX" the blank is at 5, so `first` is "10002" and the answer "K7PX". A lone
    // "12345" has no blank and counts as an answer, although it is all digits.
    const std::string first = trimmed.substr(0, blank);
    const bool addressed = blank != std::string::npos && IsDigits(first);
    if (addressed) {
      answer = text::Trim(trimmed.substr(blank + 1));
      for (Question* question : waiting_) {
        if (question->account == first && !question->answered) to = question;
        if (to) break;
      }
    } else {
      // Questions are queued in the order they were asked, so an unaddressed line answers the
      // oldest one still open.
      for (Question* question : waiting_) {
        if (!question->answered) to = question;
        if (to) break;
      }
    }
    if (to) {
      to->answer = answer;
      to->answered = true;
    }
    if (!to && addressed) output_.Line("", "帐号 " + first + " 没有在等待输入，这一行没有用。");
    if (!to && !addressed) output_.Line("", "没有帐号在等待输入，这一行没有用。");
  }
  changed_.notify_all();
}

std::optional<std::string> DeskPrompter::Ask(const std::string& prompt, bool secret) {
  if (secret) {
    // A shared input echoes what is typed: a password is never asked for here.
    output_.Line(account_, "密码没有保存在 user.dll 中，或不能用：多个帐号一起运行时不能输入密码。"
                           "请先单独登录一次（--account " + account_ + " --save-account）。");
    return std::nullopt;
  }
  return desk_.Ask(account_, prompt);
}

}  // namespace tallowby::headless
