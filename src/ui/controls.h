// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Control models: the state of every control the game operations read and write, without any
// widget toolkit. A view (the Qt layer, or nothing in tests) shows a model and forwards the user's
// events to it; operations act on the model whether or not it is shown.
//
// Texts are GB18030 byte strings. A control's name is the program's own name for it (UTF-8 in the
// source), which the Qt view uses as the widget's objectName.
//
// Reads and writes by index are bounds-checked everywhere: nested handlers can change a list while
// an operation is walking it, so an out-of-range read gives empty text (or 0) and an out-of-range
// write does nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/signal.h"

namespace tallowby::ui {

using runtime::Signal;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

class Control {
 public:
  explicit Control(std::string name, Rect geometry = {}) : name_(std::move(name)), geometry_(geometry) {}
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control() = default;

  const std::string& Name() const { return name_; }
  // Where the control sits: its parent control (null = the window itself) and, when the parent is
  // a tab control, the page it is on. Positions are relative to that parent or page.
  Control* Parent() const { return parent_; }
  int Page() const { return page_; }
  void SetParent(Control* parent, int page = -1) {
    parent_ = parent;
    page_ = page;
  }
  const Rect& Geometry() const { return geometry_; }
  void SetGeometry(Rect geometry);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

  // Any change of what a view shows: geometry, visibility, caption, contents.
  Signal<> changed;

 private:
  std::string name_;
  Control* parent_ = nullptr;
  int page_ = -1;
  Rect geometry_;
  bool visible_ = true;
};

// Label, group box, or anything else that only shows a caption.
class Label : public Control {
 public:
  using Control::Control;
  Label(std::string name, Rect geometry, std::string caption) : Control(std::move(name), geometry), caption_(std::move(caption)) {}
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);

 private:
  std::string caption_;
};

// A frame with a caption around other controls.
class GroupBox : public Label {
 public:
  using Label::Label;
};

class Button : public Label {
 public:
  using Label::Label;
  // The user (or a test) clicked the button.
  void Click() { clicked.Emit(); }
  Signal<> clicked;
};

// A line of text across the bottom of a window.
class StatusBar : public Label {
 public:
  using Label::Label;
};

class CheckBox : public Label {
 public:
  using Label::Label;
  bool Checked() const { return checked_; }
  // Raises toggled when the state differs from before.
  void SetChecked(bool checked);

  Signal<> toggled;

 private:
  bool checked_ = false;
};

class EditBox : public Control {
 public:
  enum class Kind { SingleLine, MultiLine, Password };
  EditBox(std::string name, Rect geometry = {}, Kind kind = Kind::SingleLine)
      : Control(std::move(name), geometry), kind_(kind) {}

  Kind GetKind() const { return kind_; }
  const std::string& Text() const { return text_; }
  // Both raise textChanged when the text differs from before.
  void SetText(std::string text);
  void Append(std::string_view text);

  // Keeps at most `lines` lines (a line ends in "\n"; an unfinished last line counts as one):
  // text beyond that is dropped from the front, oldest lines first. 0 = no limit (the default).
  void SetMaxLines(std::size_t lines);
  std::size_t MaxLines() const { return maxLines_; }

  // A number box: from now on the text keeps only ASCII digits, at most `maxDigits` of them (what
  // is set is filtered, the rest cut off), and a view lets nothing else be typed. 0 = any text.
  void SetDigitsOnly(std::size_t maxDigits);
  std::size_t DigitsOnly() const { return maxDigits_; }

  Signal<> textChanged;
  // Fine-grained notices for views of long logs: only `appended` was added at the end; then, when
  // the limit was passed, the first `droppedBytes` of the text (whole lines) went away.
  Signal<const std::string&> appended;
  Signal<std::size_t> frontDropped;

 private:
  // Drops the oldest lines beyond the limit; the number of bytes dropped.
  std::size_t DropOldLines();
  // `text` as a number box keeps it.
  std::string Digits(std::string_view text) const;

