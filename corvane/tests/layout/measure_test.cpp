/*
 * Tests node measurement and its caches: the per-pass cache keyed by node and constraints, the
 * engine's retained cache carried across layout_root calls, and the size each container kind
 * reports. Single-step cases call measure_node_cached on a PassFixture and read measure_count,
 * which grows only when a size is actually computed, not on a cache hit. Multi-pass cases reuse
 * one engine and one output across layout_root calls, so a later pass can be compared with an
 * earlier one.
 */
#include "layout_fixture.h"

namespace layout_test {
namespace {

namespace t = warning_text;

TEST(MeasureCache, LeafMeasurementClampsAndHitsTheCache) {
  LayoutTreeBuilder b;
  b.leaf(5, Size{40, 20});
  const LayoutTree tree = b.finish();
  PassFixture f;
  // Max width 30 cuts the declared width 40; the infinite max height is what raises the warnings
  // counted below.
  const LayoutConstraints c{0, 30, 0, kInf};
  EXPECT_EQ(measure_node_cached(tree.root(), c, f.pass), (Size{30, 20}));
  EXPECT_EQ(f.output.measure_count, 1u);
  // Sanitizing, then each of the two clamp_size calls.
  EXPECT_EQ(f.count(t::kMaxHeightNonFinite), 3u);
  EXPECT_EQ(f.output.warnings.size(), 3u);

  // A hit sanitizes again (one more warning) but computes nothing.
  EXPECT_EQ(measure_node_cached(tree.root(), c, f.pass), (Size{30, 20}));
  EXPECT_EQ(f.output.measure_count, 1u);
  EXPECT_EQ(f.count(t::kMaxHeightNonFinite), 4u);

  // Constraints that differ only in the sign of a zero are another key.
  EXPECT_EQ(measure_node_cached(tree.root(), LayoutConstraints{-0.0f, 30, 0, kInf}, f.pass), (Size{30, 20}));
  EXPECT_EQ(f.output.measure_count, 2u);
  // Both the +0 and the -0 entries stay in current_measures; the second did not replace the first.
  EXPECT_EQ(f.engine.current_measures.size(), 2u);
}

TEST(MeasureCache, ContainerMeasuredOncePerPassUnderSameConstraints) {
  LayoutTreeBuilder b;
  b.begin_container(1, container(ContainerKind::Row, 2));
  b.leaf(2, Size{10, 5}, place(MainLength::automatic(), CrossLength::automatic()));
  b.leaf(3, Size{20, 8}, place(MainLength::automatic(), CrossLength::automatic()));
  b.end_container();
  const LayoutTree tree = b.finish();
  PassFixture f;
  const LayoutConstraints c{0, 100, 0, 50};
  // Row width is 10 + spacing 2 + 20 = 32; its height is the taller leaf, 8.
  EXPECT_EQ(measure_node_cached(tree.root(), c, f.pass), (Size{32, 8}));
  EXPECT_EQ(f.output.measure_count, 3u);  // the row and its two leaves
  // Same node and constraints: answered from the cache, so the count stays at 3.
  EXPECT_EQ(measure_node_cached(tree.root(), c, f.pass), (Size{32, 8}));
  EXPECT_EQ(f.output.measure_count, 3u);
}

// Root Stack 1 > Column 2 (sized by its measurement) > leaves 3 (and 4 when
// `with_second`), each Auto on both axes.
LayoutTree sized_by_content(Size leaf, bool with_second = true) {
  LayoutTreeBuilder b;
  ContainerLayout stack = container(ContainerKind::Stack);
  stack.cross_alignment = CrossAxisAlignment::Start;
  b.begin_container(1, stack);
  ContainerLayout column = container(ContainerKind::Column);
  column.cross_alignment = CrossAxisAlignment::Start;
  b.begin_container(2, column, place(MainLength::fill(1), CrossLength::automatic()));
  b.leaf(3, leaf, place(MainLength::automatic(), CrossLength::automatic()));
  if (with_second) b.leaf(4, Size{1, 1}, place(MainLength::automatic(), CrossLength::automatic()));
  b.end_container();
  b.end_container();
  return b.finish();
}

TEST(MeasureCache, RetainedEntriesAgeOutWhenNotUsed) {
  LayoutEngine engine;
  LayoutOutput out;
  const ScrollOffsets offsets;
  const Rect viewport{0, 0, 200, 100};
  auto retained_ids = [&] {
    std::set<std::uint64_t> ids;
    // Keys carry the node id, so several constraint entries for one node collapse into one id in
    // the set.
    for (const auto& [key, size] : engine.retained_measures) ids.insert(key.node);
    return ids;
  };
  const LayoutTree first = sized_by_content(Size{40, 20});
  layout_root(engine, first.root(), viewport, offsets, {}, out);
  EXPECT_EQ(retained_ids(), (std::set<std::uint64_t>{1, 2, 3, 4}));
  const std::uint64_t misses = out.measure_count;
  EXPECT_GT(misses, 0u);

  // The same tree again: everything comes from the retained cache.
  layout_root(engine, first.root(), viewport, offsets, {}, out);
  // The shared output reads 0 here, so layout_root restarts measure_count for each pass and every
  // size in this pass came from retained entries.
  EXPECT_EQ(out.measure_count, 0u);

  // Leaf 4 is gone in the next pass, and so are its entries.
  const LayoutTree second = sized_by_content(Size{40, 20}, false);
  layout_root(engine, second.root(), viewport, offsets, {}, out);
  // Entries this pass did not use are dropped, so node 4 disappears while 1 to 3 remain.
  EXPECT_EQ(retained_ids(), (std::set<std::uint64_t>{1, 2, 3}));
}

TEST(MeasureCache, LeafWithNewDeclaredSizeIsMeasuredAgainAndAncestorsFollow) {
  LayoutEngine engine;
  LayoutOutput out;
  const ScrollOffsets offsets;
  const Rect viewport{0, 0, 200, 100};
  const LayoutTree before = sized_by_content(Size{40, 20});
  layout_root(engine, before.root(), viewport, offsets, {}, out);
  EXPECT_EQ(rect_of(out, 3), (Rect{0, 0, 40, 20}));
  // Column height is leaf 3's 20 plus leaf 4's 1; its width is the wider leaf, 40.
  EXPECT_EQ(rect_of(out, 2), (Rect{0, 0, 40, 21}));

  // Same ids, same placements: only the leaf's declared size changed.
  const LayoutTree after = sized_by_content(Size{60, 30});
  layout_root(engine, after.root(), viewport, offsets, {}, out);
  EXPECT_EQ(rect_of(out, 3), (Rect{0, 0, 60, 30}));
  // The new declared size does not reuse the old 40 x 21 for column 2; it now measures 60 x 31.
  EXPECT_EQ(rect_of(out, 2), (Rect{0, 0, 60, 31}));
  EXPECT_GT(out.measure_count, 0u);
}

TEST(Measure, ContainerKinds) {
  PassFixture f;
  {
    SCOPED_TRACE("grid: 5 children in 2 columns make 3 rows");
    LayoutTreeBuilder b;
    ContainerLayout grid = container(ContainerKind::Grid);
    grid.grid_columns = 2;
    grid.grid_spacing = {6, 4};
    grid.padding = {1, 2, 3, 4};
    b.begin_container(1, grid);
    // Only cell 2 declares 30, yet the expected height counts 30 for all three rows, so rows share
    // one height here; width is the full max width 100.
    for (std::uint64_t i = 0; i < 5; ++i) b.leaf(10 + i, Size{10, i == 2 ? 30.0f : 12.0f});
    b.end_container();
    const LayoutTree tree = b.finish();
    // Column width (100 - 3 - 6) / 2 = 45.5; content height 3 * 30 + 2 * 4.
    EXPECT_EQ(measure_node_cached(tree.root(), {0, 100, 0, 500}, f.pass), (Size{100, 98 + 7}));
  }
  {
    SCOPED_TRACE("grid with 0 columns is one column");
    LayoutTreeBuilder b;
    ContainerLayout grid = container(ContainerKind::Grid);
    grid.grid_columns = 0;
    b.begin_container(2, grid);
    for (std::uint64_t i = 0; i < 3; ++i) b.leaf(20 + i, Size{10, 10});
    b.end_container();
    const LayoutTree tree = b.finish();
    // With 0 columns each of the three 10-tall leaves takes its own row: 30 high at the full width
    // 50.
    EXPECT_EQ(measure_node_cached(tree.root(), {0, 50, 0, 500}, f.pass), (Size{50, 30}));
  }
  {
    SCOPED_TRACE("wrap: three 40-wide items in 100 make two lines");
    LayoutTreeBuilder b;
    ContainerLayout wrap = container(ContainerKind::Wrap);
    wrap.wrap_spacing = {10, 5};
    b.begin_container(3, wrap);
    for (std::uint64_t i = 0; i < 3; ++i) b.leaf(30 + i, Size{40, 12}, place(MainLength::automatic(), CrossLength::automatic()));
    b.end_container();
    const LayoutTree tree = b.finish();
    EXPECT_EQ(measure_node_cached(tree.root(), {0, 100, 0, 500}, f.pass), (Size{90, 12 + 5 + 12}));
  }
  {
    SCOPED_TRACE("layer measures as its padding alone");
    LayoutTreeBuilder b;
    ContainerLayout layer = container(ContainerKind::Layer);
    layer.padding = {2, 3, 4, 5};
    layer.layer_size = {500, 500};
    b.begin_container(4, layer);
    b.leaf(40, Size{300, 300});
    b.end_container();
    const LayoutTree tree = b.finish();
    // The expected size is left 2 + right 3 and top 4 + bottom 5; neither the 300 x 300 child nor
    // layer_size adds anything.
    EXPECT_EQ(measure_node_cached(tree.root(), {0, 1000, 0, 1000}, f.pass), (Size{5, 9}));
  }
  {
    SCOPED_TRACE("stack: largest outer size, limited to the space");
    LayoutTreeBuilder b;
    b.begin_container(5, container(ContainerKind::Stack));
    ChildPlacement margined = place(MainLength::fill(1));
    margined.margins = {5, 5, 1, 1};
    b.leaf(50, Size{20, 10}, margined);
    b.leaf(51, Size{10, 300});
    b.end_container();
    const LayoutTree tree = b.finish();
    // Child 50 is 20 + 5 + 5 wide and 10 + 1 + 1 tall; child 51's height 300 is cut to the max
    // 100, and the width is the larger 30.
    EXPECT_EQ(measure_node_cached(tree.root(), {0, 100, 0, 100}, f.pass), (Size{30, 100}));
  }
}

TEST(Measure, ScrollAsksForAllSpaceAndUnboundedBecomesZeroForTheCaller) {
  LayoutTreeBuilder b;
  b.begin_container(1, container(ContainerKind::Column));
  ContainerLayout scroll = container(ContainerKind::Scroll);
  scroll.overflow = OverflowPolicy::Scroll;
  b.begin_container(2, scroll, place(MainLength::automatic(), CrossLength::automatic()));
  b.leaf(3, Size{10, 1000});
  b.end_container();
  b.end_container();
  const LayoutTree tree = b.finish();
  PassFixture f;
  // Measured directly, the scroll container reports the full max width 80 and the unbounded max
  // height as it is.
  const Size s = measure_node_cached(tree.root().child(0), {0, 80, 0, kInf}, f.pass);
  EXPECT_EQ(s.width, 80.0f);
  EXPECT_EQ(s.height, kInf);

  // The column asking for its Auto child's height gets 0 and a warning.
  f.output.warnings.clear();
  // Measuring the Column puts its Auto scroll child's infinite height through the non-finite
  // check, which turns it into 0.
  const Size column = measure_node_cached(tree.root(), {0, 80, 0, kInf}, f.pass);
  EXPECT_EQ(column.height, 0.0f);
  EXPECT_GE(f.count(t::kNonFiniteSize), 1u);
}

}  // namespace
}  // namespace layout_test
