// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One input shared by several accounts running side by side: each account's question is printed
// as a line of its own, marked with the account, and waits for its answer without holding up the
// others. An answer line goes to the account it names first ("10002 K7PX"), or else to the
// account that has waited longest. Secrets cannot be typed here (the terminal echoes every line):
// accounts that share the desk log in with passwords saved in user.dll.
//
// A reader thread reads the input, so it is never blocked on a read when a stop is asked for.

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "headless/prompter.h"

namespace tallowby::headless {

// The program's output shared by its accounts: whole lines, one at a time, each marked with its
// account ("[10001] " before the line) when a label is given.
class SharedOutput {
 public:
  explicit SharedOutput(std::FILE* out) : out_(out) {}
  // Hands each whole line (with its line end) to `write` instead, one at a time.
  explicit SharedOutput(std::function<void(const std::string& line)> write) : write_(std::move(write)) {}
  void Line(const std::string& label, const std::string& line);

 private:
  std::mutex mutex_;
  std::FILE* out_ = nullptr;
  std::function<void(const std::string& line)> write_;
};

class PromptDesk {
 public:
  // `inputFd` is read until it ends; `stopped` is polled at least every 200 ms.
  PromptDesk(int inputFd, SharedOutput& output, std::function<bool()> stopped);
  ~PromptDesk();
  PromptDesk(const PromptDesk&) = delete;
  PromptDesk& operator=(const PromptDesk&) = delete;

  // Prints "[account] prompt" as a line and waits for the account's answer. Nothing when the input
  // ended or a stop was asked for.
  std::optional<std::string> Ask(const std::string& account, const std::string& prompt);

  // Answers the question `account` waits on with `text`, as a typed "account text" line would
  // (from another thread: the web panel); false when it waits for none.
  bool Answer(const std::string& account, const std::string& text);
  // Whether `account` waits for an answer now.
  bool Waiting(const std::string& account);

  bool CanAnswerLater() const { return canAnswerLater_; }
  // Wakes every waiting question (after a stop request: they return nothing).
  void WakeAll();

 private:
  struct Question {
    std::string account;
    std::optional<std::string> answer;
    bool answered = false;
  };

  void Read();
  void Deliver(const std::string& line);

  int input_;
  SharedOutput& output_;
  std::function<bool()> stopped_;
  bool canAnswerLater_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Question*> waiting_;
  bool ended_ = false;
  bool closing_ = false;
  std::thread reader_;
};

// One account's prompter on a shared desk.
class DeskPrompter : public Prompter {
 public:
  DeskPrompter(PromptDesk& desk, SharedOutput& output, std::string account)
      : desk_(desk), output_(output), account_(std::move(account)) {}

  std::optional<std::string> Ask(const std::string& prompt, bool secret = false) override;
  void Print(const std::string& line) override { output_.Line(account_, line); }
  bool CanAnswerLater() const override { return desk_.CanAnswerLater(); }

 private:
  PromptDesk& desk_;
  SharedOutput& output_;
  std::string account_;
};

}  // namespace tallowby::headless
