// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/diagnostics.h"

#include <iostream>
#include <memory>
#include <mutex>
#include <utility>

#include "runtime/loop_context.h"
#include "text/log_text.h"

namespace tallowby::runtime {
namespace {

// Requests on other threads (background downloads, the embedded service's peers) report here too.
std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<DiagnosticSink>& Sink() {
  static std::shared_ptr<DiagnosticSink> sink;
  return sink;
}

// Cut before a UTF-8 continuation byte never splits a character; the escapes are plain ASCII.
std::string Cut(std::string line) {
  if (line.size() <= kDiagnosticLineBytes) return line;
  constexpr std::string_view kCutMark = "...";
  std::size_t end = kDiagnosticLineBytes - kCutMark.size();
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  line.resize(end);
  line += kCutMark;
  return line;
}

}  // namespace

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink) {
  std::lock_guard lock(SinkMutex());
  auto previous = std::exchange(Sink(), sink ? std::make_shared<DiagnosticSink>(std::move(sink)) : nullptr);
  return previous ? *previous : DiagnosticSink{};
}

void Diagnose(std::string_view utf8Message) {
  const LoopContext* loop = CurrentLoopContext();
  const std::string label = loop && !loop->label.empty() ? "[" + loop->label + "] " : std::string();
  const std::string line = Cut("tallowby: " + text::EscapeForTerminal(label + std::string(utf8Message)));
  std::shared_ptr<DiagnosticSink> sink;
  {
    std::lock_guard lock(SinkMutex());
    sink = Sink();
  }
  if (sink) {
    (*sink)(line);
    return;
  }
  std::clog << line << '\n';
}

}  // namespace tallowby::runtime
