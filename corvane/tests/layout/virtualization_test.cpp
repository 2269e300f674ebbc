/*
 * Tests scroll-container virtualization: the pure `compute_visible_range` over uniform and
 * variable metrics, the engine's materialized window, its retained metrics cache, fallback
 * warnings, diagnostics, and stored metrics that cannot place the rows. Most tests lay out the
 * same content twice, once virtualized and once without virtualization, and require the
 * materialized rows to sit exactly where the full layout puts them. `linear_visible_range` is a
 * straightforward reference that the table-driven test compares the real range search against.
 * Helpers map row ids back to indices (rows start at id 100) so sets of laid-out rows can be
 * compared to half-open index ranges.
 */
#include "layout_fixture.h"

#include <array>
#include <functional>

namespace layout_test {
namespace {

namespace t = warning_text;

// Item k covers k*stride+leading to that plus extent. The fourth field is the total,
// leading+count*stride, and the last is the gap stride-extent. Example: uniform(1000, 20, 25)
// gives a total of 25000 and a gap of 5.
UniformMetrics uniform(std::uint64_t count, float extent, float stride, float leading = 0.0f) {
  return UniformMetrics{count, extent, stride, leading + count * stride, leading, stride - extent};
}

// Sizes are taken from each span's end minus its start, so an inverted span yields a negative
// size. The total is the last span's end, or 0 when there are no spans.
VariableMetrics variable(std::vector<Span> spans) {
  VariableMetrics v;
  for (const auto& s : spans) v.sizes.push_back(s.end - s.start);
  v.total_extent = spans.empty() ? 0.0f : spans.back().end;
  v.spans = std::move(spans);
  return v;
}

TEST(VisibleRange, UniformAndVariableTables) {
  struct Case {
    const char* name;
    ScrollMetrics metrics;
    float offset, viewport, overscan;
    // Fields in order: first index, end index (exclusive), band start, band end, clamped.
    VirtualRange expected;
  };
  // Trace of the first two cases: offset 100 and viewport 50 give the band 100..150. Item 3 covers
  // 75..95, so the first visible item is 4 (100..120). Item 6 starts at 150, which is not below
  // 150, so end is 6. With overscan 30 the band is 70..180; item 2 ends at 70 and is excluded, and
  // item 7 starts at 175, so the range is 3..8.
  const std::vector<Case> cases = {
      {"uniform, q = 3.2", uniform(1000, 20, 25), 100, 50, 0, {4, 6, 100, 150, false}},
      {"uniform with overscan", uniform(1000, 20, 25), 100, 50, 30, {3, 8, 70, 180, false}},
      {"column of 20 px rows", uniform(1000, 20, 20), 400, 200, 40, {18, 32, 360, 640, false}},
      {"offset 0", uniform(1000, 20, 20), 0, 200, 0, {0, 10, 0, 200, false}},
      {"NaN offset starts at 0, clamped", uniform(1000, 20, 20), kNaN, 100, 0, {0, 5, 0, 100, true}},
      {"infinite viewport counts as 0, clamped", uniform(1000, 20, 20), 100, kInf, 0, {5, 6, 100, 100, true}},
      {"beyond the end: last item, clamped", uniform(1000, 20, 20), 1e9f, 50, 0, {999, 1000, 20000, 20000, true}},
      {"stride 0", uniform(10, 0, 0), 30, 50, 0, {0, 1, 0, 0, true}},
      {"empty uniform", uniform(0, 20, 20), 30, 50, 0, {0, 0, 0, 0, false}},
      {"variable: a span ending at s is not visible", variable({{0, 10}, {10, 30}, {30, 35}}), 10, 20, 0,
       {1, 2, 10, 30, false}},
      {"variable with overscan", variable({{0, 10}, {10, 30}, {30, 35}}), 10, 5, 3, {0, 2, 7, 18, false}},
      {"variable beyond the end", variable({{0, 10}, {10, 30}, {30, 35}}), 100, 5, 0, {2, 3, 35, 35, true}},
      {"empty variable", variable({}), 0, 50, 0, {0, 0, 0, 0, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VirtualRange r = compute_visible_range(c.metrics, c.offset, c.viewport, c.overscan);
    EXPECT_EQ(r.first, c.expected.first);
    EXPECT_EQ(r.end, c.expected.end);
    EXPECT_FLOAT_EQ(r.start, c.expected.start);
    EXPECT_FLOAT_EQ(r.end_position, c.expected.end_position);
    EXPECT_EQ(r.clamped, c.expected.clamped);
  }
}

// Treats every id at or above `first_row_id` as a row. This relies on the containers in these
// trees (1 and 2) having smaller ids than the rows.
std::set<std::uint64_t> laid_out_rows(const LayoutOutput& out, std::uint64_t first_row_id) {
  std::set<std::uint64_t> rows;
  for (const auto& [id, rect] : out.rects)
    if (id >= first_row_id) rows.insert(id - first_row_id);
  return rows;
}

// Half-open: `first` is included and `end` is not.
std::set<std::uint64_t> range_set(std::uint64_t first, std::uint64_t end) {
  std::set<std::uint64_t> s;
  for (auto i = first; i < end; ++i) s.insert(i);
  return s;
}

TEST(Virtualization, ColumnMaterializesOnlyTheWindowWhereAFullLayoutPutsIt) {
  // Scroll container 1 around column 2, with 1000 rows of 20 starting at id 100. The trailing 40
  // matches the 40-pixel widening seen below in window_start and window_end.
  const LayoutTree tree = virtual_column(1, 2, 100, 1000, [](std::size_t) { return 20.0f; }, 40);
  LayoutEngine engine;
  LayoutOutput out;
  ScrollOffsets offsets{{1, ScrollOffset{0, 400}}};
  layout_root(engine, tree.root(), Rect{0, 0, 300, 200}, offsets, {}, out);
  ASSERT_TRUE(out.virtualized.contains(1));
  const VirtualizedRange& v = out.virtualized.at(1);
  EXPECT_EQ(v.item_count, 1000u);
  EXPECT_EQ(v.first_index, 18u);
  // The viewport is 400..600 and the overscan widens it to 360..640, so rows 360/20=18 through
  // 640/20=32 exclusive are laid out. That is 14 rows, and 1000-32=968 come after.
  EXPECT_EQ(v.end_index, 32u);
  EXPECT_EQ(v.items_before, 18u);
  EXPECT_EQ(v.items_after, 968u);
  EXPECT_EQ(v.visible_start, 400.0f);
  EXPECT_EQ(v.visible_end, 600.0f);
  EXPECT_EQ(v.window_start, 360.0f);
  EXPECT_EQ(v.window_end, 640.0f);
  EXPECT_EQ(v.total_extent, 20000.0f);
  EXPECT_EQ(laid_out_rows(out, 100), range_set(18, 32));
  // The column keeps its full 20000 height but is shifted up by the scroll offset of 400.
  EXPECT_EQ(rect_of(out, 2), (Rect{0, -400, 300, 19600}));
  for (std::uint64_t k = 18; k < 32; ++k) {
    EXPECT_EQ(rect_of(out, 100 + k), (Rect{0, -400.0f + 20.0f * k, 300, -380.0f + 20.0f * k})) << "row " << k;
  }
  // Scroll container, column and 14 rows.
  EXPECT_EQ(out.layout_count, 16u);
  EXPECT_EQ(count_code(out, LayoutWarningCode::VirtualizationClamped), 0u);

  // The next pass (offset 0, the band widened by the overscan) reuses the cached metrics.
  ASSERT_EQ(engine.retained_metrics.size(), 1u);
  const auto metrics = engine.retained_metrics.begin()->second.metrics;
  EXPECT_TRUE(std::holds_alternative<UniformMetrics>(*metrics));
  // 1001 = the column plus its 1000 rows.
  EXPECT_EQ(engine.retained_metrics.begin()->second.subtree_ids->size(), 1001u);
  offsets[1] = ScrollOffset{0, 0};
  // Offset 0 gives the band 0..240 and rows 0..12. The identical `metrics` pointer shows this was
  // a cache hit, not a rebuild.
  layout_root(engine, tree.root(), Rect{0, 0, 300, 200}, offsets, {}, out);
  EXPECT_EQ(engine.retained_metrics.begin()->second.metrics, metrics);
  EXPECT_EQ(out.virtualized.at(1).first_index, 0u);
  EXPECT_EQ(out.virtualized.at(1).end_index, 12u);
  EXPECT_EQ(laid_out_rows(out, 100), range_set(0, 12));
}

// A wider viewport misses the metrics cache (the constraints are part of the
// key) but not the subtree: its id list is shared with the entry it replaces,
// so a resize does no work per row. Content with another signature collects
// its own list.
TEST(Virtualization, ResizedViewportSharesTheSubtreeIdsOfTheSameContent) {
  const LayoutTree tree = virtual_column(1, 2, 100, 1000, [](std::size_t) { return 20.0f; }, 40);
  LayoutEngine engine;
  LayoutOutput out;
  const ScrollOffsets offsets;
  // First pass at width 300; the key and id list are kept to compare against the resized pass.
  layout_root(engine, tree.root(), Rect{0, 0, 300, 200}, offsets, {}, out);
  ASSERT_EQ(engine.retained_metrics.size(), 1u);
  const auto ids = engine.retained_metrics.begin()->second.subtree_ids;
  const MetricsKey narrow = engine.retained_metrics.begin()->first;

  layout_root(engine, tree.root(), Rect{0, 0, 301, 200}, offsets, {}, out);
  ASSERT_EQ(engine.retained_metrics.size(), 1u);
  // Only one entry remains, so the width-301 entry replaced the width-300 entry rather than being
  // added beside it.
  EXPECT_FALSE(engine.retained_metrics.begin()->first == narrow);
  // Pointer equality: the same id list object is reused, not copied.
  EXPECT_EQ(engine.retained_metrics.begin()->second.subtree_ids, ids);
  EXPECT_EQ(out.virtualized.at(1).end_index, 12u);

  // Rows of 21 change the content's signature, so the id list is collected again even though the
  // row count is the same.
  const LayoutTree taller = virtual_column(1, 2, 100, 1000, [](std::size_t) { return 21.0f; }, 40);
  layout_root(engine, taller.root(), Rect{0, 0, 301, 200}, offsets, {}, out);
  ASSERT_EQ(engine.retained_metrics.size(), 1u);
  EXPECT_NE(engine.retained_metrics.begin()->second.subtree_ids, ids);
  EXPECT_EQ(engine.retained_metrics.begin()->second.subtree_ids->size(), 1001u);
}

TEST(Virtualization, MixedSizesBecomeVariableAndMatchTheFullLayout) {
  // Row 5 is 50 tall, rows 3, 10, 17, ... are 35, and every other row is 20. Because the rows are
  // not all the same size, the metrics become `VariableMetrics`.
  auto height = [](std::size_t i) { return i == 5 ? 50.0f : (i % 7 == 3 ? 35.0f : 20.0f); };
  const LayoutTree virtual_tree = virtual_column(1, 2, 100, 400, height, 10, true, 4);
  const LayoutTree full_tree = virtual_column(1, 2, 100, 400, height, 10, false, 4);
  // Offsets include a fractional value, 3, and values far past the content, which the range search
  // clamps.
  for (const float offset : {0.0f, 3.0f, 517.5f, 4000.0f, 1e6f}) {
    SCOPED_TRACE(offset);
    const ScrollOffsets offsets{{1, ScrollOffset{0, offset}}};
    LayoutEngine engine;
    LayoutOutput virtual_out;
    // A fresh engine for each offset, so every comparison starts without cached metrics.
    layout_root(engine, virtual_tree.root(), Rect{0, 0, 120, 240}, offsets, {}, virtual_out);
    LayoutEngine full_engine;
    LayoutOutput full_out;
    layout_root(full_engine, full_tree.root(), Rect{0, 0, 120, 240}, offsets, {}, full_out);

    ASSERT_EQ(engine.retained_metrics.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<VariableMetrics>(*engine.retained_metrics.begin()->second.metrics));
    ASSERT_TRUE(virtual_out.virtualized.contains(1));
    const auto& v = virtual_out.virtualized.at(1);
    EXPECT_GT(v.end_index, v.first_index);
    // The viewport is 240 and rows are at least 20 tall, so a window of 30 or more rows would mean
    // too much was materialized.
    EXPECT_LT(v.end_index - v.first_index, 30u);
    const auto rows = laid_out_rows(virtual_out, 100);
    EXPECT_EQ(rows, range_set(v.first_index, v.end_index));
    for (const auto k : rows) EXPECT_EQ(rect_of(virtual_out, 100 + k), rect_of(full_out, 100 + k)) << "row " << k;
    EXPECT_EQ(rect_of(virtual_out, 2), rect_of(full_out, 2));
    // The materialized rows cover the viewport.
    const Rect first = rect_of(virtual_out, 100 + v.first_index);
    const Rect last = rect_of(virtual_out, 100 + v.end_index - 1);
    EXPECT_LE(first.y0, 0.0f);
    // The last row must reach the viewport bottom (240), or the column's end when the column is
    // shorter than the viewport.
    EXPECT_GE(last.y1, std::min(240.0f, rect_of(virtual_out, 2).y1));
  }
}

TEST(Virtualization, NewDeclaredRowSizeMissesTheMetricsCache) {
  // Rows are Auto leaves that declare their height.
  auto build = [](float row3_height) {
    LayoutTreeBuilder b;
    ContainerLayout scroll = container(ContainerKind::Scroll);
    scroll.overflow = OverflowPolicy::Scroll;
    // Overscan 0, so exactly the rows meeting the 100-tall viewport are laid out.
    scroll.virtualization = VirtualizationConfig{0, true, VirtualizationAxis::Vertical};
    b.begin_container(1, scroll);
    b.begin_container(2, container(ContainerKind::Column));
    for (std::uint64_t i = 0; i < 50; ++i) {
      b.leaf(100 + i, Size{10, i == 3 ? row3_height : 20.0f}, place(MainLength::automatic()));
    }
    b.end_container();
    b.end_container();
    return b.finish();
  };
  LayoutEngine engine;
  LayoutOutput out;
  const ScrollOffsets offsets;
  const LayoutTree before = build(20);
  layout_root(engine, before.root(), Rect{0, 0, 100, 100}, offsets, {}, out);
  ASSERT_EQ(engine.retained_metrics.size(), 1u);
  const MetricsKey old_key = engine.retained_metrics.begin()->first;
  EXPECT_TRUE(std::holds_alternative<UniformMetrics>(*engine.retained_metrics.begin()->second.metrics));
  // With all rows at 20, row 4 covers 80..100.
  EXPECT_EQ(rect_of(out, 104), (Rect{0, 80, 100, 100}));

  const LayoutTree after = build(30);
  layout_root(engine, after.root(), Rect{0, 0, 100, 100}, offsets, {}, out);
  ASSERT_EQ(engine.retained_metrics.size(), 1u);  // the old entry aged out
  EXPECT_FALSE(engine.retained_metrics.begin()->first == old_key);
  EXPECT_TRUE(std::holds_alternative<VariableMetrics>(*engine.retained_metrics.begin()->second.metrics));
  // Row 3 at 30 pushes every later row down by 10: row 3 covers 60..90 and row 4 covers 90..110.
  EXPECT_EQ(rect_of(out, 103), (Rect{0, 60, 100, 90}));
  EXPECT_EQ(rect_of(out, 104), (Rect{0, 90, 100, 110}));
  EXPECT_EQ(out.rect_of(105), nullptr);  // pushed below the viewport
  // 50 rows * 20 + the extra 10 from row 3 = 1010.
  EXPECT_EQ(out.virtualized.at(1).total_extent, 1010.0f);
}

TEST(Virtualization, FallbacksWarnAndLayOutFully) {
  struct Case {
    const char* name;
    ContainerKind content_kind;
    bool leaf_content;
    VirtualizationConfig config;
    std::vector<std::pair<LayoutWarningCode, std::string_view>> warnings;
    bool virtualized;
  };
  using C = LayoutWarningCode;
  // Only a Column under the Vertical axis or a Row under the Horizontal axis is virtualized. Leaf
  // content, a mismatched axis and Stack content each fall back with a warning, while a disabled
  // config falls back silently.
  const std::vector<Case> cases = {
      {"disabled is silent", ContainerKind::Column, false, {0, false, VirtualizationAxis::Vertical}, {}, false},
      {"leaf content", ContainerKind::Column, true, {0, true, VirtualizationAxis::Vertical},
       {{C::VirtualizationUnsupported, t::kVirtualizationNeedsContainer}}, false},
      {"row under the vertical axis", ContainerKind::Row, false, {0, true, VirtualizationAxis::Vertical},
       {{C::VirtualizationUnsupported, t::kVirtualizationAxis}}, false},
      {"stack content", ContainerKind::Stack, false, {0, true, VirtualizationAxis::Horizontal},
       {{C::VirtualizationUnsupported, t::kVirtualizationAxis}}, false},
      {"negative overscan acts as 0", ContainerKind::Column, false, {-5, true, VirtualizationAxis::Vertical},
       {{C::VirtualizationClamped, t::kOverscanClamped}}, true},
      {"NaN overscan acts as 0", ContainerKind::Column, false, {kNaN, true, VirtualizationAxis::Vertical},
       {{C::VirtualizationClamped, t::kOverscanClamped}}, true},
      {"negative zero overscan is fine", ContainerKind::Column, false, {-0.0f, true, VirtualizationAxis::Vertical},
       {}, true},
      {"row under the horizontal axis", ContainerKind::Row, false, {0, true, VirtualizationAxis::Horizontal}, {},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutTreeBuilder b;
    ContainerLayout scroll = container(ContainerKind::Scroll);
    scroll.overflow = OverflowPolicy::Scroll;
    scroll.virtualization = c.config;
    b.begin_container(1, scroll);
    if (c.leaf_content) {
      b.leaf(2, Size{50, 50});
    } else {
      b.begin_container(2, container(c.content_kind));
      for (std::uint64_t i = 0; i < 20; ++i) b.leaf(100 + i, Size{}, place(MainLength::fixed(25)));
      b.end_container();
    }
    b.end_container();
    const LayoutTree tree = b.finish();
    LayoutEngine engine;
    LayoutOutput out;
    layout_root(engine, tree.root(), Rect{0, 0, 100, 100}, {}, {}, out);
    std::vector<std::pair<LayoutWarningCode, std::string_view>> warnings;
    for (const auto& w : out.warnings) {
      // Keeps only warnings whose code is at or above `VirtualizationUnsupported`, which relies on
      // how the enum's values are ordered.
      if (w.code >= C::VirtualizationUnsupported) {
        EXPECT_EQ(w.node, 1u);
        warnings.emplace_back(w.code, w.message);
      }
    }
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(out.virtualized.contains(1), c.virtualized);
    if (c.virtualized) {
      // 20 rows of 25 in a 100-tall viewport with an effective overscan of 0 give exactly rows
      // 0..4.
      EXPECT_EQ(laid_out_rows(out, 100), range_set(0, 4));
    } else if (!c.leaf_content) {
      EXPECT_EQ(laid_out_rows(out, 100).size(), 20u);
    }
  }
}

TEST(Virtualization, WindowDiagnosticsAndMetricsRetention) {
  // 100 rows of 10 (content height 1000) with an overscan of 5.
  const LayoutTree tree = virtual_column(1, 2, 100, 100, [](std::size_t) { return 10.0f; }, 5);
  LayoutEngine engine;
  LayoutOutput out;
  const ScrollOffsets offsets{{1, ScrollOffset{0, 200}}};
  LayoutOptions options;
  options.diagnostics = true;  // kinds 5 to 7 need no other switch
  layout_root(engine, tree.root(), Rect{0, 0, 50, 100}, offsets, options, out);
  // The content starts at -200, so the band 195..305 maps to -5..105. The spacers cover the
  // unmaterialized parts: -200..-5 before the window and 105..800 after it (1000 - 200 = 800).
  std::vector<LayoutDiagnostic> expected = {
      {1, Rect{0, 0, 50, 100}, DiagnosticKind::ScrollViewport},
      // The band 195..305 of the content, which starts at -200.
      {1, Rect{0, -5, 50, 105}, DiagnosticKind::VirtualWindow},
      {1, Rect{0, -200, 50, -5}, DiagnosticKind::VirtualSpacer},
      {1, Rect{0, 105, 50, 800}, DiagnosticKind::VirtualSpacer},
  };
  EXPECT_EQ(out.diagnostics, expected);

  // A pass without the virtualized container drops its metrics.
  ASSERT_EQ(engine.retained_metrics.size(), 1u);
  // The same content without virtualization. After this pass, no virtualized container is left to
  // keep a cache entry alive.
  const LayoutTree plain = virtual_column(1, 2, 100, 100, [](std::size_t) { return 10.0f; }, 5, false);
  layout_root(engine, plain.root(), Rect{0, 0, 50, 100}, offsets, {}, out);
  EXPECT_TRUE(engine.retained_metrics.empty());
  EXPECT_TRUE(engine.materialized.empty());
}

TEST(Virtualization, WindowThatDoesNotMatchTheMetricsFallsBackToAFullLayout) {
  // Six rows of 10 in column 2. The test then forces a window directly onto that column.
  const LayoutTree tree = virtual_column(1, 2, 100, 6, [](std::size_t) { return 10.0f; });
  const LayoutNode column = tree.root().child(0);
  struct Case {
    const char* name;
    ScrollMetrics metrics;
    std::uint64_t first, end;
    bool falls_back;
  };
  // Windows reaching past the metrics' item count (3) or span count (2) cannot be placed. A window
  // 2..4 inside six uniform items can.
  const std::vector<Case> cases = {
      {"uniform window past the item count", uniform(3, 10, 10), 1, 5, true},
      {"variable window past the sizes", variable({{0, 10}, {10, 20}}), 0, 3, true},
      {"matching uniform window", uniform(6, 10, 10), 2, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PassFixture f;
    // The last field is the window's start position: item `first` starts at first*10 when rows are
    // 10 tall.
    set_materialized_window(f.pass, 2,
                            MaterializedWindow{std::make_shared<const ScrollMetrics>(c.metrics), c.first, c.end,
                                               c.first * 10.0f});
    layout_node(column, Rect{0, 0, 50, 60}, f.pass);
    EXPECT_EQ(count_message(f.output, t::kWindowMismatch), c.falls_back ? 1u : 0u);
    EXPECT_EQ(laid_out_rows(f.output, 100), c.falls_back ? range_set(0, 6) : range_set(c.first, c.end));
    // In both cases row first+1 sits where the full layout puts it, so a fallback does not move
    // rows.
    EXPECT_EQ(rect_of(f.output, 100 + c.first + 1), (Rect{0, 10.0f * (c.first + 1), 50, 10.0f * (c.first + 2)}));
    // Laying the subtree out again counts every call and keeps the last rects.
    clear_materialized_window(f.pass, 2);
    const std::uint64_t before = f.output.layout_count;
    layout_node(column, Rect{0, 100, 50, 160}, f.pass);
    // 7 = the column + its 6 rows, which shows every row is laid out again once the window is
    // cleared.
    EXPECT_EQ(f.output.layout_count, before + 7);
    // Row 100 follows the new origin at y=100.
    EXPECT_EQ(rect_of(f.output, 100), (Rect{0, 100, 50, 110}));
  }
}

// A padded scroll container around padded, spaced content, virtualized or
// laid out fully: rows 100, 101, ... with main sizes from `size(i)`.
template <class Size_>
LayoutTree padded_list(bool horizontal, bool virtualized, Edges scroll_padding, Edges content_padding, float spacing,
                       std::size_t rows, Size_ size) {
  LayoutTreeBuilder b;
  ContainerLayout scroll = container(ContainerKind::Scroll);
  scroll.overflow = OverflowPolicy::Scroll;
  scroll.padding = scroll_padding;
  // The overscan is 0, so the virtualized window should be exactly the rows the viewport shows.
  // The full-layout comparison in the test below depends on this.
  if (virtualized) {
    scroll.virtualization =
        VirtualizationConfig{0.0f, true, horizontal ? VirtualizationAxis::Horizontal : VirtualizationAxis::Vertical};
  }
  b.begin_container(1, scroll);
  ContainerLayout content = container(horizontal ? ContainerKind::Row : ContainerKind::Column, spacing);
  content.padding = content_padding;
  b.begin_container(2, content);
  // Every row declares an intrinsic size of 10x10, but its main extent comes from the fixed length
  // `size(i)`.
  for (std::size_t i = 0; i < rows; ++i) b.leaf(100 + i, Size{10.0f, 10.0f}, place(MainLength::fixed(size(i))));
  b.end_container();
  b.end_container();
  return b.finish();
}

TEST(VirtualPaddingPlacement, TheWindowIsWhatAFullLayoutShowsAtEveryOffset) {
  struct Case {
    const char* name;
    bool horizontal;
    Edges scroll_padding;
    Edges content_padding;
    float spacing;
    bool mixed;
  };
  const Case cases[] = {
      {"10 rows of 20, column padding 4/4, viewport 100", false, {}, {0, 0, 4, 4}, 0, false},
      {"padded container and content, spacing 3", false, {4, 4, 4, 4}, {2, 6, 4, 8}, 3, false},
      {"mixed heights, uneven padding", false, {1, 2, 5, 3}, {0, 0, 7, 2}, 2, true},
      {"row, padded container and content", true, {4, 8, 2, 6}, {6, 2, 0, 0}, 3, false},
      {"row, mixed widths", true, {3, 3, 0, 0}, {5, 9, 1, 1}, 0, true},
  };
  const Rect window{0, 0, 100, 100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto size = [&c](std::size_t i) { return c.mixed ? (i % 3 == 0 ? 18.0f : (i % 3 == 1 ? 24.0f : 40.0f)) : 20.0f; };
    const LayoutTree virtual_tree = padded_list(c.horizontal, true, c.scroll_padding, c.content_padding, c.spacing, 10, size);
    const LayoutTree full_tree = padded_list(c.horizontal, false, c.scroll_padding, c.content_padding, c.spacing, 10, size);
    LayoutEngine engine;
    LayoutEngine full_engine;
    LayoutOutput out;
    LayoutOutput full;
    layout_root(full_engine, full_tree.root(), window, {}, {}, full);
    ASSERT_NE(full.scroll_view_of(1), nullptr);
    // The scroll range along the virtualized axis, taken from the full layout, bounds the offsets
    // tried below.
    const float range = c.horizontal ? full.scroll_view_of(1)->range_x : full.scroll_view_of(1)->range_y;
    ASSERT_GT(range, 0.0f);
    // Every whole offset from 0 to the range, and the range itself.
    for (float offset = 0.0f; offset <= range + 0.5f; offset += 1.0f) {
      // `fmin` keeps the last step from going past the range.
      const float at = std::fmin(offset, range);
      SCOPED_TRACE(at);
      const ScrollOffsets offsets{{1, c.horizontal ? ScrollOffset{at, 0} : ScrollOffset{0, at}}};
      layout_root(full_engine, full_tree.root(), window, offsets, {}, full);
      layout_root(engine, virtual_tree.root(), window, offsets, {}, out);
      ASSERT_TRUE(out.virtualized.contains(1));
      ASSERT_NE(out.scroll_view_of(1), nullptr);
      EXPECT_EQ(*out.scroll_view_of(1), *full.scroll_view_of(1)) << "the ranges agree";
      EXPECT_EQ(rect_of(out, 2), rect_of(full, 2));
      // The rows the full layout shows in the viewport, each at its place.
      const Rect viewport = full.scroll_view_of(1)->viewport;
      std::set<std::uint64_t> visible;
      for (std::uint64_t k = 0; k < 10; ++k) {
        const Rect r = rect_of(full, 100 + k);
        // A row counts as shown only if it overlaps the viewport strictly, so a row that only
        // touches an edge is not expected. This matches the range rule that a span ending at the
        // band start is excluded.
        const bool shows = c.horizontal ? (r.x1 > viewport.x0 && r.x0 < viewport.x1)
                                        : (r.y1 > viewport.y0 && r.y0 < viewport.y1);
        if (shows) visible.insert(k);
      }
      EXPECT_EQ(laid_out_rows(out, 100), visible);
      for (const auto k : laid_out_rows(out, 100)) EXPECT_EQ(rect_of(out, 100 + k), rect_of(full, 100 + k)) << "row " << k;
    }
  }
}

// The window of variable metrics by the plain reading: walk the spans from
// the first while they end at or before the band's start, then while they
// start before its end.
VirtualRange linear_visible_range(const VariableMetrics& v, float offset, float viewport, float overscan) {
  const std::uint64_t n = v.spans.size();
  if (n == 0) return {};
  VirtualRange out;
  const float total = std::fmax(v.total_extent, 0.0f);
  offset = std::isfinite(offset) ? std::fmin(std::fmax(offset, 0.0f), total) : 0.0f;
  viewport = std::fmax(viewport, 0.0f);
  const float s = std::fmin(std::fmax(offset - overscan, 0.0f), total);
  const float e = std::fmin(std::fmax(offset + viewport + overscan, 0.0f), total);
  std::uint64_t first = 0;
  while (first < n && v.spans[first].end <= s) ++first;
  std::uint64_t end = 0;
  while (end < n && v.spans[end].start < e) ++end;
  // An empty band, or one past the last span, gives first >= end. `first` is then capped at the
  // last index so the result is never empty.
  if (first >= end) {
    first = std::min(first, n - 1);
    end = std::min(first + 1, n);
    out.clamped = true;
  }
  out.first = first;
  out.end = end;
  out.start = s;
  out.end_position = std::fmax(s, e);
  return out;
}

TEST(MixedHeightScroll, TheWindowEqualsTheLinearSearchOverATableOfLists) {
  struct List {
    const char* name;
    std::size_t rows;
    std::function<float(std::size_t)> height;
    float spacing;
  };
  // Heights come from a fixed-seed linear congruential generator, so every run uses the same 3000
  // heights, each in 1..60.
  std::vector<float> random_heights(3000);
  std::uint32_t seed = 12345;
  for (float& h : random_heights) {
    seed = seed * 1664525u + 1013904223u;
    h = static_cast<float>(1 + (seed >> 8) % 60);
  }
  const List lists[] = {
      {"heights cycling 18, 24, 40", 1000, [](std::size_t i) { return std::array{18.0f, 24.0f, 40.0f}[i % 3]; }, 0},
      {"cycling with spacing 3", 1000, [](std::size_t i) { return std::array{18.0f, 24.0f, 40.0f}[i % 3]; }, 3},
      {"zero-height rows between", 400, [](std::size_t i) { return i % 2 == 0 ? 0.0f : 30.0f; }, 0},
      {"one tall row among short ones", 500, [](std::size_t i) { return i == 250 ? 5000.0f : 20.0f; }, 1},
      {"random heights 1..60", random_heights.size(), [&](std::size_t i) { return random_heights[i]; }, 2},
      {"two rows", 2, [](std::size_t i) { return i == 0 ? 10.0f : 50.0f; }, 0},
  };
  for (const List& list : lists) {
    SCOPED_TRACE(list.name);
    const LayoutTree tree = virtual_column(1, 2, 100, list.rows, list.height, 0, true, list.spacing);
    LayoutEngine engine;
    LayoutOutput out;
    layout_root(engine, tree.root(), Rect{0, 0, 200, 300}, {}, {}, out);
    ASSERT_EQ(engine.retained_metrics.size(), 1u);
    const auto& metrics = *engine.retained_metrics.begin()->second.metrics;
    ASSERT_TRUE(std::holds_alternative<VariableMetrics>(metrics));
    const auto& v = std::get<VariableMetrics>(metrics);
    const float total = v.total_extent;
    std::uint32_t pick = 7;
    for (int trial = 0; trial < 400; ++trial) {
      pick = pick * 1664525u + 1013904223u;
      // Offsets over the whole list and a little beyond both ends, span
      // edges exactly among them.
      float offset = static_cast<float>(pick >> 8) / 16777216.0f * (total + 200.0f) - 100.0f;
      // Every fourth trial lands exactly on a span end, which is where first and end are most
      // likely to be off by one.
      if (trial % 4 == 0) offset = v.spans[(pick >> 4) % v.spans.size()].end;
      const float viewport = trial % 5 == 0 ? 0.0f : 300.0f;
      const float overscan = trial % 3 == 0 ? 40.0f : 0.0f;
      SCOPED_TRACE(testing::Message() << "offset " << offset << " viewport " << viewport << " overscan " << overscan);
      // The two results are compared as whole values: indices, positions and the clamped flag.
      EXPECT_EQ(compute_visible_range(metrics, offset, viewport, overscan),
                linear_visible_range(v, offset, viewport, overscan));
    }
    // The passes that follow hit the cache: same metrics, same windows as the
    // full layout would give.
    const auto cached = engine.retained_metrics.begin()->second.metrics;
    for (const float offset : {0.0f, total / 3, total / 2, total - 300}) {
      layout_root(engine, tree.root(), Rect{0, 0, 200, 300}, {{1, ScrollOffset{0, offset}}}, {}, out);
      EXPECT_EQ(engine.retained_metrics.begin()->second.metrics, cached);
      ASSERT_TRUE(out.virtualized.contains(1));
      // The engine clamps the offset to the scroll range, total-300 for a 300-tall viewport, so
      // the reference is given the same clamped offset. Its overscan of 0 matches the 0 passed to
      // `virtual_column` above.
      const VirtualRange expected = linear_visible_range(v, std::fmax(std::fmin(offset, total - 300), 0.0f), 300, 0);
      EXPECT_EQ(out.virtualized.at(1).first_index, expected.first);
      EXPECT_EQ(out.virtualized.at(1).end_index, expected.end);
    }
  }
}

// Metrics that cannot place the children are judged once, when they are
// stored; every pass that hits them in the cache lays out fully.
TEST(MixedHeightScroll, InvalidMetricsFallBackOnEveryPassThatHitsThem) {
  // Rows of 20, 21, 22 and 23 give the correct spans 0..20, 20..41, 41..63 and 63..86. Each case
  // corrupts one part of that.
  const LayoutTree tree = virtual_column(1, 2, 100, 4, [](std::size_t i) { return 20.0f + static_cast<float>(i); });
  struct Case {
    const char* name;
    ScrollMetrics metrics;
  };
  VariableMetrics inverted = variable({{0, 20}, {20, 41}, {60, 43}, {63, 86}});
  VariableMetrics infinite = variable({{0, 20}, {20, 41}, {41, kInf}, {63, 86}});
  VariableMetrics short_spans = variable({{0, 20}, {20, 41}, {41, 63}});
  const Case cases[] = {{"an inverted span", inverted},
                        {"an infinite span", infinite},
                        {"a span short", short_spans},
                        {"uniform count off by one", uniform(3, 20, 20)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutEngine engine;
    LayoutOutput out;
    const Rect window{0, 0, 200, 50};
    layout_root(engine, tree.root(), window, {}, {}, out);
    ASSERT_EQ(engine.retained_metrics.size(), 1u);
    // The engine's own first pass stores metrics that can place the rows.
    EXPECT_TRUE(engine.retained_metrics.begin()->second.valid);
    const MetricsKey key = engine.retained_metrics.begin()->first;
    const ScrollOffsets none;
    // A pass built only to write into `engine`'s cache; it lays nothing out itself.
    LayoutPass seed{engine, none, out, nullptr, LayoutOptions{}};
    // Overwrites the valid entry under the same key; the returned entry is marked invalid.
    EXPECT_FALSE(store_metrics_cache(seed, key, nullptr, std::make_shared<const ScrollMetrics>(c.metrics)).valid);
    // Two passes check that the invalid entry is not dropped or rebuilt: each pass warns once and
    // lays out all 4 rows.
    for (int pass = 0; pass < 2; ++pass) {
      layout_root(engine, tree.root(), window, {{1, ScrollOffset{0, 10}}}, {}, out);
      EXPECT_EQ(count_message(out, t::kSpansInvalid), 1u);
      EXPECT_FALSE(out.virtualized.contains(1));
      EXPECT_EQ(laid_out_rows(out, 100).size(), 4u);
    }
  }
}

}  // namespace
}  // namespace layout_test
