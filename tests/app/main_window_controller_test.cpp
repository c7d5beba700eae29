// SPDX-License-Identifier: GPL-3.0-or-later
// The end of a turn of the main window: whatever the front end dispatches, the hook runs once,
// after the area's own handler, so a snapshot taken there sees what the handler changed.

#include "app/main_window_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/client.h"
#include "settings/scratch_dir.h"
#include "ui/main_window.h"

namespace tallowby::app {
namespace {

// The first item of `menu` that is neither a separator nor a submenu.
std::string FirstItem(const ui::Menu& menu) {
  // An item with an empty name is passed over as well.
  for (const ui::Menu::Item& item : menu.Items()) {
    if (!item.separator && !item.submenu && !item.name.empty()) return item.name;
  }
  // An empty result means the menu has nothing to pick, which the caller has to check for.
  return {};
}

// The area handlers and the hook write to one list, so comparing that list checks both how often
// each ran and in what order.
TEST(MainWindowController, RunsTheHookAfterEachDispatchedEventsOwnHandler) {
  ui::MainWindow window;
  MainWindowController controller(window, {});
  std::vector<std::string> seen;
  runtime::Connections areas;
  window.info.selfRefreshTimer.SetInterval(1000);
  const std::string refineItem = FirstItem(window.stove.refineMenu);
  // Without a name the submenu case would have nothing to connect to or to choose.
  ASSERT_FALSE(refineItem.empty());
  struct Event {
    const char* what;
    std::function<runtime::Connection(std::function<void()>)> handle;  // an area's handler
    std::function<void()> dispatch;                                  // the front end
  };
  // Signals that carry an int are wrapped in a lambda that drops it, so that one handler type fits
  // all the cases.
  const std::vector<Event> events = {
      {"timer tick", [&](auto h) { return window.info.selfRefreshTimer.tick.Connect(h); },
       [&] { window.info.selfRefreshTimer.Tick(); }},
      {"button", [&](auto h) { return window.info.drawButton.clicked.Connect(h); },
       [&] { window.info.drawButton.Click(); }},
      {"tray menu", [&](auto h) { return window.menus.trayMenu.OnItem(ui::TrayMenuItem::kShow, h); },
       [&] { window.menus.trayMenu.Choose(ui::TrayMenuItem::kShow); }},
      {"a context menu's submenu", [&](auto h) { return window.stove.refineMenu.OnItem(refineItem, h); },
       [&] { window.stove.refineMenu.Choose(refineItem); }},
      {"list pick", [&](auto h) { return window.boxes.exchangeBoxList.picked.Connect([h](int) { h(); }); },
       [&] { window.boxes.exchangeBoxList.picked.Emit(0); }},
      {"page change", [&](auto h) { return window.tabs1.pageChanged.Connect([h](int) { h(); }); },
       [&] { window.tabs1.pageChanged.Emit(2); }},
  };
  for (const Event& event : events) {
    // The handler keeps a reference to its entry in events, so that vector must not be resized or
    // destroyed before the last dispatch.
    areas += event.handle([&seen, &event] { seen.push_back(event.what); });
  }
  controller.AfterEachEvent([&seen] { seen.push_back("end of turn"); });
  for (const Event& event : events) {
    SCOPED_TRACE(event.what);
    // Starting from an empty list makes the pair exact: a hook that ran twice would leave three
    // entries, and one that ran too early would reverse them.
    seen.clear();
    event.dispatch();
    EXPECT_EQ(seen, (std::vector<std::string>{event.what, "end of turn"}));
  }
}

TEST(MainWindowController, TheClientPublishesTheAccountSnapshotAtTheEndOfATurn) {
  testing::ScratchDir dir;
  Client client(ClientOptions{dir.Path()});
  gamedata::SnapshotPublisher& snapshots = client.Context().snapshots;
  // Versions are compared relative to this one, so the test doesn't depend on what start-up has
  // already published.
  const std::uint64_t before = snapshots.Latest()->version;
  // Changes the state directly, outside any dispatched event, so the version has to stay where it
  // was until a turn ends.
  client.State().profile.money = 777;
  EXPECT_EQ(snapshots.Latest()->version, before) << "nothing published in the middle of a turn";
  client.Window().panelToggle.Click();
  // Exactly one step: a click that published twice would give before + 2.
  EXPECT_EQ(snapshots.Latest()->version, before + 1);
  EXPECT_EQ(snapshots.Latest()->profile->profile.money, 777);
}

}  // namespace
}  // namespace tallowby::app
