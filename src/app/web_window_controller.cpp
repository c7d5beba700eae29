// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/web_window_controller.h"

#include "gamedata/game_context.h"
#include "runtime/services.h"
#include "transport/hosts.h"
#include "ui/web_window.h"

namespace tallowby::app {

namespace {

// Shows the game's mall page in a modal window that the rest of the program opens through a hook
// on the game context. The constructor sets the hook; Open then builds a window, connects its
// signals, sizes it and blocks until it closes. The handlers have to be connected before the modal
// call, since loading, captions and the refresh on closing all happen during it.
constexpr std::string_view kMallPagePath = "/card/index.html?g_secFrame=2&mallno=210020000&mallid=0&mallsn=1900";

}  // namespace

std::string MallPageUrl(std::string_view staticHost) { return transport::HostUrl(staticHost, kMallPagePath); }

WebWindowController::WebWindowController(gamedata::GameContext& context) : context_(context) {
  context_.openWebWindow = [this] { Open(); };
}

// The hook captures `this`, so it must not outlive the controller.
WebWindowController::~WebWindowController() { context_.openWebWindow = nullptr; }

void WebWindowController::Open() {
  if (window_ && !window_->Closed()) return;
  // The old handlers hold references to the previous window, so they are disconnected before the
  // assignment below destroys it.
  windowConnections_.DisconnectAll();
  window_ = std::make_unique<ui::WebWindow>();
  ui::WebWindow& window = *window_;
  Wire(window);
  PlaceOnScreen(window);
  runtime::OpenModal(window, nullptr);
  // The service returns once the window is closed; one that never opened is closed here, so the
  // reads of its closing always run.
  window.Close();
}

void WebWindowController::Wire(ui::WebWindow& window) {
  ui::HtmlView& browser = window.browser;
  windowConnections_ += window.loadTimer.tick.Connect([&window] {
    window.browser.Navigate(MallPageUrl(transport::Hosts().statics));
    // Keeps later ticks from loading the page again over wherever the user has gone.
    window.loadTimer.SetInterval(0);
  });
  windowConnections_ += browser.titleChanged.Connect([&window] { window.SetCaption(window.browser.Title()); });
  windowConnections_ += browser.loadStep.Connect(
      [&window](ui::HtmlView::LoadStep) { window.SetCaption(window.browser.Title()); });
  windowConnections_ += window.aboutToBeDestroyed.Connect([this] {
    context_.refresh.Profile();
    context_.refresh.Stoves();
  });
}

void WebWindowController::PlaceOnScreen(ui::WebWindow& window) {
  const runtime::ScreenSize screen = runtime::PrimaryScreenSize();
  window.Move(0, 0);
  window.Resize(screen.width, screen.height - ui::WebWindow::kBottomMargin);
  const ui::Rect& g = window.Geometry();
  window.browser.SetGeometry({0, 0, g.width, g.height - ui::WebWindow::kBottomMargin});
  window.Maximize();
}

}  // namespace tallowby::app
