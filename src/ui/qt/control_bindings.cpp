// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qt/control_bindings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <string>

#include "ui/qt/bar_chart_widget.h"
#include "ui/qt/list_view_widget.h"
#include "ui/qt/picture_widget.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/tab_control_widget.h"
#include "ui/qt/time_chart_widget.h"

namespace tallowby::ui::qt {

namespace {

// Keeps Qt widgets and the control models in step, in both directions. BindControl chooses a
// binding: a registered factory first, then the built-in kinds, then a bare widget. A change in
// the model leads to Sync, which compares the model with what was last shown and writes the
// differences to the widget under an Updating guard. Widget signals ask Forwarding() before they
// reach the model, and the new value is noted as shown beforehand, so the model's answering change
// finds nothing to do. Detach cuts the link to the model.
std::vector<WidgetFactory>& Factories() {
  // Created on first use, so a factory registered during another file's static initialization
  // finds the list ready.
  static std::vector<WidgetFactory> factories;
  return factories;
}

}  // namespace

// Factories are asked in the order they were added and before the built-in kinds, so one can
// replace a standard widget. Controls already bound keep the widget they have.
void AddWidgetFactory(WidgetFactory factory) { Factories().push_back(std::move(factory)); }

// The widget may be null, as it is for timers; Sync then leaves geometry and visibility alone.
ControlBinding::ControlBinding(ui::Control& control, QWidget* widget, Placer placer)
    : control_(&control), view_(widget), placer_(std::move(placer)) {
  if (view_) view_->setObjectName(QString::fromStdString(control.Name()));
  Listen(control.changed, [this] { Sync(); });
}

// The derived part is already gone here, so this call would reach only the base OnDetach. Classes
// with their own OnDetach therefore call Detach in their own destructor, and this second call
// returns at once.
ControlBinding::~ControlBinding() { Detach(); }

void ControlBinding::Detach() {
  if (!control_) return;
  // The callbacks run from a local list, so one that reaches back into this binding cannot disturb
  // the loop.
  auto disconnects = std::move(disconnects_);
  disconnects_.clear();
  for (const auto& disconnect : disconnects) disconnect();
  // A null control_ marks the binding as detached: Sync and a second Detach stop on it.
  control_ = nullptr;
  OnDetach();
}

// Forces geometry and visibility onto the widget again even if the model has not changed. The
// caches of the derived classes stay, so a text or a selection is rewritten only where it differs.
void ControlBinding::Refresh() {
  shownGeometry_.reset();
  shownVisible_.reset();
  Sync();
}

void ControlBinding::Sync() {
  if (!control_ || !view_) return;
  Updating updating(*this);
  const ui::Rect& g = control_->Geometry();
  // An empty optional differs from every value, so the first Sync after Refresh always places the
  // widget.
  if (shownGeometry_ != g) {
    shownGeometry_ = g;
    if (placer_) placer_(view_, QRect(g.x, g.y, g.width, g.height));
  }
  if (shownVisible_ != control_->Visible()) {
    shownVisible_ = control_->Visible();
    view_->setVisible(control_->Visible());
  }
}

namespace {

// Label, group box, status bar: a caption and nothing else.
template <typename W>
class CaptionBinding : public ControlBinding {
 public:
  CaptionBinding(ui::Label& label, W* widget, Placer placer, std::function<void(W*, const QString&)> show)
      : ControlBinding(label, widget, std::move(placer)), typed_(widget), show_(std::move(show)) {}

 protected:
  void Sync() override {
    ControlBinding::Sync();
    auto* label = ModelAs<ui::Label>();
    // shown_ starts empty rather than as an empty string, so even an empty caption is written once
    // and replaces whatever the widget began with.
    if (!label || shown_ == label->Caption()) return;
    Updating updating(*this);
    shown_ = label->Caption();
    show_(typed_, FromGbLines(*shown_));
  }

  W* typed_;

