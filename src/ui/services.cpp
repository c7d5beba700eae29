/*
 * Routes requests for time, message boxes, pauses, windows and process exit through one shared
 * table of replaceable functions. The wrappers consult the table on each call, so a replaced entry
 * takes effect at once. An empty entry turns the request into a no-op, except for the clock, which
 * falls back to system time.
 */
#include "ui/services.h"

#include <cstdlib>
#include <ctime>
#include <thread>

namespace tallowby::ui {
namespace {

LocalTime SystemNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace

Services& CurrentServices() {
  // Both window openers start empty, so until they are installed OpenModal returns at once.
  static Services services{
      SystemNow,
      [](const std::string&, const std::string&) {},
      [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
      {},
      {},
      [](int exitCode) { std::exit(exitCode); },
  };
  return services;
}

LocalTime Now() { return CurrentServices().now ? CurrentServices().now() : SystemNow(); }

void ShowMessage(const std::string& text, const std::string& title) {
  if (CurrentServices().messageBox) CurrentServices().messageBox(text, title);
}

void SleepMs(int milliseconds) {
  if (CurrentServices().sleep) CurrentServices().sleep(milliseconds);
}

void OpenModal(Window& window, Window* owner) {
  if (CurrentServices().openModal) CurrentServices().openModal(window, owner);
}

void OpenWindow(Window& window, Window* owner) {
  if (CurrentServices().open) CurrentServices().open(window, owner);
}

void ExitProcess(int exitCode) {
  if (CurrentServices().exitProcess) CurrentServices().exitProcess(exitCode);
}

}  // namespace tallowby::ui
