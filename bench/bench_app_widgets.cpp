// The application's widgets in a window's full rebuild and in paint:
// `BM_SampleRowWindow/app` builds, converts, lays out and paints 136 sample
// rows made from the application's constructors (the invisible row widget,
// a name label, a rating badge, a collection marker and three labels, over
// one another as the sample list stacks them); `BM_SampleRowWindow/labels`
// the same rows with labels in place of the row widget, badge and marker.
// Goal: app at most 1.5 x labels. `BM_WaveformCanvasPaint` paints the
// waveform canvas and its signal layer at 1200 px with 200 extracted
// ranges, a play range, a faded selection and three markers.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "application/runtime/app_runtime.h"
#include "gui/element/element.h"
#include "gui/paint/plan.h"
#include "gui_app/elements/constructors.h"
#include "gui_app/messages/messages.h"
#include "gui_app/waveform/audio_file/gpu_signal.h"
#include "gui_app/waveform_actions/pack.h"
#include "gui_app/widgets/list_rows.h"
#include "gui_app/widgets/waveform_canvas.h"
#include "runtime/controller/window_controller.h"
#include "runtime/heap/rebuild_heap.h"
#include "window_bench_support.h"

namespace {

namespace rt = corvane::application::runtime;
namespace ctl = corvane::runtime::controller;
namespace el = corvane::gui::element;
namespace ge = ombrel::gui_app::elements;
namespace gw = ombrel::gui_app::widgets;
using ombrel::gui_app::GuiMessage;

// One sample row per entry, each built the same way in both variants.
constexpr std::size_t kRows = 136;

// The texts of one row. The path also keys every element id of the row.
struct RowText {
  std::string path;
  std::string stem;
  std::string size;
  std::string kind;
  std::string age;
};

// app_widgets chooses which branch sample_row takes.
struct State {
  bool app_widgets = true;
  std::vector<RowText> rows;
};

// A width of 0 or less means fill with weight 1, while a positive width is fixed. Height is always
// fixed. For example, sized(e, 0, 22) fills the width at 22 px high.
el::Element sized(el::Element e, float width, float height) {
  e.width = width > 0 ? el::Length::fixed(width) : el::Length::fill(1.0f);
  e.height = el::Length::fixed(height);
  return e;
}

// A text label with an id, given width and a height of 20.
el::Element cell_label(const std::string& text, const std::string& id, float width) {
  return sized(el::set_element_id(ge::new_text_label(text), id), width, 20.0f);
}

// Builds a stack of two layers 22 px high: the hit layer below and a padded row of cells on top.
// Both variants give cells the same ids, widths and order, so only the widgets differ.
el::Element sample_row(const State& s, std::size_t i) {
  const RowText& r = s.rows[i];
  el::Element hit;
  std::vector<el::Element> cells;
  cells.push_back(cell_label(r.stem, "sample-" + r.path + "-name", 260.0f));
  if (s.app_widgets) {
    gw::SampleRow row;
    // Only row 3 is drawn selected.
    row.selected = i == 3;
    hit = ge::new_sample_row_element(std::move(row), r.path);
    auto badge = std::make_unique<gw::SampleRatingBadge>();
    // Ratings cycle from -3 to 3. For example, i = 10 gives 3 - 3 = 0, and i = 13 gives 6 - 3 = 3.
    badge->rating = static_cast<std::int8_t>(static_cast<int>(i % 7) - 3);
    // Every eleventh row is locked. The labels variant marks those rows with "KEEP".
    badge->locked = i % 11 == 0;
    cells.push_back(sized(el::set_element_id(ge::new_paint_only_element(std::move(badge)), "sample-rating-" + r.path),
                          68.0f, 20.0f));
    auto marker = std::make_unique<gw::SampleCollectionMarker>();
    // Every third row gets a coloured marker. The others keep the marker's default.
    if (i % 3 == 0) marker->color = corvane::gui::theme::Rgba{220, 90, 60, 255};
    cells.push_back(
        sized(el::set_element_id(ge::new_paint_only_element(std::move(marker)), "sample-collection-" + r.path), 18.0f,
              20.0f));
  } else {
    // An empty label stands where the row widget goes, so the tree keeps the same shape.
    hit = ge::new_text_label("");
    cells.push_back(cell_label(i % 11 == 0 ? "KEEP" : "", "sample-rating-" + r.path, 68.0f));
    cells.push_back(cell_label("", "sample-collection-" + r.path, 18.0f));
  }
  // The hit layer gets the row's hit id and fills the width at 22 px.
  hit = sized(el::set_element_id(std::move(hit), "sample-row-hit-" + r.path + "-0"), 0.0f, 22.0f);
  cells.push_back(cell_label(r.size, "sample-" + r.path + "-size", 80.0f));
  cells.push_back(cell_label(r.kind, "sample-" + r.path + "-kind", 80.0f));
  cells.push_back(cell_label(r.age, "sample-" + r.path + "-modified", 100.0f));
  // The cells sit 10 px apart inside the padded row.
  el::Element cells_row = sized(el::row(std::move(cells), 10.0f), 0.0f, 22.0f);
  cells_row.padding = corvane::gui::layout_core::Edges{8, 8, 1, 1};
  std::vector<el::Element> layers;
  layers.push_back(std::move(hit));
  layers.push_back(std::move(cells_row));
  // Layers are stacked in push order: the hit first, then the cells.
  el::Element row = sized(el::set_element_id(el::stack(std::move(layers)), "sample-row-" + r.path), 0.0f, 22.0f);
  row.style = el::ElementStyle{corvane::gui::theme::StyleRole::Panel, corvane::gui::theme::Tone::Neutral};
  return row;
}

// Puts all rows in a scrolled column that fills the window and has the explicit numeric id 30000,
// inside a root column.
el::Element rows_view(State& s) {
  std::vector<el::Element> rows;
  rows.reserve(s.rows.size());
  for (std::size_t i = 0; i < s.rows.size(); ++i) rows.push_back(sample_row(s, i));
  el::Element list = el::scroll(el::column(std::move(rows), 0.0f));
  list.numeric_id = 30000;
  list.explicit_id = true;
  list.width = el::Length::fill(1.0f);
  list.height = el::Length::fill(1.0f);
  std::vector<el::Element> root;
  root.push_back(std::move(list));
  return el::column(std::move(root), 0.0f);
}

// A no-op, because the benchmark only rebuilds and paints.
void update(State&, GuiMessage, rt::UpdateContext<GuiMessage>&) {}

// Builds the row texts. Size is 100 + i % 900 KB, which for 136 rows runs from 100 to 235 KB. Age
// is i % 30 + 1 days.
State sample_rows(bool app_widgets) {
  State s;
  s.app_widgets = app_widgets;
  for (std::size_t i = 0; i < kRows; ++i) {
    const std::string stem = "kick_" + std::to_string(i) + "_room";
    s.rows.push_back({"/library/drums/" + stem + ".wav", stem, std::to_string(100 + i % 900) + " KB", "Audio",
                      std::to_string(i % 30 + 1) + " days ago"});
  }
  return s;
}

void BM_SampleRowWindow(benchmark::State& state, bool app_widgets) {
  // Called before the window is constructed.
  corvane::runtime::heap::keep_heap_for_rebuilds();
  // The window takes the state and the update/view pair. time_full_rebuilds drives the timing
  // loop.
  bench_support::BenchWindow<State, GuiMessage> w(sample_rows(app_widgets), {update, rows_view});
  bench_support::time_full_rebuilds(state, w);
}
// Both cases run the same function and differ only in the flag.
BENCHMARK_CAPTURE(BM_SampleRowWindow, app, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SampleRowWindow, labels, false)->Unit(benchmark::kMillisecond);

void BM_WaveformCanvasPaint(benchmark::State& state) {
  namespace wf = ombrel::gui_app::waveform;
  // One second of mono at 48 kHz as a square wave: 24 samples at +0.5, then 24 at -0.5, which
  // makes 1,000 periods.
  std::vector<float> mono(48000);
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = (i % 48 < 24) ? 0.5f : -0.5f;
  auto sample = std::make_shared<wf::LoadedSample>(wf::audio_file::build_gpu_signal_summary(
      "/library/tone.wav", std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(44, 1)), 48000, 1,
      std::move(mono)));
  wf::WaveformState ws = wf::new_waveform_state(sample);
  // 200 ranges, each 0.003 wide, starting every 0.005. The last one, at i = 199, runs from 0.995
  // to 0.998, so together they cover the whole width.
  for (int i = 0; i < 200; ++i) {
    ws.extracted_ranges.push_back(wf::EditSelection{std::nullopt, std::nullopt, i * 0.005, i * 0.005 + 0.003, 1.0f});
  }
  ws.play_range = wf::EditSelection{std::nullopt, std::nullopt, 0.1, 0.4, 1.0f};
  wf::EditSelection selection{std::nullopt, std::nullopt, 0.5, 0.9, 1.0f};
  selection.fade_in = ombrel::audio::FadeSpec{0.3f, 0.5f, 0.2f};
  selection.fade_out = ombrel::audio::FadeSpec{0.3f, 1.0f, 0.1f};
  ws.edit_selection = selection;
  ws.markers = {0.2f, 0.7f};
  ws.playhead = 0.3f;
  // The canvas snapshot and the signal layer are made once, outside the loop, so only painting is
  // timed.
  const wf::WaveformCanvas canvas =
      wf::snapshot_waveform_canvas(ws, ombrel::gui_app::waveform_actions::pack_waveform_view_state(ws.edit_selection));
  const gw::WaveformSignalLayer signal(gw::waveform_signal_of(ws));
  const corvane::gui::layout_core::Rect rect{0, 0, 1200, 172};
  const corvane::gui::layout_core::engine::LayoutOutput layout;
  const auto theme = corvane::gui::theme::theme_palette_with_accent(0);
  corvane::gui::paint::PaintPlan plan;
  for (auto _ : state) {
    // Clearing the plan keeps it from growing across iterations. Each pass paints the signal layer
    // first, then the canvas.
    plan.items.clear();
    signal.paint(plan, rect, layout, theme);
    gw::paint_waveform_canvas(plan, canvas, rect, 12);
    benchmark::DoNotOptimize(plan.items.size());
  }
  // The item count of the last painted plan.
  state.counters["items"] = static_cast<double>(plan.items.size());
}
BENCHMARK(BM_WaveformCanvasPaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