 private:
  std::function<void(W*, const QString&)> show_;
  std::optional<std::string> shown_;
};

class ButtonBinding : public CaptionBinding<QPushButton> {
 public:
  ButtonBinding(ui::Button& button, QPushButton* widget, Placer placer)
      : CaptionBinding(button, widget, std::move(placer),
                       [](QPushButton* w, const QString& caption) { w->setText(MnemonicSafe(caption)); }) {
    // In a QDialog push buttons are auto-default, and Return pressed in an edit box could then
    // click one.
    widget->setAutoDefault(false);
    connect(widget, &QPushButton::clicked, this, [this] {
      if (Forwarding()) ModelAs<ui::Button>()->Click();
    });
  }
};

class CheckBoxBinding : public CaptionBinding<QCheckBox> {
 public:
  CheckBoxBinding(ui::CheckBox& box, QCheckBox* widget, Placer placer)
      : CaptionBinding(box, widget, std::move(placer),
                       [](QCheckBox* w, const QString& caption) { w->setText(MnemonicSafe(caption)); }) {
    connect(widget, &QCheckBox::toggled, this, [this](bool checked) {
      if (!Forwarding()) return;
      // Noted before the model is told: the change it reports back then matches and stops in Sync.
      // If the model ends up with another value, the next Sync sees the difference and sets the
      // box back.
      shownChecked_ = checked;
      ModelAs<ui::CheckBox>()->SetChecked(checked);
    });
  }

 protected:
  void Sync() override {
    CaptionBinding::Sync();
    auto* box = ModelAs<ui::CheckBox>();
    if (!box || shownChecked_ == box->Checked()) return;
    // setChecked raises toggled just as a user's click does; the guard marks this one as coming
    // from the model.
    Updating updating(*this);
    shownChecked_ = box->Checked();
    typed_->setChecked(box->Checked());
  }

 private:
  std::optional<bool> shownChecked_;
};

// Edit boxes remember the model text they show, so that the model's echo of a user edit finds
// nothing to do and the caret stays where the user left it.
class LineEditBinding : public ControlBinding {
 public:
  LineEditBinding(ui::EditBox& edit, QLineEdit* widget, Placer placer)
      : ControlBinding(edit, widget, std::move(placer)), widget_(widget) {
    if (edit.GetKind() == ui::EditBox::Kind::Password) {
      widget->setEchoMode(QLineEdit::Password);
      // 42 is the character code of the asterisk, which replaces the style's own password
      // character.
      widget->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    }
    connect(widget, &QLineEdit::textChanged, this, [this](const QString& text) {
      if (!Forwarding()) return;
      shown_ = ToGb(text);
      ModelAs<ui::EditBox>()->SetText(*shown_);
    });
    // A line edit has no partial update here, so text added at the end or dropped at the front
    // goes through the full comparison in Sync.
    Listen(edit.appended, [this](const std::string&) { Sync(); });
    Listen(edit.frontDropped, [this](std::size_t) { Sync(); });
  }

 protected:
  void Sync() override {
    ControlBinding::Sync();
    auto* edit = ModelAs<ui::EditBox>();
    if (!edit) return;
    Updating updating(*this);
    // The limit comes before the text: QLineEdit cuts a text to its maximum length, so a line
    // still capped at 4 characters would truncate a longer text set before the cap is lifted.
    if (shownDigits_ != edit->DigitsOnly()) ShowDigitsOnly(edit->DigitsOnly());
    if (shown_ == edit->Text()) return;
    shown_ = edit->Text();
    widget_->setText(FromGb(*shown_));
  }

 private:
  // A number box takes no other key: what the model would drop never reaches the line.
  void ShowDigitsOnly(std::size_t maxDigits) {
    shownDigits_ = maxDigits;
    // setValidator does not delete the previous validator, which would otherwise stay a child of
    // the widget until the widget goes.
    delete widget_->validator();
    if (maxDigits == 0) {
      widget_->setValidator(nullptr);
      // 32767 is QLineEdit's own default length, so the box is back to its unrestricted state.
      widget_->setMaxLength(32767);
      return;
    }
    // A limit of 5 gives [0-9]{0,5}. The lower bound 0 lets the user empty the box.
    const QString digits = QStringLiteral("[0-9]{0,%1}").arg(maxDigits);
    widget_->setValidator(new QRegularExpressionValidator(QRegularExpression(digits), widget_));
    widget_->setMaxLength(static_cast<int>(maxDigits));
  }

