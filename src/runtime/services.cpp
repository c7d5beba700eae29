// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/services.h"

#include "runtime/loop_context.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

namespace tallowby::runtime {
namespace {

// Passes each request to the services of the calling thread, looked up at the time of the call. An
// empty service makes a request do nothing, except that a posted task runs at once and the screen
// gets the default size.
constexpr int kDefaultScreenWidth = 1024;
constexpr int kDefaultScreenHeight = 768;

}  // namespace

Services& CurrentServices() {
  // A context's services are used as they are: a member left empty there is not filled from the
  // process-wide defaults.
  if (LoopContext* loop = CurrentLoopContext()) return loop->services;
  // Initialised by position, so the entries must follow the member order of Services; the three
  // `{}` are openModal, open and post.
  static Services services{
      SystemNow,
      [](const std::string&, const std::string&) {},
      [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
      {},
      {},
      [](int exitCode) { std::exit(exitCode); },
      {},
      [] { return ScreenSize{kDefaultScreenWidth, kDefaultScreenHeight}; },
  };
  return services;
}

void ShowMessage(const std::string& text, const std::string& title) {
  if (CurrentServices().messageBox) CurrentServices().messageBox(text, title);
}

void SleepMs(int milliseconds) {
  if (CurrentServices().sleep) CurrentServices().sleep(milliseconds);
}

void OpenModal(ui::Window& window, ui::Window* owner) {
  if (CurrentServices().openModal) CurrentServices().openModal(window, owner);
}

void OpenWindow(ui::Window& window, ui::Window* owner) {
  if (CurrentServices().open) CurrentServices().open(window, owner);
}

void ExitProcess(int exitCode) {
  if (CurrentServices().exitProcess) CurrentServices().exitProcess(exitCode);
}

void PostToGuiThread(std::function<void()> task) {
  if (CurrentServices().post) {
    CurrentServices().post(std::move(task));
  } else if (task) {
    // Without a post service the task has finished by the time this returns.
    task();
  }
}

ScreenSize PrimaryScreenSize() {
  const ScreenSize screen = CurrentServices().screenSize ? CurrentServices().screenSize() : ScreenSize{};
  // No screen known (none attached, or no service): the size of a small desktop.
  if (screen.width <= 0 || screen.height <= 0) return ScreenSize{kDefaultScreenWidth, kDefaultScreenHeight};
  return screen;
}

}  // namespace tallowby::runtime
