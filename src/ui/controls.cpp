// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "text/encoding.h"

namespace tallowby::ui {

// Holds the state changes of the control models and decides which signals follow each one. A
// setter stores its new value before it emits, so a handler that reads the model, or calls back
// into it, meets the new state. Many setters return early on an equal value, which keeps a view
// and a model that set each other from looping. Lists, edit boxes and windows add finer signals
// whose order matters to listeners. Indexes are checked on each call, and a removed or replaced
// row, item or bar set resets the selection to -1.
void Control::SetGeometry(Rect geometry) {
  if (geometry == geometry_) return;
  geometry_ = geometry;
  changed.Emit();
}

void Control::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  changed.Emit();
}

void Label::SetCaption(std::string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  changed.Emit();
}

void CheckBox::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  changed.Emit();
  toggled.Emit();
}

// The filter runs before the comparison, so in a number box a text that differs only in dropped
// characters raises nothing. The break count must be fresh before DropOldLines, which relies on
// it.
void EditBox::SetText(std::string text) {
  if (maxDigits_ > 0) text = Digits(text);
  if (text == text_) return;
  text_ = std::move(text);
  lineBreaks_ = static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n'));
  DropOldLines();
  changed.Emit();
  textChanged.Emit();
}

// A number box goes through SetText, because the digit limit applies to old and new text together.
// Otherwise changed is not raised: views follow appended and frontDropped instead, so a long log
// need not be redrawn.
void EditBox::Append(std::string_view text) {
  if (text.empty()) return;
  if (maxDigits_ > 0) {
    SetText(text_ + std::string(text));
    return;
  }
  text_.append(text);
  lineBreaks_ += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  // Sent before the trim, so a view adds the text first and then removes the dropped bytes, which
  // may reach into the text just added.
  appended.Emit(std::string(text));
  if (const std::size_t dropped = DropOldLines()) frontDropped.Emit(dropped);
  textChanged.Emit();
}

void EditBox::SetDigitsOnly(std::size_t maxDigits) {
  if (maxDigits == maxDigits_) return;
  maxDigits_ = maxDigits;
  // SetText raises the signals if filtering alters the text; otherwise changed alone tells views
  // about the new typing rule. With a limit of 3, "12a34" becomes "123".
  if (maxDigits_ > 0 && Digits(text_) != text_) {
    SetText(text_);
  } else {
    changed.Emit();
  }
}

std::string EditBox::Digits(std::string_view text) const {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9' && digits.size() < maxDigits_) digits += c;
  }
  return digits;
}

void EditBox::SetMaxLines(std::size_t lines) {
  maxLines_ = lines;
  if (DropOldLines() > 0) {
    changed.Emit();
    textChanged.Emit();
  }
}

// Relies on lineBreaks_ matching text_ and keeps it so while cutting. Example: "a\nb\nc" has 2
// breaks and an unfinished line, so 3 lines; with a limit of 2 the cut falls after the first
// break, 2 bytes go and "b\nc" stays.
std::size_t EditBox::DropOldLines() {
  if (maxLines_ == 0) return 0;
  const bool unfinished = !text_.empty() && text_.back() != '\n';
  const std::size_t lines = lineBreaks_ + (unfinished ? 1 : 0);
  if (lines <= maxLines_) return 0;
  std::size_t excess = lines - maxLines_;
  std::size_t cut = 0;
  while (excess > 0) {
    const std::size_t brk = text_.find('\n', cut);
    if (brk == std::string::npos) {
      cut = text_.size();  // only with a limit of less than one line
      break;
    }
    cut = brk + 1;
    --lineBreaks_;
    --excess;
  }
  text_.erase(0, cut);
  return cut;
}

// The edit text stays as it was; selectionChanged is raised only if an item was selected.
void ComboBox::Clear() {
  items_.clear();
  const bool hadSelection = current_ != -1;
  current_ = -1;
  changed.Emit();
  if (hadSelection) selectionChanged.Emit();
}

void ComboBox::AddItem(std::string text, std::int64_t data) {
  items_.push_back({std::move(text), data});
  changed.Emit();
}

std::string ComboBox::ItemText(int index) const {
  if (index < 0 || index >= Count()) return {};
  return items_[static_cast<std::size_t>(index)].text;
}

std::int64_t ComboBox::ItemData(int index) const {
  if (index < 0 || index >= Count()) return 0;
  return items_[static_cast<std::size_t>(index)].data;
}

void ComboBox::SetCurrentIndex(int index) {
  if (index < -1 || index >= Count()) index = -1;
  if (index == current_) return;
  current_ = index;
  // Clearing the selection leaves the edit text alone.
  if (index >= 0) text_ = items_[static_cast<std::size_t>(index)].text;
  changed.Emit();
  selectionChanged.Emit();
}