  QLineEdit* widget_;
  std::optional<std::string> shown_;
  // Zero means no digit limit, which is also how a new QLineEdit starts, so an ordinary edit box
  // never calls ShowDigitsOnly.
  std::size_t shownDigits_ = 0;
};

class TextEditBinding : public ControlBinding {
 public:
  TextEditBinding(ui::EditBox& edit, QPlainTextEdit* widget, Placer placer)
      : ControlBinding(edit, widget, std::move(placer)), widget_(widget) {
    widget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    widget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    widget->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(widget, &QPlainTextEdit::textChanged, this, [this] {
      if (!Forwarding()) return;
      shown_ = ToGbLines(widget_->toPlainText());
      ModelAs<ui::EditBox>()->SetText(shown_);
    });
    Listen(edit.appended, [this](const std::string& text) { Append(text); });
    Listen(edit.frontDropped, [this](std::size_t bytes) { DropFront(bytes); });
  }

 protected:
  void Sync() override {
    ControlBinding::Sync();
    auto* edit = ModelAs<ui::EditBox>();
    // shown_ is a plain string and starts empty, so synced_ is needed to tell "shows an empty
    // text" from "nothing shown yet".
    if (!edit || (synced_ && shown_ == edit->Text())) return;
    Updating updating(*this);
    synced_ = true;
    shown_ = edit->Text();
    // Replaces the whole document, losing the caret position and undo history; Append and
    // DropFront avoid this when they can.
    widget_->setPlainText(FromGbLines(shown_));
  }

 private:
  // The activity log grows by appends: only the new text goes into the document.
  void Append(const std::string& text) {
    auto* edit = ModelAs<ui::EditBox>();
    if (!edit) return;
    // The short path needs the model to be exactly shown_ plus text: with 100 bytes shown and 20
    // added, 120 bytes whose last 20 match. The size test comes first, as compare throws when its
    // start lies past the end. The earlier bytes are not compared, which keeps the cost tied to
    // the new text.
    if (edit->Text().size() != shown_.size() + text.size() || edit->Text().compare(shown_.size(), text.size(), text) != 0) {
      Sync();
    } else {
      Updating updating(*this);
      shown_.append(text);
      // A separate cursor edits the document, so the insertion always lands at the end, wherever
      // the user's caret is.
      QTextCursor end(widget_->document());
      end.movePosition(QTextCursor::End);
      end.insertText(FromGbLines(text));
    }
    // Runs after both branches, so the newest line comes into view even if the user had scrolled
    // up.
    QScrollBar* bar = widget_->verticalScrollBar();
    bar->setValue(bar->maximum());
  }

  // A log at its line limit lost its oldest lines: the same lines leave the document, so a long
  // run keeps the view as small as the model.
  void DropFront(std::size_t bytes) {
    auto* edit = ModelAs<ui::EditBox>();
    if (!edit) return;
    // The sizes must add up: 150 bytes shown with 30 dropped needs a model of 120. The first test
    // keeps the unsigned subtraction from wrapping around. On a mismatch Sync rebuilds the whole
    // text.
    if (bytes > shown_.size() || shown_.size() - bytes != edit->Text().size()) {
      Sync();
      return;
    }
    // Must be counted before the erase below. Each newline in the dropped bytes stands for one
    // block of the document: dropping "a\nb\n" gives 2. Lines ending in \r\n count the same.
    const auto lines =
        static_cast<int>(std::count(shown_.begin(), shown_.begin() + static_cast<std::ptrdiff_t>(bytes), '\n'));
    Updating updating(*this);
    shown_.erase(0, bytes);
    QTextCursor front(widget_->document());
    front.movePosition(QTextCursor::Start);
    // Moving by blocks ends at the start of the first line kept, so the selection includes the
    // line breaks of the removed lines.
    front.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, lines);
    front.removeSelectedText();
  }

