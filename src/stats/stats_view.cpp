// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/stats_view.h"

#include <algorithm>
#include <utility>

#include "text/encoding.h"

namespace tallowby::stats {
namespace {

using text::Gb;
using ui::TimeChart;

// The cast comes before the division, so 3 of 4 gives 0.75 and not the integer 0. A total of 0
// gives 0.
double Share(const history::ThemePoint& point) {
  return point.total > 0 ? static_cast<double>(point.held) / point.total : 0;
}

std::vector<TimeChart::Series> ProfileSeries(const std::vector<history::ProfilePoint>& profile) {
  if (profile.empty()) return {};
  TimeChart::Series coins{Gb("金币"), {}, false};
  TimeChart::Series experience{Gb("经验"), {}, true};
  for (const history::ProfilePoint& p : profile) {
    coins.points.push_back({p.time, static_cast<double>(p.coins)});
    experience.points.push_back({p.time, static_cast<double>(p.experience)});
  }
  return {std::move(coins), std::move(experience)};
}

// Days that all count zero give no series, which leaves the chart empty instead of drawing five
// flat lines. One nonzero count anywhere brings all five kinds, with a point for each day, zeros
// included.
std::vector<TimeChart::Series> CardSeries(const std::vector<history::DayCounts>& days) {
  const bool any = std::any_of(days.begin(), days.end(), [](const history::DayCounts& d) {
    return d.refined != 0 || d.collected != 0 || d.stolen != 0 || d.bought != 0 || d.drawn != 0;
  });
  if (!any) return {};
  // Pairs a caption with the DayCounts member it draws, so that one loop builds the five series
  // through d.*kind.count.
  struct Kind {
    const char* name;
    int history::DayCounts::*count;
  };
  static constexpr Kind kKinds[] = {{"炼卡", &history::DayCounts::refined},
                                    {"取卡", &history::DayCounts::collected},
                                    {"偷卡", &history::DayCounts::stolen},
                                    {"买卡", &history::DayCounts::bought},
                                    {"抽卡", &history::DayCounts::drawn}};
  std::vector<TimeChart::Series> series;
  for (const Kind& kind : kKinds) {
    TimeChart::Series s{Gb(kind.name), {}, false};
    for (const history::DayCounts& d : days) s.points.push_back({d.day, static_cast<double>(d.*kind.count)});
    series.push_back(std::move(s));
  }
  return series;
}

std::vector<TimeChart::Series> StoveUseSeries(const std::vector<history::DayStoveUse>& days) {
  if (days.empty()) return {};
  TimeChart::Series use{Gb("使用率"), {}, false};
  // Shares outside 0 to 1 are pulled to the nearer end, 1.02 to 1. A day with share 0 still gets
  // its point, so it counts as something to show.
  for (const history::DayStoveUse& d : days) use.points.push_back({d.day, std::clamp(d.share, 0.0, 1.0)});
  return {std::move(use)};
}

std::vector<TimeChart::Series> ThemeLines(const std::vector<history::ThemeSeries>& themes) {
  std::vector<TimeChart::Series> series;
  for (const history::ThemeSeries& theme : TopThemes(themes)) {
    // The store keeps names as UTF-8; the controls hold GB18030.
    TimeChart::Series s{text::Utf8ToGb18030(theme.name), {}, false};
    for (const history::ThemePoint& p : theme.points) s.points.push_back({p.time, Share(p)});
    series.push_back(std::move(s));
  }
  return series;
}

}  // namespace

history::ChartRange RangeOf(int chooserIndex) {
  switch (chooserIndex) {
    case ui::AnalysisPage::kStatsDay:
      return history::ChartRange::kDay;
    case ui::AnalysisPage::kStatsMonth:
      return history::ChartRange::kMonth;
    case ui::AnalysisPage::kStatsAll:
      return history::ChartRange::kAll;
    default:
      return history::ChartRange::kWeek;
  }
}

// Ranks the themes by their first and last points only. With A going from 2 to 9 of 10, B at 10 of
// 10 from the start and C going from 4 to 5 of 10, the order is A, C, B; five or more themes that
// began incomplete would push B out.
std::vector<history::ThemeSeries> TopThemes(const std::vector<history::ThemeSeries>& themes) {
  struct Ranked {
    // Points into the themes argument, so sorting moves no point lists; only the themes that are
    // kept get copied.
    const history::ThemeSeries* theme;
    bool completeThroughout;
    double last;
    int held;
  };
  std::vector<Ranked> ranked;
  for (const history::ThemeSeries& theme : themes) {
    // Without a point, front() and back() would be undefined; a last total of 0 leaves no share to
    // rank by.
    if (theme.points.empty() || theme.points.back().total <= 0) continue;
    const history::ThemePoint& first = theme.points.front();
    const history::ThemePoint& last = theme.points.back();
    ranked.push_back({&theme, first.total > 0 && first.held >= first.total, Share(last), last.held});
  }
  // Equal shares go by the number held: 10 of 20 comes before 5 of 10. Themes still equal after
  // that keep the order they came in.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.completeThroughout != b.completeThroughout) return !a.completeThroughout;
    if (a.last != b.last) return a.last > b.last;
    return a.held > b.held;
  });
  std::vector<history::ThemeSeries> top;
  for (std::size_t i = 0; i < ranked.size() && i < kShownThemes; ++i) top.push_back(*ranked[i].theme);
  return top;
}

// The four charts get the same from and to, so they cover the same stretch of time even where one
// has fewer points.
void ShowHistoryCharts(ui::AnalysisPage& page, const history::HistoryCharts& charts) {
  page.coinsChart.SetSeries(charts.from, charts.to, ProfileSeries(charts.profile));
  page.cardsChart.SetSeries(charts.from, charts.to, CardSeries(charts.perDay));
  page.stoveUseChart.SetSeries(charts.from, charts.to, StoveUseSeries(charts.stoveUse));
  page.themeChart.SetSeries(charts.from, charts.to, ThemeLines(charts.themes));
}

void ClearHistoryCharts(ui::AnalysisPage& page) {
  for (ui::TimeChart* chart : {&page.coinsChart, &page.cardsChart, &page.stoveUseChart, &page.themeChart}) {
    chart->SetSeries(0, 0, {});
  }
}

bool AnyHistory(const ui::AnalysisPage& page) {
  return !page.coinsChart.Empty() || !page.cardsChart.Empty() || !page.stoveUseChart.Empty() || !page.themeChart.Empty();
}

}  // namespace tallowby::stats
