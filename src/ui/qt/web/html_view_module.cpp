// The module the program loads for its first web window: the browser engine's view. Everything it
// uses of the program (the HtmlView model, the cookie store, the text conversions) resolves to the
// program's own copy when the module is loaded, so there is one cookie store and one of each.

#include "ui/html_view.h"
#include "ui/qt/web/html_view_widget.h"

extern "C" __attribute__((visibility("default"))) QWidget* tallowby_create_html_view(tallowby::ui::HtmlView& model,
                                                                                     QWidget* parent) {
  return new tallowby::ui::qt::HtmlViewWidget(model, parent);
}