  QPlainTextEdit* widget_;
  std::string shown_;
  bool synced_ = false;
};

class ComboBoxBinding : public ControlBinding {
 public:
  ComboBoxBinding(ui::ComboBox& combo, QComboBox* widget, Placer placer)
      : ControlBinding(combo, widget, std::move(placer)), widget_(widget) {
    // Comes first because it installs the line edit that makes the combo box editable, and the
    // text signals below depend on it.
    UseTypedTextAsIs();
    // Without this, Return would add the typed text to the list as a new item the model does not
    // know.
    widget->setInsertPolicy(QComboBox::NoInsert);
    connect(widget, &QComboBox::editTextChanged, this, [this](const QString& text) {
      if (!Forwarding()) return;
      shownText_ = ToGb(text);
      ModelAs<ui::ComboBox>()->SetText(*shownText_);
    });
    connect(widget, &QComboBox::activated, this, [this](int index) {
      // finishingEdit_ is true while the line edit reports that editing ended; an activation in
      // that span comes from typed text, not from a pick in the list.
      if (!Forwarding() || finishingEdit_) return;
      shownIndex_ = index;
      ModelAs<ui::ComboBox>()->ChooseItem(index);
    });
  }

 protected:
  void Sync() override {
    ControlBinding::Sync();
    auto* combo = ModelAs<ui::ComboBox>();
    if (!combo) return;
    Updating updating(*this);
    // Qt picks an index and an edit text of its own when items change: show the model's again.
    const bool itemsChanged = SyncItems(*combo);
    if (itemsChanged || shownIndex_ != combo->CurrentIndex()) {
      shownIndex_ = combo->CurrentIndex();
      widget_->setCurrentIndex(combo->CurrentIndex());
      // setCurrentIndex also rewrites the edit text. Forgetting the shown text makes the next step
      // write the model's text again, for example a typed number that belongs to no item.
      shownText_.reset();
    }
    if (shownText_ != combo->Text()) {
      shownText_ = combo->Text();
      widget_->setEditText(FromGb(combo->Text()));
    }
  }

 private:
  // The edit text is what the user typed, and only a pick from the list chooses an item. An
  // editable QComboBox completes typed text to a matching item, and when the edit is finished
  // (Return, or the focus leaves) it "activates" the item whose text was typed: a typed saved
  // number would then fill its password. The completer goes; the edit's own finish handlers are
  // connected around the one QComboBox connects in setLineEdit, so an activation raised while
  // the edit finishes is known and ignored.
  void UseTypedTextAsIs() {
    auto* edit = new QLineEdit(widget_);
    // Qt calls slots in the order they were connected, so this one runs before the combo box's
    // handler and the one below after it. Moving either connection across setLineEdit would break
    // the flag.
    connect(edit, &QLineEdit::editingFinished, this, [this] { finishingEdit_ = true; });
    widget_->setLineEdit(edit);
    connect(edit, &QLineEdit::editingFinished, this, [this] { finishingEdit_ = false; });
    // The completer sits on the line edit, and setLineEdit provides a default one, so it can be
    // removed only afterwards.
    widget_->setCompleter(nullptr);
  }

  // Lists are filled one item at a time: keep the shown items that are still the same.
  bool SyncItems(const ui::ComboBox& combo) {
    const auto& items = combo.Items();
    // Length of the common start of both lists. With a, b, c shown and a, b, d, e wanted it is 2:
    // c is removed, then d and e are added. Equal lists return false and leave the widget
    // untouched.
    std::size_t same = 0;
    while (same < shownItems_.size() && same < items.size() && shownItems_[same] == items[same].text) ++same;
    if (same == shownItems_.size() && same == items.size()) return false;
    while (static_cast<std::size_t>(widget_->count()) > same) widget_->removeItem(widget_->count() - 1);
    shownItems_.resize(same);
    for (std::size_t i = same; i < items.size(); ++i) {
      widget_->addItem(FromGb(items[i].text));
      shownItems_.push_back(items[i].text);
    }
    return true;
  }

