// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The four history charts as standalone SVG images for the web panel: a date axis, a value axis,
// and a <title> on every point and bar, which browsers show as its tooltip. Every text from the
// data (theme names) is escaped; the image loads nothing from outside.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "history/history_series.h"

namespace tallowby::history {

enum class ChartKind { kProfile, kPerDay, kStoveUse, kThemes };

// The names the panel's addresses use: profile, per-day, stove-use, themes.
std::optional<ChartKind> ChartKindNamed(std::string_view name);
// day, week, month, all.
std::optional<ChartRange> ChartRangeNamed(std::string_view name);

struct SvgOptions {
  int width = 760;
  int height = 320;
  // How an instant is written on the axis and in the tooltips; local time when empty.
  std::function<std::string(std::int64_t time, const char* format)> formatTime;
};

std::string RenderChartSvg(const HistoryCharts& charts, ChartKind kind, const SvgOptions& options = {});

// `text` with the five XML special characters written as entities.
std::string XmlEscape(std::string_view text);

}  // namespace tallowby::history
