// SPDX-License-Identifier: GPL-3.0-or-later
// One settings read, as every consumer does at the moment of use (a stove timer tick reads
// 自动取卡, a collect the order's head): through the cached settings file, and as a read without
// a cache costs (the whole file read and split into lines each time), for a config.ini as the
// program writes it and for one grown by hand to just under the size limit.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "settings/ini_file.h"
#include "settings/settings_file.h"

namespace {

using tallowby::settings::IniDocument;
using tallowby::settings::IniFile;
using tallowby::settings::SettingsFile;
namespace keys = tallowby::settings::keys;

// A config.ini of `padding` bytes of comment lines after the account's section.
class SettingsOnDisk {
 public:
  explicit SettingsOnDisk(std::size_t padding) {
    folder_ = std::filesystem::temp_directory_path() / ("tallowby-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    const SettingsFile file(folder_, "10001");
    (void)file.WriteDefaultSettings();
    (void)file.Write(keys::kAutoRefine, "1");
    (void)file.Write(keys::kRefineOrder, "85|86|86|101|205|");
    std::ofstream(folder_ / "config.ini", std::ios::binary | std::ios::app) << Padding(padding);
    // An old modification time, so the cache trusts the file as a long-running client would.
    std::filesystem::last_write_time(folder_ / "config.ini",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }
  ~SettingsOnDisk() { std::filesystem::remove_all(folder_); }

  const std::filesystem::path& Folder() const { return folder_; }

 private:
  static std::string Padding(std::size_t bytes) {
    std::string text;
    while (text.size() + 80 < bytes) text += ";" + std::string(77, 'x') + "\r\n";
    return text;
  }
  std::filesystem::path folder_;
};

void BM_SettingsReadCached(benchmark::State& state) {
  const SettingsOnDisk disk(static_cast<std::size_t>(state.range(0)));
  const SettingsFile file(disk.Folder(), "10001");
  for (auto _ : state) benchmark::DoNotOptimize(file.Read(keys::kRefineOrder));
}
BENCHMARK(BM_SettingsReadCached)->Arg(0)->Arg(1000 * 1000);

// What a read cost before the cache: open, read and parse the whole file every time.
void BM_SettingsReadUncached(benchmark::State& state) {
  const SettingsOnDisk disk(static_cast<std::size_t>(state.range(0)));
  const std::filesystem::path path = disk.Folder() / "config.ini";
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    const IniDocument document{std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    benchmark::DoNotOptimize(document.Value("10001", keys::kRefineOrder));
  }
}
BENCHMARK(BM_SettingsReadUncached)->Arg(0)->Arg(1000 * 1000);

}  // namespace