  QComboBox* widget_;
  std::vector<std::string> shownItems_;
  std::optional<int> shownIndex_;
  std::optional<std::string> shownText_;
  bool finishingEdit_ = false;
};

class ListViewBinding : public ControlBinding {
 public:
  ListViewBinding(ui::ListView& list, ListViewWidget* widget, Placer placer)
      : ControlBinding(list, widget, std::move(placer)), widget_(widget), items_(new ListViewItemModel(list, widget)) {
    // Must precede the rest: setModel creates the selection model connected below, and the columns
    // exist in the view only once it has a model.
    widget->setModel(items_);
    ShowColumns(list);
    widget->onRightClick = [this](int row) {
      if (Forwarding()) ModelAs<ui::ListView>()->RightClick(row);
    };
    // The pick that starts an action is the double click: a single click only selects, so
    // looking at a row never trades it away.
    connect(widget, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
      if (Forwarding()) ModelAs<ui::ListView>()->Pick(index.row());
    });
    connect(widget->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
      if (!Forwarding()) return;
      auto* model = ModelAs<ui::ListView>();
      const int row = widget_->SelectedRow();
      // Selecting the row the model already has is skipped, so its listeners hear only of real
      // changes.
      if (row != model->SelectedRow()) model->Select(row);
    });
    Listen(list.contentChanged, [this](ui::ListView::Change change, int row, int column) {
      OnContent(change, row, column);
    });
    // There is no Sync override here, so the constructor itself brings over the selection that
    // existed before binding; the guard keeps it from being sent back.
    Updating updating(*this);
    widget->SelectRow(list.SelectedRow());
  }
  // Detach has to run while this class is still whole, or the OnDetach below would not be reached
  // and the item model would not be told to forget the list.
  ~ListViewBinding() override { Detach(); }

 protected:
  void OnDetach() override { items_->Forget(); }

 private:
  void OnContent(ui::ListView::Change change, int row, int column) {
    auto* list = ModelAs<ui::ListView>();
    Updating updating(*this);
    switch (change) {
      case ui::ListView::Change::Reset:
        // A model reset clears the view's selection, so the selected row is set again afterwards.
        // The columns are handled after the reset too, once the view knows the new ones.
        items_->Reset();
        ShowColumns(*list);
        widget_->SelectRow(list->SelectedRow());
        break;
      case ui::ListView::Change::RowAppended:
        items_->RowAppended(row);
        break;
      case ui::ListView::Change::CellChanged:
        items_->CellChanged(row, column);
        break;
      case ui::ListView::Change::SelectionChanged:
        widget_->SelectRow(row);
        break;
    }
  }

  // Widths are set only when the columns change, so the user's own column widths survive the
  // frequent refills of a list.
  void ShowColumns(const ui::ListView& list) {
    std::vector<std::pair<std::string, int>> columns;
    for (const auto& c : list.Columns()) columns.emplace_back(c.title, c.width);
    // Titles and widths are compared together, so renaming a column also puts all widths back to
    // those of the model.
    if (columns == shownColumns_) return;
    shownColumns_ = std::move(columns);
    for (int i = 0; i < list.ColumnCount(); ++i) {
      const int width = list.Columns()[static_cast<std::size_t>(i)].width;
      // Columns of width 0, such as the card and theme ids of the box lists, are hidden but keep
      // their index, so the column numbers of the page tables still apply.
      widget_->setColumnHidden(i, width <= 0);
      if (width > 0) widget_->setColumnWidth(i, width);
    }
  }

  ListViewWidget* widget_;
  ListViewItemModel* items_;
  std::vector<std::pair<std::string, int>> shownColumns_;
};

class PictureBinding : public ControlBinding {
 public:
  PictureBinding(ui::PictureBox& picture, PictureWidget* widget, Placer placer)
      : ControlBinding(picture, widget, std::move(placer)), widget_(widget) {
    widget->onLeftButtonPressed = [this] {
      auto* model = ModelAs<ui::PictureBox>();
      // A picture box passes presses on only if it is a canvas; on other pictures a click does
      // nothing.
      if (Forwarding() && model->IsCanvas()) model->PressLeftButton();
    };
  }

 protected:
  void Sync() override {
    ControlBinding::Sync();
    auto* picture = ModelAs<ui::PictureBox>();
    // Compares the whole picture data, so an unchanged picture is not handed to the widget again
    // when the control merely moves or hides.
    if (!picture || shown_ == picture->Picture()) return;
    shown_ = picture->Picture();
    widget_->ShowImage(*shown_);
  }