// itemChosen is raised even when the item was already selected, where SetCurrentIndex stays
// silent.
void ComboBox::ChooseItem(int index) {
  if (index < 0 || index >= Count()) return;
  SetCurrentIndex(index);
  itemChosen.Emit();
}

void ComboBox::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  changed.Emit();
}

void ListView::AddColumn(std::string title, int width) {
  columns_.push_back({std::move(title), width});
  // Gives existing rows an empty cell for the new column, so row widths keep up with the columns.
  for (auto& row : rows_) row.cells.resize(columns_.size());
  contentChanged.Emit(Change::Reset, -1, -1);
}

void ListView::AddColumns(std::span<const ColumnSpec> columns) {
  for (const ColumnSpec& column : columns) AddColumn(text::Gb(column.title), column.width);
}

void ListView::DeleteAllRows() {
  rows_.clear();
  selected_ = -1;
  contentChanged.Emit(Change::Reset, -1, -1);
}

int ListView::AppendRow(std::string text0) {
  Row row;
  // At least one cell, so that column 0 can be stored even before any column is added.
  row.cells.resize(std::max<std::size_t>(columns_.size(), 1));
  row.cells[0] = std::move(text0);
  rows_.push_back(std::move(row));
  const int index = RowCount() - 1;
  contentChanged.Emit(Change::RowAppended, index, -1);
  return index;
}

std::string ListView::Cell(int row, int column) const {
  if (!ValidRow(row) || column < 0) return {};
  const auto& cells = rows_[static_cast<std::size_t>(row)].cells;
  if (static_cast<std::size_t>(column) >= cells.size()) return {};
  return cells[static_cast<std::size_t>(column)];
}

void ListView::SetCell(int row, int column, std::string text) {
  if (!ValidRow(row) || column < 0) return;
  auto& cells = rows_[static_cast<std::size_t>(row)].cells;
  if (static_cast<std::size_t>(column) >= cells.size()) return;
  cells[static_cast<std::size_t>(column)] = std::move(text);
  contentChanged.Emit(Change::CellChanged, row, column);
}

std::int64_t ListView::ItemData(int row) const {
  return ValidRow(row) ? rows_[static_cast<std::size_t>(row)].data : 0;
}

void ListView::SetItemData(int row, std::int64_t data) {
  if (ValidRow(row)) rows_[static_cast<std::size_t>(row)].data = data;
}

void ListView::ReplaceRows(std::vector<Row> rows) {
  const std::size_t width = std::max<std::size_t>(columns_.size(), 1);
  // Short rows are padded with empty cells and long ones are cut to the column count.
  for (auto& row : rows) row.cells.resize(width);
  rows_ = std::move(rows);
  selected_ = -1;
  contentChanged.Emit(Change::Reset, -1, -1);
}

// The whole order is checked before any row moves, so a bad one leaves the list intact. Equal
// size, valid range and no repeats together prove that each row is named once. Example: rows A, B,
// C with order 2, 0, 1 become C, A, B.
void ListView::ReorderRows(std::span<const int> order) {
  if (order.size() != rows_.size()) return;
  std::vector<bool> named(rows_.size(), false);
  for (const int from : order) {
    if (from < 0 || static_cast<std::size_t>(from) >= rows_.size() || named[static_cast<std::size_t>(from)]) return;
    named[static_cast<std::size_t>(from)] = true;
  }
  std::vector<Row> reordered;
  reordered.reserve(rows_.size());
  for (const int from : order) reordered.push_back(std::move(rows_[static_cast<std::size_t>(from)]));
  rows_ = std::move(reordered);
  selected_ = -1;
  contentChanged.Emit(Change::Reset, -1, -1);
}

void ListView::Select(int row) {
  const int next = ValidRow(row) ? row : -1;
  selected_ = next;
  // Emitted even for the row already selected, so views scroll to it again.
  contentChanged.Emit(Change::SelectionChanged, next, -1);
}

// A click off the rows keeps the selection, but the signal still goes out with the row as given.
void ListView::RightClick(int row) {
  if (ValidRow(row)) Select(row);
  rightClicked.Emit(row);
}

void ListView::Pick(int row) {
  if (ValidRow(row)) Select(row);
  picked.Emit(row);
}

void PictureBox::SetPicture(std::string imageBytes) {
  picture_ = std::move(imageBytes);
  changed.Emit();
}

void ProgressBar::SetPosition(int position) {
  // Clamped before the comparison, so 150 on a full bar changes nothing.
  position = std::clamp(position, 0, 100);
  if (position == position_) return;
  position_ = position;
  changed.Emit();
}

void BarChart::SetBars(std::vector<Bar> bars) {
  bars_ = std::move(bars);
  selected_ = -1;
  changed.Emit();
}

void BarChart::Select(int index) {
  const int next = index >= 0 && index < static_cast<int>(bars_.size()) ? index : -1;
  if (next == selected_) return;
  selected_ = next;
  changed.Emit();
}

