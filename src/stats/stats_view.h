// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What page 统计 shows of an account's history: the four charts filled from the store's
// HistoryCharts, and the note beside the range chooser.

#include <cstddef>

#include "history/history_series.h"
#include "ui/pages/analysis_page.h"

namespace tallowby::stats {

// How many themes the completion chart draws at most: more lines could not be told apart.
inline constexpr std::size_t kShownThemes = 5;

// The range the chooser's item stands for (the week when nothing is chosen).
[[nodiscard]] history::ChartRange RangeOf(int chooserIndex);

// The themes worth a line, best first: the furthest along at the end of the range, a theme that was
// already complete when the range began after the ones still moving; at most kShownThemes.
[[nodiscard]] std::vector<history::ThemeSeries> TopThemes(const std::vector<history::ThemeSeries>& themes);

// Fills the four charts. A chart with nothing to show is left without points (it says 暂无数据): no
// profile sample, no card on any day, no watched day, no theme.
void ShowHistoryCharts(ui::AnalysisPage& page, const history::HistoryCharts& charts);

// Empties the four charts.
void ClearHistoryCharts(ui::AnalysisPage& page);

// Whether any of the four charts has something to show.
[[nodiscard]] bool AnyHistory(const ui::AnalysisPage& page);

}  // namespace tallowby::stats
