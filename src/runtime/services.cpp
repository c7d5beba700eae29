#include "runtime/services.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

namespace tallowby::runtime {

Services& CurrentServices() {
  static Services services{
      SystemNow,
      [](const std::string&, const std::string&) {},
      [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
      {},
      {},
      [](int exitCode) { std::exit(exitCode); },
      {},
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
    task();
  }
}

}  // namespace tallowby::runtime
