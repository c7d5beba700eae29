#include "boxes/box_moves.h"

#include <optional>
#include <string>

#include "boxes/box_list.h"
#include "boxes/boxes_answers.h"
#include "gamedata/game_context.h"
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

void MoveCard(const char* sourceType, const ui::ListView& source, const ui::ListView& destination,
              gamedata::GameContext& context) {
  const std::optional<std::string> destinationSlot = FirstEmptySlot(destination, EventsPerRow::kRun);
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
