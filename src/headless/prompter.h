// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where one account's run prints its lines and asks its questions: the terminal when it runs alone
// (Console), a shared desk when several accounts share the one input (PromptDesk).

#include <optional>
#include <string>

namespace tallowby::headless {

class Prompter {
 public:
  virtual ~Prompter() = default;

  // Writes `prompt` (UTF-8) and reads one answer line, without its line end. Nothing when the
  // input ended, a stop was asked for, or this input cannot take the answer (a secret on a shared
  // desk).
  virtual std::optional<std::string> Ask(const std::string& prompt, bool secret = false) = 0;

  // One line (UTF-8); the line end is added.
  virtual void Print(const std::string& line) = 0;

  // Whether an answer can still come later: a person at a terminal, or a pipe that someone may
  // write to (a named pipe of a service unit). Not so for a file or /dev/null.
  virtual bool CanAnswerLater() const = 0;
};

}  // namespace tallowby::headless
