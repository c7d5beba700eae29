// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The update's download: libcurl on a thread of its own, on its own connections (never the game
// transport's), so neither the window nor a request waits for it. It fetches the detached
// signature first and, when one came, the file into a destination path; progress is kept in
// atomics for the window's ticks. Every transfer is bounded in bytes and time.
//
// `done` runs once, on the download thread, when the work has ended (also when it was cancelled).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace tallowby::update {

struct DownloadLimits {
  std::size_t maxFileBytes = 256u << 20;  // far above any build of the program
  std::size_t maxSignatureBytes = 1024;   // a signature is 64 bytes
  // Connecting may take this long, and so may any stretch in which no byte moves.
  std::chrono::milliseconds connect{18000};
  std::chrono::seconds stall{18};
  // Each transfer, from its start to its last byte (a slow line still gets a big file through).
  std::chrono::seconds total{1800};
};

struct DownloadResult {
  std::string signature;      // as received; empty when none came
  bool fileComplete = false;  // the whole file is in the destination
  bool cancelled = false;
  std::string error;          // UTF-8: why the file is not complete (empty when it is, or no signature came)
};

class Download {
 public:
  using Done = std::function<void(DownloadResult result)>;

  // Starts at once. The destination is created (or truncated) with mode 0600 and never followed
  // through a symbolic link.
  Download(std::string fileUrl, std::string signatureUrl, std::filesystem::path destination, DownloadLimits limits,
           Done done);
  // Cancels and waits for the thread.
  ~Download();
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;

  // Asks the transfer to stop; it does within about a second (curl's progress calls).
  void Cancel() { cancelled_ = true; }
  void Join();
  bool Finished() const { return finished_; }

  // The file's size as the host declared it (0 until known) and its bytes so far.
  std::int64_t TotalBytes() const { return total_; }
  std::int64_t ReceivedBytes() const { return received_; }

  const std::filesystem::path& Destination() const { return destination_; }

 private:
  void Run();
  DownloadResult Work();

  std::string fileUrl_;
  std::string signatureUrl_;
  std::filesystem::path destination_;
  DownloadLimits limits_;
  Done done_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};
  std::atomic<std::int64_t> total_{0};
  std::atomic<std::int64_t> received_{0};
  std::thread thread_;
};

}  // namespace tallowby::update