 private:
  PictureWidget* widget_;
  std::optional<std::string> shown_;
};

class BarChartBinding : public ControlBinding {
 public:
  BarChartBinding(ui::BarChart& chart, BarChartWidget* widget, Placer placer)
      : ControlBinding(chart, widget, std::move(placer)), widget_(widget) {
    // A click only informs the model; the widget moves its highlight when Sync finds that the
    // model's selection has changed.
    widget->onPicked = [this](int index) {
      if (Forwarding()) ModelAs<ui::BarChart>()->Pick(index);
    };
  }

 protected:
  void Sync() override {
    ControlBinding::Sync();
    auto* chart = ModelAs<ui::BarChart>();
    if (!chart) return;
    if (shownBars_ != chart->Bars()) {
      shownBars_ = chart->Bars();
      std::vector<BarChartWidget::Bar> bars;
      for (const ui::BarChart::Bar& bar : chart->Bars()) bars.push_back({FromGb(bar.label), bar.value, bar.total});
      widget_->SetBars(std::move(bars));
    }
    // Must follow SetBars, which resets the widget's selection to -1. Asking the widget rather
    // than a cached copy notices that reset and restores the highlight.
    if (widget_->Selected() != chart->Selected()) widget_->SetSelected(chart->Selected());
  }

 private:
  BarChartWidget* widget_;
  std::vector<ui::BarChart::Bar> shownBars_;
};

class TimeChartBinding : public ControlBinding {
 public:
  TimeChartBinding(ui::TimeChart& chart, TimeChartWidget* widget, Placer placer)
      : ControlBinding(chart, widget, std::move(placer)), widget_(widget) {}

 protected:
  void Sync() override {
    ControlBinding::Sync();
    auto* chart = ModelAs<ui::TimeChart>();
    if (!chart) return;
    // The chart is rebuilt in full on each Sync, without comparing it to the last one, so even a
    // move of the control copies all points again.
    TimeChartWidget::Chart shown;
    shown.title = FromGb(chart->Title());
    switch (chart->GetStyle()) {
      case ui::TimeChart::Style::kLines:
        shown.style = TimeChartWidget::Style::kLines;
        break;
      case ui::TimeChart::Style::kSteps:
        shown.style = TimeChartWidget::Style::kSteps;
        break;
      case ui::TimeChart::Style::kStackedBars:
        shown.style = TimeChartWidget::Style::kStackedBars;
        break;
    }
    shown.percent = chart->GetValues() == ui::TimeChart::Values::kPercent;
    shown.from = chart->From();
    shown.to = chart->To();
    for (const ui::TimeChart::Series& series : chart->AllSeries()) {
      TimeChartWidget::Series s{FromGb(series.name), {}, series.rightAxis};
      s.points.reserve(series.points.size());
      for (const ui::TimeChart::Point& p : series.points) s.points.push_back({p.time, p.value});
      shown.series.push_back(std::move(s));
    }
    widget_->SetChart(std::move(shown));
  }

 private:
  TimeChartWidget* widget_;
};

class ProgressBinding : public ControlBinding {
 public:
  ProgressBinding(ui::ProgressBar& bar, QProgressBar* widget, Placer placer)
      : ControlBinding(bar, widget, std::move(placer)), widget_(widget) {
    // QProgressBar ignores a value outside its range, so a position beyond 0 to 100 would leave
    // the bar as it was.
    widget->setRange(0, 100);
    widget->setTextVisible(false);
  }

 protected:
  void Sync() override {
    ControlBinding::Sync();
    if (auto* bar = ModelAs<ui::ProgressBar>()) widget_->setValue(bar->Position());
  }

 private:
  QProgressBar* widget_;
};

class TabBinding : public ControlBinding {
 public:
  TabBinding(ui::TabControl& tabs, TabControlWidget* widget, Placer placer)
      : ControlBinding(tabs, widget, std::move(placer)), widget_(widget) {
    connect(widget, &QTabWidget::currentChanged, this, [this](int page) {
      // QTabWidget reports page -1 when it has no current page; that is no page the model could
      // select.
      if (!Forwarding() || page < 0) return;
      shownPage_ = page;
      ModelAs<ui::TabControl>()->SelectPage(page);
    });
  }

