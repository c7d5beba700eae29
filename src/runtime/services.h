// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Services the core asks of its surroundings: the clock, message boxes, sleeping, opening windows
// and ending the process. The app installs real ones; tests install fakes to control time and see
// what would be shown.

#include <functional>
#include <string>

#include "runtime/clock.h"

namespace tallowby::ui {
class Window;
}

namespace tallowby::runtime {

// The size of the screen windows open on, in pixels.
struct ScreenSize {
  int width = 0;
  int height = 0;
};

struct Services {
  // Current local time.
  std::function<LocalTime()> now;
  // Modal message box with an OK button. Texts are GB18030; an empty title means "no title".
  std::function<void(const std::string& text, const std::string& title)> messageBox;
  // Blocking pause of the calling operation.
  std::function<void(int milliseconds)> sleep;
  // Opens a window modally (returns once it is closed) or not modally; owner may be null.
  std::function<void(ui::Window& window, ui::Window* owner)> openModal;
  std::function<void(ui::Window& window, ui::Window* owner)> open;
  // Ends the process with an exit code (the app quits its event loop; tests record the call).
  std::function<void(int exitCode)> exitProcess;
  // Runs a task on the GUI thread, later, from any thread (work of a background thread that ends
  // in the window); empty: the task runs at once on the calling thread.
  std::function<void(std::function<void()> task)> post;
  // The primary screen's size (full-screen windows size themselves by it); 0 x 0 when unknown.
  std::function<ScreenSize()> screenSize;
};

// The services of the calling thread's loop (runtime/loop_context.h), or else the process-wide
// ones. Process-wide defaults: the system clock, a message box that does nothing, a real
// sleep, windows that never open, std::exit, posted tasks run at once and a 1024 x 768 screen.
Services& CurrentServices();

void ShowMessage(const std::string& text, const std::string& title = {});
void SleepMs(int milliseconds);
void OpenModal(ui::Window& window, ui::Window* owner = nullptr);
void OpenWindow(ui::Window& window, ui::Window* owner = nullptr);
void ExitProcess(int exitCode);
void PostToGuiThread(std::function<void()> task);
// The screen service's answer, or 1024 x 768 when it knows no screen.
ScreenSize PrimaryScreenSize();

}  // namespace tallowby::runtime
