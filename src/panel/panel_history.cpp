// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/panel_history.h"

#include <sstream>

#include "history/chart_svg.h"
#include "history/history_store.h"

namespace tallowby::panel {
namespace {

// Turns an account's stored history into a finished answer, either an SVG chart or a CSV text, so
// the caller has only to copy status, type and body. Refusals pass through this helper, which
// leaves type and body empty and fills error, the field that tells a refusal from a result.
HistoryAnswer Refused(int status, std::string message) { return {status, {}, {}, std::move(message)}; }

}  // namespace

HistoryAnswer HistoryChartAnswer(const history::HistoryStore* store, const std::string& qq, std::string_view kind,
                                 const std::optional<std::string>& range, std::int64_t now) {
  const std::optional<history::ChartKind> chart = history::ChartKindNamed(kind);
  if (!chart) return Refused(404, "no such chart (profile, per-day, stove-use or themes)");
  const std::optional<history::ChartRange> span = history::ChartRangeNamed(range.value_or("week"));
  if (!span) return Refused(400, "range is day, week, month or all");
  // Checked after kind and range, so a bad range gets 400 even when there is no store.
  if (!store) return Refused(404, "this program keeps no history");
  return {200, "image/svg+xml; charset=utf-8", history::RenderChartSvg(store->ReadCharts(qq, *span, now), *chart), {}};
}

HistoryAnswer HistoryCsvAnswer(const history::HistoryStore* store, const std::string& qq) {
  if (!store) return Refused(404, "this program keeps no history");
  std::ostringstream csv;
  std::string error;
  // The store's own error text stays here and the reader gets a fixed message.
  if (!store->ExportCsv(csv, {qq, std::nullopt}, &error)) return Refused(500, "the history could not be read");
  return {200, "text/csv; charset=utf-8", csv.str(), {}};
}

}  // namespace tallowby::panel