 protected:
  void Sync() override {
    ControlBinding::Sync();
    auto* tabs = ModelAs<ui::TabControl>();
    if (!tabs) return;
    // The first addTab makes that page current and raises currentChanged; the guard keeps this
    // from overwriting the page chosen in the model.
    Updating updating(*this);
    for (int i = 0; i < tabs->PageCount(); ++i) {
      const QString title = MnemonicSafe(FromGb(tabs->Pages()[static_cast<std::size_t>(i)]));
      // Existing pages are only renamed, because their widgets hold the controls placed on them;
      // replacing a page would destroy those as well.
      if (i < widget_->count()) {
        widget_->setTabText(i, title);
      } else {
        widget_->addTab(new QWidget(), title);
      }
    }
    if (shownPage_ != tabs->CurrentPage()) {
      shownPage_ = tabs->CurrentPage();
      widget_->setCurrentIndex(tabs->CurrentPage());
    }
  }

 private:
  TabControlWidget* widget_;
  std::optional<int> shownPage_;
};

class TimerBinding : public ControlBinding {
 public:
  // The base gets neither widget nor placer, so a timer has nothing to place or show and Sync
  // below does not call the base version.
  TimerBinding(ui::Timer& timer, QObject* owner) : ControlBinding(timer, nullptr, {}), timer_(new QTimer(owner)) {
    timer_->setObjectName(QString::fromStdString(timer.Name()));
    // The stove and market timers count seconds down: keep their ticks a second apart.
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] {
      if (Forwarding()) ModelAs<ui::Timer>()->Tick();
    });
  }
  ~TimerBinding() override {
    Detach();
    // The owner may have deleted the QTimer first; the QPointer is null then, and deleting null
    // does nothing.
    delete timer_.data();
  }

  QTimer* Timer() const { return timer_; }

 protected:
  void Sync() override {
    auto* timer = ModelAs<ui::Timer>();
    // Starting a running QTimer begins its interval anew, so an unchanged interval must be skipped
    // or unrelated changes would put off the next tick.
    if (!timer || !timer_ || shownInterval_ == timer->Interval()) return;
    shownInterval_ = timer->Interval();
    // An interval of 0 means off here, whereas QTimer itself would take 0 as firing whenever the
    // event loop is idle.
    if (timer->Interval() > 0) {
      timer_->start(timer->Interval());
    } else {
      timer_->stop();
    }
  }
  void OnDetach() override {
    if (timer_) timer_->stop();
  }

 private:
  QPointer<QTimer> timer_;
  std::optional<int> shownInterval_;
};

// Any other control: placed and shown, nothing more (custom widgets follow their model themselves).
class PlainBinding : public ControlBinding {
 public:
  PlainBinding(ui::Control& control, QWidget* widget, Placer placer)
      : ControlBinding(control, widget, std::move(placer)) {}
};

void ShowLabelText(QLabel* label, const QString& caption) { label->setText(caption); }

QLabel* NewLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  // By default QLabel detects rich text, so a caption that looks like markup would be rendered
  // instead of shown as written.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The kinds tested here all derive from ui::Label, so the special ones are tried first and a plain
// QLabel is what remains. A new captioned kind needs its test above that fallback.
std::unique_ptr<ControlBinding> BindCaptioned(ui::Label& label, QWidget* parent, Placer placer) {
  if (auto* button = dynamic_cast<ui::Button*>(&label)) {
    return std::make_unique<ButtonBinding>(*button, new QPushButton(parent), std::move(placer));
  }
  if (auto* box = dynamic_cast<ui::CheckBox*>(&label)) {
    return std::make_unique<CheckBoxBinding>(*box, new QCheckBox(parent), std::move(placer));
  }
  if (dynamic_cast<ui::GroupBox*>(&label)) {
    return std::make_unique<CaptionBinding<QGroupBox>>(
        label, new QGroupBox(parent), std::move(placer),
        [](QGroupBox* w, const QString& caption) { w->setTitle(MnemonicSafe(caption)); });
  }
  QLabel* widget = NewLabel(parent);
  if (dynamic_cast<ui::StatusBar*>(&label)) widget->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return std::make_unique<CaptionBinding<QLabel>>(label, widget, std::move(placer), ShowLabelText);
}

