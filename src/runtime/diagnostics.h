// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lines for standard error: what went wrong where no window can say it (start-up, the transport).
//
// Every line goes out escaped for a terminal (text::EscapeForTerminal) and cut to
// kDiagnosticLineBytes, whatever it holds, so a caller that quotes outside text cannot reach the
// terminal with it; callers still quote outside text through text::Excerpt to keep the line short.
// Tests install a sink to see the lines instead.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tallowby::runtime {

inline constexpr std::size_t kDiagnosticLineBytes = 1024;

using DiagnosticSink = std::function<void(const std::string& line)>;

// Installs the sink for the whole process and returns the previous one; an empty sink writes to
// standard error. The sink gets the finished line (prefix, escapes, cut) without its line end.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);

// Writes "tallowby: " + `utf8Message` as one line ("tallowby: [label] …" on a thread whose loop
// context has a label).
void Diagnose(std::string_view utf8Message);

}  // namespace tallowby::runtime
