// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The terminal of the program without a window: lines out (UTF-8) and answers in. An answer is a
// line of the input; a secret one is read with the terminal's echo off. When the input is not a
// terminal (a pipe, a file, /dev/null) lines are read from it all the same.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "headless/prompter.h"

namespace tallowby::headless {

class Console : public Prompter {
 public:
  // `inputFd` is read with read(2), so a signal that interrupts it ends the read when `stopped`
  // says so. `out` receives the prompts and every printed line.
  Console(int inputFd, std::FILE* out, std::function<bool()> stopped = {});

  // Whether the input is a terminal a person types at.
  bool Interactive() const { return interactive_; }

  // Writes `prompt` (UTF-8, no line end) and reads one line, without its line end. Nothing when
  // the input ended or a stop was asked for.
  std::optional<std::string> Ask(const std::string& prompt, bool secret = false) override;

  // One line (UTF-8); the line end is added and the output flushed.
  void Print(const std::string& line) override;

  bool CanAnswerLater() const override { return interactive_ || pipe_; }

 private:
  std::optional<std::string> ReadLine();

  int input_;
  std::FILE* out_;
  std::function<bool()> stopped_;
  bool interactive_;
  // The input is a pipe or a socket: a writer may come later.
  bool pipe_;
};

}  // namespace tallowby::headless
