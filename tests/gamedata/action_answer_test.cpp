// SPDX-License-Identifier: GPL-3.0-or-later
// Reading what the service answered to an action, and the excerpt a failure line quotes.

#include "gamedata/action_answer.h"

#include <gtest/gtest.h>

#include <string>

#include "text/encoding.h"

namespace tallowby::gamedata {
namespace {

using text::Gb;

// Checks how the raw answer to an action is judged and how it is quoted when the action failed.
// ReadActionAnswer takes the code and message from the QQHOME root, and Done() also wants that
// root to be complete. WhatCameBack turns whatever arrived, even nothing or an error page, into
// one short Chinese line. Both work on GB text, so the cases are converted from UTF-8 first.
TEST(ActionAnswer, OnlyAWholeRootWithCodeZeroSaysTheActionWasDone) {
  const struct {
    const char* what;
    std::string answer;
    bool done;
    std::string code;
  } cases[] = {
      {"closes itself", R"(<QQHOME code="0" message="ok   "/>)", true, "0"},
      {"with a child", R"(<QQHOME code="0" message="取卡成功"><card id="6" slot="3"/></QQHOME>)", true, "0"},
      {"after the declaration", "<?xml version=\"1.0\"?>\r\n<QQHOME code=\"0\" money=\"5\"/>", true, "0"},
      {"a '>' in a value", R"(<QQHOME code="0" message="a>b"/>)", true, "0"},
      {"the service's error", R"(<QQHOME code="-9999" message="服务器忙，请稍后再试"/>)", false, "-9999"},
      {"a refusal", R"(<QQHOME code="-1010" message="no"/>)", false, "-1010"},
      {"cut inside the start tag", R"(<QQHOME code="0" message="取卡成)", false, "0"},
      {"cut inside a child", R"(<QQHOME code="0" message="ok"><card id="50" sl)", false, "0"},
      {"no code", R"(<QQHOME message="ok"/>)", false, ""},
      {"another root", R"(<error code="0" message="ok"/>)", false, ""},
      {"a longer name", R"(<QQHOMEX code="0"/>)", false, ""},
      {"an error page", "<html><body>500 Internal Server Error</body></html>", false, ""},
      {"blanks", std::string(147, ' '), false, ""},
      {"nothing", "", false, ""},
  };
  for (const auto& c : cases) {
    const std::string answer = Gb(c.answer);
    const ActionAnswer read = ReadActionAnswer(answer);
    // A cut answer still yields the code it had reached: both cut cases read "0" and are not done.
    // Success must therefore be asked of Done(), never of the code alone.
    EXPECT_EQ(read.Done(), c.done) << c.what;
    EXPECT_EQ(read.code, c.code) << c.what;
  }
  // Blanks around the message are removed, and a message is read for a failing code too.
  EXPECT_EQ(ReadActionAnswer(Gb(R"(<QQHOME code="1" message="  服务器忙  "/>)")).message, Gb("服务器忙"));
}

TEST(ActionAnswer, WhatCameBackIsAShortSafeExcerpt) {
  // Each run of control bytes and blanks becomes one blank. The long case keeps 30 letters and 15
  // two-byte characters, 60 bytes in GB, and puts "…" in place of the last character instead of
  // splitting one.
  const struct {
    const char* what;
    std::string answer;
    std::string said;
  } cases[] = {
      {"nothing", "", "服务器没有回答"},
      {"the root's message", R"(<QQHOME code="-9999" message="服务器忙，请稍后再试     "/>)", "服务器回答：服务器忙，请稍后再试"},
      {"text without markup", "<html><title>500 Internal\r\nServer Error</title></html>",
       "服务器回答：500 Internal Server Error"},
      {"cut off", R"(<?xml?><QQHOME code="0" message="ok"><card id="5)",
       R"(服务器的回答不完整：<QQHOME code="0" message="ok"><card id="5)"},
      {"control bytes", "a\x1b]0;x\x07\tb", "服务器回答：a ]0;x b"},
      {"only markup", "<a><b>", "服务器回答：<a><b>"},
      {"blanks", std::string(148, ' '), "服务器回答了148字节空白"},
      {"too long", std::string(30, 'x') + "中文中文中文中文中文中文中文中文", "服务器回答：" + std::string(30, 'x') + "中文中文中文中文中文中文中文中…"},
  };
  for (const auto& c : cases) {
    const std::string said = WhatCameBack(Gb(c.answer));
    // Compared as UTF-8, so a mismatch prints readably and half a character left by the cut would
    // show.
    EXPECT_EQ(text::Gb18030ToUtf8(said), c.said) << c.what;
  }
}

}  // namespace
}  // namespace tallowby::gamedata
