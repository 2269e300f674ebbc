// A window's full rebuild (view function, conversion, layout-tree pass,
// widget state retention, root layout, index installation, paint traversal)
// of a view holding a virtualized list of N rows beside about 200 other
// widgets, reported per row; the same for a list of 100,000 rows of text
// cells; and the work without a rebuild (a scroll step, a whole-pixel
// resize), whose cost must not grow with the row count.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "application/details_list/cells.h"
#include "application/runtime/app_runtime.h"
#include "gui/element/element.h"
#include "gui/paint/plan.h"
#include "runtime/controller/window_controller.h"
#include "runtime/heap/rebuild_heap.h"
#include "window_bench_support.h"

namespace {

namespace rt = corvane::application::runtime;
namespace ctl = corvane::runtime::controller;
namespace el = corvane::gui::element;
namespace wg = corvane::gui::widget;
using corvane::gui::layout_core::Rect;

// Explicit id of the virtualized list. set_scroll_offset finds the list by this id.
constexpr std::uint64_t kList = 7;
// Every row's fixed height. At 24 px a row, 1,000 rows span 24,000 px.
constexpr float kRowHeight = 24.0f;

// Fixed-size widget: its minimum equals its natural size, so layout never shrinks it. It paints
// one grey rect, answers every event with a unit output, and carries a click count through
// rebuilds.
class Cell : public wg::WidgetBase<Cell> {
 public:
  Cell(float width, float height, wg::FocusMode mode) {
    header_.size.natural_size = {width, height};
    header_.size.min_size = {width, height};
    header_.focus_mode = static_cast<std::uint8_t>(mode);
  }
  std::optional<wg::WidgetOutput> on_event(Rect, wg::WidgetEvent) override { return wg::WidgetOutput::unit(); }
  // Called by the rebuild's state-retention pass. clicks_ is copied only when the previous widget
  // is also a Cell.
  void retain_state(const wg::Widget& previous) override {
    if (const auto* p = wg::widget_cast<Cell>(previous)) clicks_ = p->clicks_;
  }
  void paint(corvane::gui::paint::PaintPlan& plan, Rect rect, const corvane::gui::layout_core::engine::LayoutOutput&,
             const corvane::gui::theme::Theme&) const override {
    plan.items.emplace_back(corvane::gui::paint::item::FillRect{rect, header_.id, {40, 40, 40, 255}});
  }