  Kind kind_;
  std::string text_;
  std::size_t maxLines_ = 0;
  std::size_t maxDigits_ = 0;
  // Line breaks in text_, counted as the text changes so a limit costs no scan per append.
  std::size_t lineBreaks_ = 0;
};

class ComboBox : public Control {
 public:
  struct Item {
    std::string text;
    std::int64_t data = 0;
  };
  using Control::Control;

  void Clear();
  void AddItem(std::string text, std::int64_t data = 0);
  int Count() const { return static_cast<int>(items_.size()); }
  const std::vector<Item>& Items() const { return items_; }
  std::string ItemText(int index) const;
  std::int64_t ItemData(int index) const;

  // The chosen item (-1 = none). Choosing an item also sets the edit text to its text.
  int CurrentIndex() const { return current_; }
  std::int64_t CurrentData() const { return ItemData(current_); }
  // Programmatic or user selection; raises selectionChanged when the index changes.
  void SetCurrentIndex(int index);
  // The user picked an item from the drop-down list: selects it, then raises itemChosen.
  void ChooseItem(int index);

  // Text of the edit part (an editable combo box).
  const std::string& Text() const { return text_; }
  void SetText(std::string text);

  Signal<> selectionChanged;
  Signal<> itemChosen;

 private:
  std::vector<Item> items_;
  int current_ = -1;
  std::string text_;
};

// One column of a list as its page declares it: the column's index (from the list's column enum),
// its title (UTF-8 in the source) and its width (0 = hidden).
struct ColumnSpec {
  int column;
  const char* title;
  int width;
};

// True when every spec names the column at its own position, so that a list's enum and its titles
// cannot drift apart; pages check their tables with static_assert.
template <std::size_t N>
constexpr bool ColumnsInOrder(const ColumnSpec (&columns)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (columns[i].column != static_cast<int>(i)) return false;
  }
  return true;
}

class ListView : public Control {
 public:
  struct Column {
    std::string title;
    int width = 0;  // 0 = hidden; its cells still hold values
  };
  struct Row {
    std::vector<std::string> cells;
    std::int64_t data = 0;
  };
  // What changed, so views can update one cell instead of rebuilding the whole list.
  enum class Change { Reset, RowAppended, CellChanged, SelectionChanged };

  using Control::Control;

  void AddColumn(std::string title, int width);
  // Adds the columns of a page's table in order, titles converted to GB18030.
  void AddColumns(std::span<const ColumnSpec> columns);
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  const std::vector<Column>& Columns() const { return columns_; }

  void DeleteAllRows();
  // Appends a row whose column 0 holds `text0`; returns the new row's 0-based index.
  int AppendRow(std::string text0 = {});
  int RowCount() const { return static_cast<int>(rows_.size()); }
  std::string Cell(int row, int column) const;
  void SetCell(int row, int column, std::string text);
  std::int64_t ItemData(int row) const;
  void SetItemData(int row, std::int64_t data);
  const std::vector<Row>& Rows() const { return rows_; }
  // Replaces every row at once (sorting); the selection is cleared.
  void ReplaceRows(std::vector<Row> rows);
  // Puts the rows in a new order at once (sorting): row i becomes the row that stood at order[i].
  // The rows are moved, not copied, so a list of ten thousand rows is reordered in well under a
  // millisecond. An order that does not name every row exactly once changes nothing. The selection
  // is cleared.
  void ReorderRows(std::span<const int> order);

  int SelectedRow() const { return selected_; }
  // Selects a row (-1 or out of range clears the selection) and asks views to scroll it into view.
  void Select(int row);

  // User gestures forwarded by a view; each selects the row first.
  void RightClick(int row);
  void Pick(int row);

  Signal<Change, int, int> contentChanged;  // change, row, column
  Signal<int> rightClicked;                 // row (-1 when clicked off the items)
  Signal<int> picked;

