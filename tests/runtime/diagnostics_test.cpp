// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallowby::runtime {
namespace {

// Collects the lines Diagnose hands to a sink and checks that control bytes and very long messages
// still come out as one bounded line.
class DiagnosticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDiagnosticSink([this](const std::string& line) { lines_.push_back(line); });
  }
  // The sink captures this fixture, so it must be gone before lines_ is destroyed.
  void TearDown() override { SetDiagnosticSink({}); }
  std::vector<std::string> lines_;
};

TEST_F(DiagnosticsTest, ALineIsOneLineEscapedAndCut) {
  Diagnose("the update host offers \"\x1b]0;pwned\x07\r\nforged line\"");
  Diagnose(std::string(100000, 'v'));
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0], "tallowby: the update host offers \"\\x1B]0;pwned\\x07\\r\\nforged line\"");
  EXPECT_LE(lines_[1].size(), kDiagnosticLineBytes);
  EXPECT_TRUE(lines_[1].ends_with("v..."));
}

TEST_F(DiagnosticsTest, ACutNeverSplitsACharacter) {
  std::string message;
  while (message.size() < 2 * kDiagnosticLineBytes) message += "\xe9\xad\x94";  // 魔
  Diagnose(message);
  ASSERT_EQ(lines_.size(), 1u);
  const std::string body = lines_[0].substr(std::string("tallowby: ").size());
  ASSERT_TRUE(body.ends_with("..."));
  // The character takes three bytes, so with the three dots taken off, a cut between characters
  // leaves a multiple of three.
  EXPECT_EQ((body.size() - 3) % 3, 0u);
}

}  // namespace
}  // namespace tallowby::runtime
