// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Profile answers as the service writes them (UTF-8), with the box group tags at the fixed lengths
// the profile reader's offsets expect, for tests that serve canned answers.

#include <string>

namespace tallowby::gamedata::testing {

// One box slot; id 0 or -1 is an empty slot.
inline std::string ProfileCard(int slot, int id) {
  return R"(<card slot=")" + std::to_string(slot) + R"(" status="0" statustime="0" locktime="0" id=")" +
         std::to_string(id) + R"(" cardpri="0" type="0" ></card>)" + "\n";
}

inline std::string ProfileAnswer(const std::string& exchangeCards, const std::string& safeCards, int slotnu = 10) {
  return R"(<?xml version="1.0" encoding="utf-8"?>)"
         "\n"
         R"(<QQHOME code="0" nick="&#x4E2D;&#x6587;ab" lv="7" uin="10001" sex="1" money="1234" exp="30000" )"
         R"(regti="0" lastloginti="0" slotnu=")" +
         std::to_string(slotnu) +
         R"(" coffernu="20" randchance="5" lastrandti="0" missionid="0" missionstep="0" missionflag="0" )"
         R"(lastgetmoneyti="0" mood="0" curtime="0" giftlv="9" randinterval="0" >)"
         "\n"
         R"(<cardGroup location="0" cur="3" max="10" exch="0,0,0,0">)"
         "\r\n" +
         exchangeCards + "</cardGroup>\n" + R"(<cardGroup location="1" cur="12" max="20">)" + "\r\n" + safeCards +
         "</cardGroup>\n</QQHOME>\n";
}

}  // namespace tallowby::gamedata::testing