 private:
  int clicks_ = 0;
};

// Only the row count. With an empty Msg and an update that does nothing, the state, and so the
// view, is the same on every rebuild.
struct State {
  std::uint64_t rows = 0;
};
struct Msg {};

// Each element gets an explicit numeric id, so widgets match across rebuilds by id.
el::Element cell(std::uint64_t id, float width, float height, wg::FocusMode mode) {
  el::Element e = el::wrap_widget_element(std::nullopt, std::make_unique<Cell>(width, height, mode), nullptr);
  e.numeric_id = id;
  e.explicit_id = true;
  return e;
}

// The virtualized list of `rows`, filling the space left to it.
el::Element virtual_list(std::vector<el::Element> rows) {
  // Rows are stacked with no spacing, so row i starts at i × 24 px.
  el::Element list = el::virtual_scroll(el::column(std::move(rows), 0.0f), 96.0f);
  list.numeric_id = kList;
  list.explicit_id = true;
  list.width = el::Length::fill(1.0f);
  list.height = el::Length::fill(1.0f);
  return list;
}

// A toolbar and a side panel of 200 widgets, and the list.
el::Element test_view(State& s) {
  std::vector<el::Element> toolbar;
  // Toolbar ids 10 to 49. Panel ids 100 to 259. Rows start at 1,000,000, so no id collides with
  // another or with kList.
  for (std::uint64_t i = 0; i < 40; ++i) toolbar.push_back(cell(10 + i, 24, 24, wg::FocusMode::TabStop));
  std::vector<el::Element> panel;
  for (std::uint64_t i = 0; i < 160; ++i) panel.push_back(cell(100 + i, 180, 20, wg::FocusMode::Focusable));
  std::vector<el::Element> rows;
  rows.reserve(s.rows);
  for (std::uint64_t i = 0; i < s.rows; ++i) {
    // Rows cannot take focus, so focus handling covers only the 200 toolbar and panel cells.
    el::Element r = cell(1'000'000 + i, 600, kRowHeight, wg::FocusMode::NotFocusable);
    r.height = el::Length::fixed(kRowHeight);
    rows.push_back(std::move(r));
  }
  el::Element list = virtual_list(std::move(rows));
  // Side panel: the 160 panel cells in their own scroll area, 200 px wide.
  el::Element side = el::scroll(el::column(std::move(panel), 2.0f));
  side.width = el::Length::fixed(200.0f);
  side.height = el::Length::fill(1.0f);
  std::vector<el::Element> body;
  body.push_back(std::move(side));
  body.push_back(std::move(list));
  // The middle row holds the side panel and the list, and fills the height left under the toolbar.
  el::Element middle = el::row(std::move(body), 4.0f);
  middle.height = el::Length::fill(1.0f);
  std::vector<el::Element> root;
  root.push_back(el::row(std::move(toolbar), 2.0f));
  root.push_back(std::move(middle));
  return el::column(std::move(root), 4.0f);
}

void update(State&, Msg, rt::UpdateContext<Msg>&) {}

struct Window : bench_support::BenchWindow<State, Msg> {
  // The view is rebuilt from the same State each time, so every timed rebuild does the same work.
  explicit Window(std::uint64_t rows) : BenchWindow(State{rows}, {update, test_view}) {}
};

void BM_FullRebuild(benchmark::State& state) {
  const auto rows = static_cast<std::uint64_t>(state.range(0));
  // As the application's window runs.
  corvane::runtime::heap::keep_heap_for_rebuilds();
  Window w(rows);
  bench_support::time_full_rebuilds(state, w);
  // Rate with invert gives time per iteration divided by rows. For example, a 20 ms rebuild of
  // 10,000 rows reports 2 µs per row.
  state.counters["per_row"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullRebuild)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ScrollWithoutRebuild(benchmark::State& state) {
  Window w(static_cast<std::uint64_t>(state.range(0)));
  float y = 0.0f;
  for (auto _ : state) {
    // Steps 40 px a frame and wraps to 0 after 20,000 px (500 steps). That stays within the 24,000
    // px of the smallest list.
    y = y >= 20'000.0f ? 0.0f : y + 40.0f;
    w.controller.set_scroll_offset(kList, 0.0f, y);
    w.controller.paint_frame_display_list(w.plan);
    benchmark::DoNotOptimize(w.plan.items.size());
  }
}
BENCHMARK(BM_ScrollWithoutRebuild)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_ResizeWithoutRebuild(benchmark::State& state) {
  Window w(static_cast<std::uint64_t>(state.range(0)));
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    // Alternates 1280 and 1281 wide at 800 high, a one-pixel change each iteration.
    w.controller.resize_viewport(wide ? 1281.0f : 1280.0f, 800.0f);
    w.controller.paint_frame_display_list(w.plan);
    benchmark::DoNotOptimize(w.plan.items.size());
  }
}
BENCHMARK(BM_ResizeWithoutRebuild)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// The list as a details list draws it: every row a row of text cells (a
// name, a format, a length and a size, button cells with their labels), the
// labels shared from the state as the application keeps them.
struct TextState {
  // Four shared labels per row, built once before timing, so each rebuild shares them rather than
  // building new text.
  std::vector<std::array<corvane::gui::paint::SharedText, 4>> rows;
};

el::Element text_cell_view(TextState& s) {
  namespace dl = corvane::application::details_list;
  std::vector<el::Element> rows;
  rows.reserve(s.rows.size());
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    std::vector<el::Element> cells;
    cells.reserve(4);
    // One button cell per label: four cells per row.
    for (const auto& label : s.rows[i]) cells.push_back(dl::wrap_button_cell(dl::ButtonCellSpec{label}, Msg{}));
    el::Element row = el::row(std::move(cells), 4.0f);
    // Row ids start at 1,000,000, so they never collide with kList.
    row.numeric_id = 1'000'000 + i;
    row.explicit_id = true;
    row.height = el::Length::fixed(kRowHeight);
    rows.push_back(std::move(row));
  }
  el::Element list = virtual_list(std::move(rows));
  std::vector<el::Element> root;
  root.push_back(std::move(list));
  return el::column(std::move(root), 0.0f);
}

void update_text(TextState&, Msg, rt::UpdateContext<Msg>&) {}

// Example for i = 1234: "kick_1234_room.wav", "mp3" (1234 % 4 = 2), "34.4 s" (1234 % 60 = 34 and
// 1234 % 10 = 4), and "434 KB" (100 + 1234 % 900).
TextState text_rows(std::uint64_t n) {
  TextState s;
  s.rows.reserve(n);
  static const char* const kFormats[] = {"wav", "flac", "mp3", "ogg"};
  for (std::uint64_t i = 0; i < n; ++i) {
    s.rows.push_back({el::arc_str_from_string("kick_" + std::to_string(i) + "_room.wav"),
                      el::arc_str_from_string(kFormats[i % 4]),
                      el::arc_str_from_string(std::to_string(i % 60) + "." + std::to_string(i % 10) + " s"),
                      el::arc_str_from_string(std::to_string(100 + i % 900) + " KB")});
  }
  return s;
}

void BM_FullRebuildTextCells(benchmark::State& state) {
  const auto rows = static_cast<std::uint64_t>(state.range(0));
  corvane::runtime::heap::keep_heap_for_rebuilds();
  // Built like Window, but with TextState and its own view and update functions.
  bench_support::BenchWindow<TextState, Msg> w(text_rows(rows), {update_text, text_cell_view});
  bench_support::time_full_rebuilds(state, w);
}
BENCHMARK(BM_FullRebuildTextCells)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
