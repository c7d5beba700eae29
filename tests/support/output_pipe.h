// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything a program under test writes to a FILE, read on a thread of its own as it comes.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace tallowby::testing {

class OutputPipe {
 public:
  OutputPipe() {
    int fds[2];
    if (pipe(fds) != 0) return;
    read_ = fds[0];
    file_ = fdopen(fds[1], "w");
    reader_ = std::thread([this] {
      char buffer[4096];
      for (ssize_t got; (got = read(read_, buffer, sizeof buffer)) > 0;) {
        const std::lock_guard lock(mutex_);
        text_.append(buffer, static_cast<std::size_t>(got));
      }
    });
  }
  ~OutputPipe() {
    std::fclose(file_);
    reader_.join();
    close(read_);
  }
  OutputPipe(const OutputPipe&) = delete;
  OutputPipe& operator=(const OutputPipe&) = delete;

  // Where the program writes.
  std::FILE* File() { return file_; }
  // What it wrote so far.
  std::string Text() {
    const std::lock_guard lock(mutex_);
    return text_;
  }
  // Waits until the output holds `wanted`; false after `limit`.
  bool WaitFor(const std::string& wanted, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Text().find(wanted) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  int read_ = -1;
  std::FILE* file_ = nullptr;
  std::thread reader_;
  std::mutex mutex_;
  std::string text_;
};

}  // namespace tallowby::testing
