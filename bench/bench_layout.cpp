// Layout of a virtualized column of uniform rows in a 1080 px viewport: the
// first pass (metrics computed) and one scroll step on a warm engine. The cost
// of a scroll step must not grow with the row count.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "gui/layout_core/engine/engine.h"

namespace {

using namespace corvane::gui::layout_core;
using namespace corvane::gui::layout_core::engine;

constexpr std::uint64_t kScroll = 1;
constexpr std::uint64_t kColumn = 2;
constexpr float kRowHeight = 24.0f;
const Rect kViewport{0, 0, 1920, 1080};

LayoutTree virtual_column(std::size_t rows) {
  LayoutTreeBuilder b;
  b.reserve(rows + 2, 2);
  ContainerLayout scroll;
  scroll.kind = ContainerKind::Scroll;
  scroll.overflow = OverflowPolicy::Scroll;
  scroll.virtualization = VirtualizationConfig{120.0f, true, VirtualizationAxis::Vertical};
  b.begin_container(kScroll, scroll);
  ContainerLayout column;
  column.kind = ContainerKind::Column;
  b.begin_container(kColumn, column);
  ChildPlacement row;
  row.main = MainLength::fixed(kRowHeight);
  for (std::size_t i = 0; i < rows; ++i) b.leaf(100 + i, Size{200, kRowHeight}, row);
  b.end_container();
  b.end_container();
  return b.finish();
}

void BM_VirtualColumnFirstPass(benchmark::State& state) {
  const LayoutTree tree = virtual_column(static_cast<std::size_t>(state.range(0)));
  const ScrollOffsets offsets{{kScroll, ScrollOffset{0, 5000}}};
  LayoutOutput output;
  for (auto _ : state) {
    LayoutEngine engine;
    layout_root(engine, tree.root(), kViewport, offsets, {}, output);
    benchmark::DoNotOptimize(output.rects.size());
  }
}
BENCHMARK(BM_VirtualColumnFirstPass)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

void BM_VirtualColumnScrollStep(benchmark::State& state) {
  const std::size_t rows = static_cast<std::size_t>(state.range(0));
  const LayoutTree tree = virtual_column(rows);
  ScrollOffsets offsets{{kScroll, ScrollOffset{0, 0}}};
  LayoutEngine engine;
  LayoutOutput output;
  layout_root(engine, tree.root(), kViewport, offsets, {}, output);
  // Steps of 40 px (one wheel notch) through the first 20,000 px, so every
  // row count scrolls through the same positions.
  const float range = 20'000.0f - kViewport.y1;
  float offset = 0.0f;
  for (auto _ : state) {
    offset += 40.0f;
    if (offset > range) offset = 0.0f;
    offsets[kScroll].y = offset;
    layout_root(engine, tree.root(), kViewport, offsets, {}, output);
    benchmark::DoNotOptimize(output.rects.size());
  }
  state.counters["materialized"] = static_cast<double>(output.rects.size());
}
BENCHMARK(BM_VirtualColumnScrollStep)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
