// SPDX-License-Identifier: GPL-3.0-or-later
// The program's version is written once, as the project's version (CMake), and every place that
// shows it or compares it takes it from there: the about block, the caption made from it, the
// version text the update check compares, and the local game service's default answer.

#include <gtest/gtest.h>

#include <string>

#include "app/client.h"
#include "server/server_options.h"
#include "tallowby_version.h"
#include "text/encoding.h"
#include "ui/main_window.h"

namespace tallowby::app {
namespace {

using text::Gb;

TEST(ProgramVersion, EveryPieceTakesTheProjectVersion) {
  EXPECT_STREQ(kProgramVersion, TALLOWBY_PROJECT_VERSION);

  const ui::MainWindow window;
  const AboutInfo about = ProgramAbout();
  EXPECT_EQ(about.version, kProgramVersion) << "the about block's 版本";
  EXPECT_NE(window.about.Caption().find(Gb("\r\n版本=") + kProgramVersion + "\r\n"), std::string::npos)
      << "the hidden label still shows the block";
  EXPECT_EQ(about.title, Gb("Tallowby魔卡 v") + kProgramVersion + Gb(" - BY Orvelle[4.18]"));
  EXPECT_EQ(about.VersionText(), Gb("Tallowby魔卡 v") + kProgramVersion) << "what the update check compares";
  EXPECT_EQ(server::DefaultVersionText(), about.VersionText()) << "the local service offers no update by default";
  EXPECT_NE(server::ServerHelpText().find("(default \"Tallowby魔卡 v" + std::string(kProgramVersion) + "\""),
            std::string::npos);
}

}  // namespace
}  // namespace tallowby::app