std::unique_ptr<ControlBinding> BindEdit(ui::EditBox& edit, QWidget* parent, Placer placer) {
  if (edit.GetKind() == ui::EditBox::Kind::MultiLine) {
    return std::make_unique<TextEditBinding>(edit, new QPlainTextEdit(parent), std::move(placer));
  }
  return std::make_unique<LineEditBinding>(edit, new QLineEdit(parent), std::move(placer));
}

// The placer comes by reference and is moved from only when a kind matches. After a null result
// the caller still has it intact for the plain binding.
std::unique_ptr<ControlBinding> BindKnown(ui::Control& control, QWidget* parent, Placer& placer, QObject* timerOwner) {
  if (auto* label = dynamic_cast<ui::Label*>(&control)) return BindCaptioned(*label, parent, std::move(placer));
  if (auto* edit = dynamic_cast<ui::EditBox*>(&control)) return BindEdit(*edit, parent, std::move(placer));
  if (auto* combo = dynamic_cast<ui::ComboBox*>(&control)) {
    return std::make_unique<ComboBoxBinding>(*combo, new QComboBox(parent), std::move(placer));
  }
  if (auto* list = dynamic_cast<ui::ListView*>(&control)) {
    return std::make_unique<ListViewBinding>(*list, new ListViewWidget(parent), std::move(placer));
  }
  if (auto* picture = dynamic_cast<ui::PictureBox*>(&control)) {
    return std::make_unique<PictureBinding>(*picture, new PictureWidget(parent), std::move(placer));
  }
  if (auto* chart = dynamic_cast<ui::BarChart*>(&control)) {
    return std::make_unique<BarChartBinding>(*chart, new BarChartWidget(parent), std::move(placer));
  }
  if (auto* chart = dynamic_cast<ui::TimeChart*>(&control)) {
    return std::make_unique<TimeChartBinding>(*chart, new TimeChartWidget(parent), std::move(placer));
  }
  if (auto* bar = dynamic_cast<ui::ProgressBar*>(&control)) {
    return std::make_unique<ProgressBinding>(*bar, new QProgressBar(parent), std::move(placer));
  }
  if (auto* tabs = dynamic_cast<ui::TabControl*>(&control)) {
    return std::make_unique<TabBinding>(*tabs, new TabControlWidget(parent), std::move(placer));
  }
  if (auto* timer = dynamic_cast<ui::Timer*>(&control)) return std::make_unique<TimerBinding>(*timer, timerOwner);
  return nullptr;
}

}  // namespace

std::unique_ptr<ControlBinding> BindControl(ui::Control& control, QWidget* parent, Placer placer, QObject* timerOwner) {
  std::unique_ptr<ControlBinding> binding;
  for (const WidgetFactory& factory : Factories()) {
    // A factory declines a control by returning null; the first widget returned wins and ends the
    // search.
    if (QWidget* widget = factory(control, parent)) {
      binding = std::make_unique<PlainBinding>(control, widget, std::move(placer));
      break;
    }
  }
  if (!binding) binding = BindKnown(control, parent, placer, timerOwner);
  // An unknown kind still gets an empty widget, so it takes its place and follows its visibility.
  if (!binding) binding = std::make_unique<PlainBinding>(control, new QWidget(parent), std::move(placer));
  // Done here and not in the base constructor, where the virtual Sync would not yet reach the
  // derived class.
  binding->Refresh();
  return binding;
}

// Returns null for a binding that is not a timer's, and also once the owner has deleted the
// QTimer. The binding deletes the timer, so the caller must not.
QTimer* TimerOf(const ControlBinding& binding) {
  const auto* timer = dynamic_cast<const TimerBinding*>(&binding);
  return timer ? timer->Timer() : nullptr;
}

}  // namespace tallowby::ui::qt
