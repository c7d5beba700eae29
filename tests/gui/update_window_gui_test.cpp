// SPDX-License-Identifier: GPL-3.0-or-later
// The update window on real widgets: its timer ticks the download's progress into the bar, and
// the window goes once the update has ended without replacing anything.

#include <gtest/gtest.h>
#include <httplib.h>

#include <QProgressBar>
#include <QTimer>
#include <string>

#include "gui_test_support.h"
#include "runtime/diagnostics.h"
#include "runtime/services.h"
#include "settings/scratch_dir.h"
#include "support/local_http_server.h"
#include "ui/qt/qt_services.h"
#include "ui/qt/window_view.h"
#include "ui/update_window.h"
#include "update/update_key.h"
#include "update/update_window_controller.h"
#include "update/updater.h"

namespace tallowby::ui::qt {
namespace {

using testing::Find;
using testing::Gb;

TEST(UpdateWindowGui, TheClockShowsTheDownloadInTheBarAndTheWindowGoesAfterARefusal) {
  const runtime::Services saved = runtime::CurrentServices();
  InstallQtServices();
  const runtime::DiagnosticSink savedSink = runtime::SetDiagnosticSink([](const std::string&) {});
  const std::string file(300000, 'x');
  transport::testing::LocalHttpServer host([&file](httplib::Server& server) {
    server.Get("/new", [&file](const httplib::Request&, httplib::Response& res) { res.set_content(file, "x/y"); });
    // A signature of the right length that no key made: the whole file comes, then it is refused.
    server.Get("/new.sig", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(64, 's'), "x/y");
    });
  });
  tallowby::testing::ScratchDir dir;
  tallowby::testing::WriteBytes(dir.Path() / "tallowby", "old");

  ui::UpdateWindow window;
  update::Updater updater;
  update::UpdateWindowController controller(window, updater);
  WindowView view(window);
  view.Show();
  auto* bar = Find<QProgressBar>(view.Widget(), "进度条1");
  auto* clock = view.TimerFor(window.clock);
  ASSERT_TRUE(bar && clock);
  EXPECT_EQ(bar->geometry(), QRect(8, 8, 312, 16));
  EXPECT_TRUE(clock->isActive());
  EXPECT_EQ(clock->interval(), 1000);

  ASSERT_TRUE(updater.Start({Gb("Tallowby魔卡 v1.4"), Gb("Tallowby魔卡 v1.5"), host.Url("/new")},
                            {dir.Path() / "tallowby", {}}, update::UpdateKey{update::ParsePublicKey(std::string(64, 'b'))},
                            {}, {}));
  EXPECT_TRUE(testing::RunEventsUntil([&] { return window.Closed(); }, std::chrono::seconds(20)));
  EXPECT_EQ(updater.State(), update::UpdateState::Refused);
  EXPECT_EQ(bar->value(), 100) << "the last tick showed the whole file";
  EXPECT_EQ(tallowby::testing::ReadBytes(dir.Path() / "tallowby"), "old");

  updater.ShutDown();
  runtime::SetDiagnosticSink(savedSink);
  runtime::CurrentServices() = saved;
}

}  // namespace
}  // namespace tallowby::ui::qt
