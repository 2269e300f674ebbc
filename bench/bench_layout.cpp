// Layout of a virtualized column in a 1080 px viewport: the first pass
// (metrics computed) and one scroll step on a warm engine, for uniform rows
// and for rows of mixed heights. The cost of a scroll step must not grow with
// the row count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gui/layout_core/engine/engine.h"

namespace {

using namespace corvane::gui::layout_core;
using namespace corvane::gui::layout_core::engine;

constexpr std::uint64_t kScroll = 1;
constexpr std::uint64_t kColumn = 2;
constexpr float kRowHeight = 24.0f;
const Rect kViewport{0, 0, 1920, 1080};

template <class RowHeight>
LayoutTree virtual_column(std::size_t rows, RowHeight height) {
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
  for (std::size_t i = 0; i < rows; ++i) {
    row.main = MainLength::fixed(height(i));
    b.leaf(100 + i, Size{200, height(i)}, row);
  }
  b.end_container();
  b.end_container();
  return b.finish();
}

LayoutTree virtual_column(std::size_t rows) {
  return virtual_column(rows, [](std::size_t) { return kRowHeight; });
}

// Rows of three heights, as a list whose rows differ: variable metrics.
constexpr float kMixedHeights[] = {18.0f, 24.0f, 40.0f};
float mixed_height(std::size_t i) { return kMixedHeights[i % 3]; }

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

// A wheel step (40 px) of a list with mixed row heights on a warm engine, at
// positions spread over the whole list: bursts of 16 steps from random
// starting points, so a long list is measured far from its start too.
void BM_ScrollStepMixed(benchmark::State& state) {
  const std::size_t rows = static_cast<std::size_t>(state.range(0));
  const LayoutTree tree = virtual_column(rows, mixed_height);
  float total = 0.0f;
  for (std::size_t i = 0; i < rows; ++i) total += mixed_height(i);
  ScrollOffsets offsets{{kScroll, ScrollOffset{0, 0}}};
  LayoutEngine engine;
  LayoutOutput output;
  layout_root(engine, tree.root(), kViewport, offsets, {}, output);
  const float range = total - kViewport.y1;
  std::vector<float> starts(256);
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  for (float& s : starts) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    s = static_cast<float>(static_cast<double>(seed >> 11) / 9007199254740992.0) * (range - 16 * 40.0f);
  }
  std::size_t step = 0;
  for (auto _ : state) {
    offsets[kScroll].y = starts[(step / 16) % starts.size()] + 40.0f * static_cast<float>(step % 16);
    ++step;
    layout_root(engine, tree.root(), kViewport, offsets, {}, output);
    benchmark::DoNotOptimize(output.rects.size());
  }
  state.counters["materialized"] = static_cast<double>(output.rects.size());
}
BENCHMARK(BM_ScrollStepMixed)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
