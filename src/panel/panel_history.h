// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The panel's history answers: an account's charts as SVG images and its rows as a CSV download.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallowby::history {
class HistoryStore;
}

namespace tallowby::panel {

struct HistoryAnswer {
  int status = 200;
  std::string contentType;
  std::string body;
  std::string error;  // set for an answer other than 200: the message of the API's error object
};

// GET …/history/KIND.svg?range=R for account `qq` (range: day, week, month or all; week when
// absent). 404 for a chart of no such kind or a program that keeps no history, 400 for a bad range.
HistoryAnswer HistoryChartAnswer(const history::HistoryStore* store, const std::string& qq, std::string_view kind,
                                 const std::optional<std::string>& range, std::int64_t now);

// GET …/history.csv: every row of account `qq`.
HistoryAnswer HistoryCsvAnswer(const history::HistoryStore* store, const std::string& qq);

}  // namespace tallowby::panel