 private:
  bool ValidRow(int row) const { return row >= 0 && row < RowCount(); }
  std::vector<Column> columns_;
  std::vector<Row> rows_;
  int selected_ = -1;
};

// Picture box and canvas: shows a picture given as image file bytes (GIF, PNG, JPEG...).
class PictureBox : public Control {
 public:
  using Control::Control;
  // A canvas answers mouse presses (the captcha); a picture box only shows.
  bool IsCanvas() const { return canvas_; }
  void SetCanvas(bool canvas) { canvas_ = canvas; }
  const std::string& Picture() const { return picture_; }
  void SetPicture(std::string imageBytes);
  void PressLeftButton() { leftButtonPressed.Emit(); }
  Signal<> leftButtonPressed;

 private:
  std::string picture_;
  bool canvas_ = false;
};

class ProgressBar : public Control {
 public:
  using Control::Control;
  int Position() const { return position_; }
  // Clamped to 0..100.
  void SetPosition(int position);

 private:
  int position_ = 0;
};

// A horizontal bar chart: one bar per item, each the part `value` of a whole `total`, with its label
// (GB18030). A view draws the bars and forwards a click on one as Pick.
class BarChart : public Control {
 public:
  struct Bar {
    std::string label;
    int value = 0;
    int total = 0;
    // What the bar stands for (a theme's id), as a list row's item data: the bars' order is the
    // filler's, so a pick is told by this, not by its place.
    std::int64_t data = 0;
    bool operator==(const Bar&) const = default;
  };
  using Control::Control;

  const std::vector<Bar>& Bars() const { return bars_; }
  // Replaces the bars; the selection is cleared.
  void SetBars(std::vector<Bar> bars);
  // The chosen bar (-1 = none).
  int Selected() const { return selected_; }
  // Out of range clears the selection.
  void Select(int index);
  // The user clicked a bar: selects it, then raises picked. A click off the bars does nothing.
  void Pick(int index);

  Signal<int> picked;

 private:
  std::vector<Bar> bars_;
  int selected_ = -1;
};

// A chart of values over time against a date axis (local time) and a value axis. Lines join each
// series' points (steps hold each value until the next point, for counts that change at moments);
// stacked bars stand one column per point time (a day), the series on top of each
// other. A series may use a second value axis at the right, so two quantities of different size
// share one chart. Titles and series names are GB18030. A chart without any point says so.
class TimeChart : public Control {
 public:
  enum class Style { kLines, kSteps, kStackedBars };
  // kPercent: values are parts of a whole, 0..1, shown as 0-100 %.
  enum class Values { kNumbers, kPercent };
  struct Point {
    std::int64_t time = 0;  // seconds since the epoch
    double value = 0;
    bool operator==(const Point&) const = default;
  };
  struct Series {
    std::string name;
    std::vector<Point> points;  // oldest first
    bool rightAxis = false;
    bool operator==(const Series&) const = default;
  };
  using Control::Control;

  const std::string& Title() const { return title_; }
  void SetTitle(std::string title);
  Style GetStyle() const { return style_; }
  void SetStyle(Style style);
  Values GetValues() const { return values_; }
  void SetValues(Values values);

  // Replaces what the chart shows: the span of time [from, to] and the series in it.
  void SetSeries(std::int64_t from, std::int64_t to, std::vector<Series> series);
  std::int64_t From() const { return from_; }
  std::int64_t To() const { return to_; }
  const std::vector<Series>& AllSeries() const { return series_; }
  // No series holds a point.
  bool Empty() const;

 private:
  std::string title_;
  Style style_ = Style::kLines;
  Values values_ = Values::kNumbers;
  std::int64_t from_ = 0;
  std::int64_t to_ = 0;
  std::vector<Series> series_;
};

// A timer fires `tick` every Interval() ms while the interval is above 0. The app's view drives it
// with a real timer; tests call Tick() themselves.
class Timer : public Control {
 public:
  using Control::Control;
  int Interval() const { return interval_; }
  // 0 (or less) stops the timer until an interval above 0 is set.
  void SetInterval(int milliseconds);
  bool Running() const { return interval_ > 0; }
  // One tick, as the view's timer raises it. Does nothing while stopped.
  void Tick();

