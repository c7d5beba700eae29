#pragma once
// Page 卡片分析 of 高级选择夹3. It holds the hidden slot index of both boxes, which refining and
// stealing read, and a hidden button.

#include "ui/controls.h"

namespace tallowby::ui {

// Columns of the box index 超级列表框5.
struct BoxIndexColumn {
  enum : int { kSlot = 0, kName, kCardId, kThemeId, kBox };
};
inline constexpr ColumnSpec kBoxIndexColumns[] = {{BoxIndexColumn::kSlot, "序", 25},
                                                  {BoxIndexColumn::kName, "卡片名", 100},
                                                  {BoxIndexColumn::kCardId, "卡片ID", 50},
                                                  {BoxIndexColumn::kThemeId, "套装ID", 50},
                                                  {BoxIndexColumn::kBox, "tt", 50}};
static_assert(ColumnsInOrder(kBoxIndexColumns));

struct AnalysisPage {
  AnalysisPage();
  AnalysisPage(const AnalysisPage&) = delete;
  AnalysisPage& operator=(const AnalysisPage&) = delete;
  void Place(Placement& placement, TabControl& tabs3, int page);

  Button hiddenButton5{"按钮5", {340, 184, 80, 32}};
  ListView boxIndexList{"超级列表框5", {8, 56, 300, 312}};
};

}  // namespace tallowby::ui