void BarChart::Pick(int index) {
  if (index < 0 || index >= static_cast<int>(bars_.size())) return;
  Select(index);
  picked.Emit(index);
}

void TimeChart::SetTitle(std::string title) {
  if (title == title_) return;
  title_ = std::move(title);
  changed.Emit();
}

void TimeChart::SetStyle(Style style) {
  if (style == style_) return;
  style_ = style;
  changed.Emit();
}

void TimeChart::SetValues(Values values) {
  if (values == values_) return;
  values_ = values;
  changed.Emit();
}

void TimeChart::SetSeries(std::int64_t from, std::int64_t to, std::vector<Series> series) {
  if (from == from_ && to == to_ && series == series_) return;
  from_ = from;
  to_ = to;
  series_ = std::move(series);
  changed.Emit();
}

// Also true when there are no series at all.
bool TimeChart::Empty() const {
  return std::none_of(series_.begin(), series_.end(), [](const Series& s) { return !s.points.empty(); });
}

void Timer::SetInterval(int milliseconds) {
  milliseconds = std::max(milliseconds, 0);
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  changed.Emit();
}

// A tick that arrives after the timer was stopped is ignored.
void Timer::Tick() {
  if (Running()) tick.Emit();
}

void TabControl::AddPage(std::string title) {
  pages_.push_back(std::move(title));
  changed.Emit();
}

// Page 0 counts as current from the start, so selecting it first raises nothing.
void TabControl::SelectPage(int page) {
  if (page < 0 || page >= PageCount() || page == current_) return;
  current_ = page;
  changed.Emit();
  pageChanged.Emit(page);
}

void Menu::AddItem(std::string itemName) { items_.push_back({std::move(itemName), false, nullptr}); }

void Menu::AddSeparator() { items_.push_back({{}, true, nullptr}); }

// Stores a pointer and takes no ownership, so the submenu must outlive its use here; its name is
// copied.
void Menu::AddSubmenu(Menu& submenu) { items_.push_back({submenu.Name(), false, &submenu}); }

void Menu::AddItems(std::initializer_list<std::string_view> items) {
  for (const std::string_view item : items) {
    if (item == kMenuSeparator) {
      AddSeparator();
    } else {
      AddItem(std::string(item));
    }
  }
}

// Items must be added before they are bound, since the check looks at the menu as it is now.
runtime::Connection Menu::OnItem(std::string_view itemName, std::function<void()> handler) {
  const bool ownItem = std::any_of(items_.begin(), items_.end(), [&](const Item& i) {
    return !i.separator && !i.submenu && i.name == itemName;
  });
  if (!ownItem) {
    std::fprintf(stderr, "tallowby: menu \"%s\" has no item \"%.*s\" to bind\n", name_.c_str(),
                 static_cast<int>(itemName.size()), itemName.data());
    std::abort();
  }
  // The handler keeps its own copy of the name because the view passed in may not live as long as
  // the connection. Each binding hears every choice and filters by name.
  return chosen.Connect([item = std::string(itemName), handler = std::move(handler)](const std::string& chosenItem) {
    if (chosenItem == item) handler();
  });
}

// Unlike the check in OnItem, this also finds submenus.
bool Menu::HasItem(std::string_view itemName) const {
  return std::any_of(items_.begin(), items_.end(), [&](const Item& i) { return !i.separator && i.name == itemName; });
}

void Window::SetCaption(std::string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  changed.Emit();
}

// Changes a copy and hands it to SetGeometry, so both sizes arrive in one signal, or none if
// nothing differs.
void Window::Resize(int width, int height) {
  Rect g = Geometry();
  g.width = width;
  g.height = height;
  SetGeometry(g);
}

void Window::Move(int x, int y) {
  Rect g = Geometry();
  g.x = x;
  g.y = y;
  SetGeometry(g);
}

void Window::Maximize() {
  maximized_ = true;
  SetVisible(true);
  // Needed because SetVisible emits nothing when the window is already visible.
  changed.Emit();
}

// Handlers share one flag by reference, so its value after the last handler decides.
bool Window::RequestClose() {
  bool refuse = false;
  closeRequested.Emit(refuse);
  if (!refuse) Close();
  return !refuse;
}

void Window::Close() {
  if (closed_) return;
  // Set before the signals, so a handler that calls Close again returns at once. Listeners get
  // aboutToBeDestroyed before the window is hidden, and closed last.
  closed_ = true;
  aboutToBeDestroyed.Emit();
  SetVisible(false);
  closed.Emit();
}

void Placement::Add(Control& control, Control* parent, int page) { window_.Register(control, parent, page); }

void Window::Register(Control& control, Control* parent, int page) {
  control.SetParent(parent, page);
  // Only the address is kept, so the control must live as long as the list is used.
  controls_.push_back(&control);
}

}  // namespace tallowby::ui
