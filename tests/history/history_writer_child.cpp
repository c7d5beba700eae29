// SPDX-License-Identifier: GPL-3.0-or-later
// Writes batches of rows into a history store until it is killed, and prints each batch's number
// once the batch is committed: the crash test kills it at random moments and then checks the file.
//
// history_writer_child DB FIRST-BATCH

#include <cstdio>
#include <cstdlib>
#include <string>

#include "history/history_store.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::printf("usage: history_writer_child DB FIRST-BATCH\n"
                "Writes batches of 200 rows numbered from FIRST-BATCH into the history store DB and prints\n"
                "each batch's number once it is committed, until it is killed.\n");
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: history_writer_child DB FIRST-BATCH\n");
    return 2;
  }
  std::string error;
  tallowby::history::HistoryOptions options;
  options.keepDays = 0;
  auto store = tallowby::history::HistoryStore::Open(argv[1], &error, options);
  if (!store) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  for (int batch = std::atoi(argv[2]);; ++batch) {
    for (int i = 0; i < 200; ++i) {
      tallowby::history::HistoryRow row;
      row.account = "child";
      row.time = 1772409600 + i;
      row.kind = i % 10 == 0 ? tallowby::history::RowKind::kSample : tallowby::history::RowKind::kDraw;
      row.cardId = batch;
      row.coins = batch;
      row.cardName = "batch " + std::to_string(batch);
      store->Append(std::move(row));
    }
    if (!store->Flush()) return 1;
    std::printf("%d\n", batch);
    std::fflush(stdout);
  }
}