  Signal<> tick;

 private:
  int interval_ = 0;
};

class TabControl : public Control {
 public:
  using Control::Control;
  void AddPage(std::string title);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  const std::vector<std::string>& Pages() const { return pages_; }
  int CurrentPage() const { return current_; }
  // Selects a page; raises pageChanged with the new page when it differs.
  void SelectPage(int page);

  Signal<int> pageChanged;

 private:
  std::vector<std::string> pages_;
  int current_ = 0;
};

// Written among a menu's items where a separator goes.
inline constexpr std::string_view kMenuSeparator = "-";

// A menu: named items (separators have an empty name), submenus nested. Choosing an item raises
// its `chosen` signal; Popup() asks the view to show the menu at the pointer.
class Menu {
 public:
  struct Item {
    std::string name;  // the program's name, also its caption (UTF-8, like control names)
    bool separator = false;
    Menu* submenu = nullptr;
  };

  explicit Menu(std::string name) : name_(std::move(name)) {}
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  const std::string& Name() const { return name_; }
  void AddItem(std::string itemName);
  void AddSeparator();
  void AddSubmenu(Menu& submenu);
  // Adds items in order; kMenuSeparator adds a separator.
  void AddItems(std::initializer_list<std::string_view> items);
  const std::vector<Item>& Items() const { return items_; }
  bool HasItem(std::string_view itemName) const;

  // Runs `handler` each time the item is chosen. Binding a name that is not one of this menu's
  // own items (a misspelt constant, a submenu, a separator) is a programming error: it is reported
  // on standard error and ends the process at once, so a dead menu entry cannot pass a test.
  runtime::Connection OnItem(std::string_view itemName, std::function<void()> handler);

  // The user chose an item (the view or a test calls this); raises chosen(itemName).
  void Choose(const std::string& itemName) { chosen.Emit(itemName); }
  void Popup() { popupRequested.Emit(); }

  Signal<const std::string&> chosen;
  Signal<> popupRequested;

 private:
  std::string name_;
  std::vector<Item> items_;
};

class Window;

// What a window's constructor hands to the pages it is made of, so each page places its own
// controls: parents before children, in the order they are placed.
class Placement {
 public:
  // `parent` null = the window itself; `page` is the page of a tab control parent.
  void Add(Control& control, Control* parent = nullptr, int page = -1);

 private:
  friend class Window;
  explicit Placement(Window& window) : window_(window) {}
  Window& window_;
};

// A top-level window: caption, geometry and the life-cycle events. Whether it is open modally is
// decided by the window service (ui/services.h).
class Window : public Control {
 public:
  using Control::Control;

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  void Resize(int width, int height);
  void Move(int x, int y);
  bool Maximized() const { return maximized_; }
  void Maximize();
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }

  // The window was asked to close (close box, Alt+F4). Handlers may refuse; returns whether the
  // close goes ahead.
  bool RequestClose();
  // Closes for good (a handler or the program decided so); raises aboutToBeDestroyed once.
  void Close();
  bool Closed() const { return closed_; }

  // Handlers set `refuse` to true to keep the window open.
  Signal<bool&> closeRequested;
  Signal<> aboutToBeDestroyed;
  Signal<> closed;

  // Every control of the window in creation order (parents before children), for views.
  const std::vector<Control*>& Controls() const { return controls_; }

 protected:
  // Window models register each member control once, with its parent (null = the window).
  void Register(Control& control, Control* parent = nullptr, int page = -1);
  Placement Placer() { return Placement(*this); }

 private:
  friend class Placement;

 public:

 private:
  std::vector<Control*> controls_;
  std::string caption_;
  bool maximized_ = false;
  bool closed_ = false;
};

}  // namespace tallowby::ui
