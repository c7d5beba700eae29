#include "boxes/box_moves.h"

#include <optional>
#include <string>

#include "boxes/boxes_answers.h"
#include "gamedata/game_context.h"
#include "runtime/pending_events.h"
#include "transport/endpoints.h"
#include "transport/form_encode.h"
#include "transport/game_request.h"
#include "ui/pages/boxes_page.h"

namespace tallowby::boxes {
namespace {

using transport::FormEncode;
using ui::BoxColumn;

// The service's "type" names the box the card comes from.
constexpr char kFromExchangeBox[] = "0";
constexpr char kFromSafeBox[] = "1";

// The slot of the first empty row of `list`. Window events run before each row; rows a refresh
// removed meanwhile are not read.
std::optional<std::string> FirstEmptySlot(const ui::ListView& list) {
  for (int row = 0; row < list.RowCount(); ++row) {
    runtime::ProcessPendingEvents();
    if (row >= list.RowCount()) break;
    if (list.Cell(row, BoxColumn::kCardId).empty()) return list.Cell(row, BoxColumn::kSlot);
  }
  return std::nullopt;
}

void MoveCard(const char* sourceType, const ui::ListView& source, const ui::ListView& destination,
              gamedata::GameContext& context) {
  const std::optional<std::string> destinationSlot = FirstEmptySlot(destination);
  if (!destinationSlot) return;
  const std::string sourceSlot = source.Cell(source.SelectedRow(), BoxColumn::kSlot);
  const std::string answer = transport::RawGameRequest(
      transport::endpoint::kStorageExchange, "uin=" + FormEncode(context.state.session.qq) + "&type=" + sourceType +
                                                 "&src=" + FormEncode(sourceSlot) + "&dest=" + FormEncode(*destinationSlot));
  if (!IsMoveRefused(answer)) context.refresh.Profile();
}

}  // namespace

void MoveToExchangeBox(ui::BoxesPage& boxes, ui::SafeBoxPage& safeBox, gamedata::GameContext& context) {
  MoveCard(kFromSafeBox, safeBox.safeBoxList, boxes.exchangeBoxList, context);
}

void MoveToSafeBox(ui::BoxesPage& boxes, ui::SafeBoxPage& safeBox, gamedata::GameContext& context) {
  MoveCard(kFromExchangeBox, boxes.exchangeBoxList, safeBox.safeBoxList, context);
}

}  // namespace tallowby::boxes
