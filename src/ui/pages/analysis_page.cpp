#include "ui/pages/analysis_page.h"

namespace tallowby::ui {

AnalysisPage::AnalysisPage() {
  hiddenButton5.SetVisible(false);
  boxIndexList.SetVisible(false);
  boxIndexList.AddColumns(kBoxIndexColumns);
}

void AnalysisPage::Place(Placement& placement, TabControl& tabs3, int page) {
  placement.Add(hiddenButton5, &tabs3, page);
  placement.Add(boxIndexList, &tabs3, page);
}

}  // namespace tallowby::ui
