#pragma once
// Services the core asks of its surroundings: the clock, message boxes and sleeping.
// The app installs real ones; tests install fakes to control time and see what would be shown.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace tallowby::ui {

class Window;

// Local wall-clock time as the log and the timers read it.
struct LocalTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
};

struct Services {
  // Current local time.
  std::function<LocalTime()> now;
  // Modal message box with an OK button. Texts are GB18030; an empty title means "no title".
  std::function<void(const std::string& text, const std::string& title)> messageBox;
  // Blocking pause of the calling operation.
  std::function<void(int milliseconds)> sleep;
  // Opens a window modally (returns once it is closed) or not modally; owner may be null.
  std::function<void(Window& window, Window* owner)> openModal;
  std::function<void(Window& window, Window* owner)> open;
  // Ends the process with an exit code (the app quits its event loop; tests record the call).
  std::function<void(int exitCode)> exitProcess;
};

// The process-wide services. Defaults: the system clock, a message box that does nothing, a real sleep.
Services& CurrentServices();

LocalTime Now();
void ShowMessage(const std::string& text, const std::string& title = {});
void SleepMs(int milliseconds);
void OpenModal(Window& window, Window* owner = nullptr);
void OpenWindow(Window& window, Window* owner = nullptr);
void ExitProcess(int exitCode);

}  // namespace tallowby::ui
