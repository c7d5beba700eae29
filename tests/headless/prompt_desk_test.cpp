// SPDX-License-Identifier: GPL-3.0-or-later
// One input shared by several accounts: which account each typed line answers.

#include "headless/prompt_desk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace tallowby::headless {
namespace {

using namespace std::chrono_literals;

// Types lines into a pipe that one desk reads for several waiting accounts, and checks which
// question each line answers. Ask puts a blocking question on its own thread and returns once
// something new is printed, so the order of the Ask calls is the order of waiting. Type then
// writes to the pipe and the futures hand back the answers. Printed text arrives from other
// threads, so it is gathered and copied under a mutex.
class PromptDeskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    input_ = fds[0];
    typing_ = fds[1];
    output_ = std::make_unique<SharedOutput>([this](const std::string& line) {
      const std::lock_guard lock(printedMutex_);
      printed_ += line;
    });
    desk_ = std::make_unique<PromptDesk>(input_, *output_, [this] { return stop_.load(); });
  }
  void TearDown() override {
    // The desk goes first, while the input and the output it was given still exist.
    desk_.reset();
    // A test that ended the input itself has set this to -1, which prevents a second close.
    if (typing_ >= 0) close(typing_);
    close(input_);
  }

  // Asks on a thread of its own, as an account's loop does, and waits until the question is up.
  std::future<std::optional<std::string>> Ask(const std::string& account) {
    // Measured before the thread starts; taken later, it could already include the question and
    // the loop would never end.
    const std::size_t before = Printed().size();
    auto answer = std::async(std::launch::async, [this, account] { return desk_->Ask(account, "验证码: "); });
    while (Printed().size() == before) std::this_thread::sleep_for(1ms);
    return answer;
  }

  // Adds no line ending, so each test chooses its own, "\n" or "\r\n".
  void Type(const std::string& text) { ASSERT_EQ(write(typing_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }

  std::string Printed() {
    const std::lock_guard lock(printedMutex_);
    return printed_;
  }

  int input_ = -1, typing_ = -1;
  std::mutex printedMutex_;
  std::string printed_;
  // Atomic because the test sets it while the desk may be reading it through its callback.
  std::atomic<bool> stop_{false};
  std::unique_ptr<SharedOutput> output_;
  std::unique_ptr<PromptDesk> desk_;
};

TEST_F(PromptDeskTest, ALineGoesToTheAccountItNamesOrElseToTheOneThatWaitedLongest) {
  auto first = Ask("10001");
  auto second = Ask("10002");
  auto third = Ask("10003");
  EXPECT_NE(Printed().find("[10002] 验证码: \n"), std::string::npos) << "each question is a line, marked";

  Type("10003 K7PX\r\n");  // named: the third, though it asked last; a CR of a terminal is dropped
  EXPECT_EQ(third.get(), "K7PX");
  Type("AB12\n");  // bare: the one that waited longest
  EXPECT_EQ(first.get(), "AB12");
  // Spaces before, between and after the two words are no part of the answer.
  Type("  10002   CD34  \n");
  EXPECT_EQ(second.get(), "CD34");
}

TEST_F(PromptDeskTest, ALineForAnAccountThatDoesNotWaitAnswersNobody) {
  auto waiting = Ask("10001");
  Type("10009 K7PX\n");
  Type("10001 AB12\n");
  EXPECT_EQ(waiting.get(), "AB12") << "the line for 10009 was not taken for 10001's";
  EXPECT_NE(Printed().find("帐号 10009 没有在等待输入"), std::string::npos) << Printed();

  Type("EF56\n");  // nobody waits
  // No future tells when this line has been handled, so the notice is polled for, at most five
  // seconds.
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (Printed().find("没有帐号在等待输入") == std::string::npos && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_NE(Printed().find("没有帐号在等待输入"), std::string::npos);
}

TEST_F(PromptDeskTest, TheEndOfTheInputOrAStopAnswersEveryQuestionWithNothing) {
  auto before = Ask("10001");
  stop_ = true;
  EXPECT_EQ(before.get(), std::nullopt);
  // Cleared only after the first answer is in, so that the next question can end only through the
  // closed input.
  stop_ = false;

  auto waiting = Ask("10002");
  // This is the pipe's only writing end, so closing it gives the reader end of file.
  close(typing_);
  typing_ = -1;
  EXPECT_EQ(waiting.get(), std::nullopt);
  EXPECT_EQ(desk_->Ask("10003", "验证码: "), std::nullopt) << "an ended input answers at once";
}

TEST_F(PromptDeskTest, NoPasswordIsAskedForOnTheSharedInput) {
  DeskPrompter prompter(*desk_, *output_, "10001");
  // Nothing is typed here, so a prompter that waited for a line would hang the test.
  EXPECT_EQ(prompter.Ask("密码: ", /*secret=*/true), std::nullopt);
  EXPECT_NE(Printed().find("[10001] 密码没有保存在 user.dll 中"), std::string::npos) << Printed();
  EXPECT_TRUE(prompter.CanAnswerLater()) << "a pipe can still answer later";
}

}  // namespace
}  // namespace tallowby::headless
