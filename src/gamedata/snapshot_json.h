// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The JSON form of an account snapshot, for scripts and pages. The schema is documented in the
// README ("State snapshot (JSON)"); field names are English, every text is UTF-8 converted from
// the core's GB18030, and card and theme names are taken from the catalogue as it gives them.

#include <cstdint>
#include <string>
#include <string_view>

#include "gamedata/account_snapshot.h"

namespace tallowby::gamedata {

class CardCatalogue;

// Appends `utf8` as a JSON string (quotes included): '"' and '\' escaped, control bytes as \n, \r,
// \t, \b, \f or \u00XX; every other byte as it is.
void AppendJsonString(std::string& out, std::string_view utf8);

// The snapshot as one JSON object (no line end). Only the activity lines numbered above
// `logAfter` are written, so a reader that has seen lines up to N asks for the ones after N.
// `catalogue` is only read; it must not be reloaded while this runs.
std::string SnapshotJson(const AccountSnapshot& snapshot, const CardCatalogue& catalogue,
                         std::uint64_t logAfter = 0);

}  // namespace tallowby::gamedata
