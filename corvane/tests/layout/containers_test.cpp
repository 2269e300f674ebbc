/*
 * Lays out small trees through `layout_root` and checks the rectangles the engine assigns. Each
 * test builds a tree with the builder's begin/leaf/end calls, then `finish`. It runs one pass into
 * a `LayoutOutput` with a viewport rect and reads the rects by node id. Covered here: snapping of
 * the root to whole pixels, stack, grid, wrap and layer containers, and which diagnostics and
 * overflow records a pass keeps.
 */
#include "layout_fixture.h"

namespace layout_test {
namespace {

namespace t = warning_text;

// A 5 x 5 leaf that the root rect replaces, since the root takes the viewport.
LayoutTree single_leaf(std::uint64_t id = 1) {
  LayoutTreeBuilder b;
  b.leaf(id, Size{5, 5});
  return b.finish();
}

TEST(Snapping, RootTakesTheViewportSnappedToWholePixels) {
  struct Case {
    Rect viewport;
    Rect root;
  };
  // Consistent with all four cases, the origin is floored and the size rounded, and the far edge
  // is the origin plus the size. For example, -3.5 floors to -4, and a width of 7.5 rounds to 8,
  // so x1 is 4. A reversed rect gets width 0.
  const std::vector<Case> cases = {
      {{10.6f, 0, 20.4f, 10}, {10, 0, 20, 10}},  // width 9.8 rounds to 10
      {{0.5f, 0.5f, 100.5f, 50.5f}, {0, 0, 100, 50}},
      {{-3.5f, 2.2f, 4.0f, 3.7f}, {-4, 2, 4, 4}},  // 7.5 rounds away from zero
      {{30, 0, 10, 10}, {30, 0, 30, 10}},           // x1 < x0: width 0
  };
  for (const auto& c : cases) {
    LayoutEngine engine;
    LayoutOutput out;
    const LayoutTree tree = single_leaf();
    layout_root(engine, tree.root(), c.viewport, {}, {}, out);
    EXPECT_EQ(rect_of(out, 1), c.root);
  }
  // A degenerate viewport gives zero constraints to the root.
  LayoutEngine engine;
  LayoutOutput out;
  LayoutTreeBuilder b;
  b.leaf(1, Size{50, 50}, {});
  const LayoutTree tree = b.finish();
  layout_root(engine, tree.root(), Rect{30, 0, 10, 10}, {}, {}, out);
  // The reversed viewport pins the root's width at 0 while its height may still range from 0 to
  // 10.
  ASSERT_EQ(engine.retained_measures.size(), 1u);
  EXPECT_EQ(engine.retained_measures.begin()->first.constraints, (LayoutConstraints{0, 0, 0, 10}));
}

TEST(Snapping, PaddingLargerThanTheRectGivesAnEmptyContentBoxAtTheCorner) {
  LayoutTreeBuilder b;
  ContainerLayout stack = container(ContainerKind::Stack);
  // The leading insets are 30 and 25. With 40 x 40 to work with, the two horizontal insets of 30
  // leave no width and the vertical ones no height. The content box collapses to the point (30,
  // 25), and the child takes that empty rect.
  stack.padding = {30, 30, 25, 25};
  b.begin_container(1, stack);
  b.leaf(2, Size{});
  b.end_container();
  const LayoutTree tree = b.finish();
  LayoutEngine engine;
  LayoutOutput out;
  LayoutOptions options;
  options.diagnostics = true;
  options.record_content_boxes = true;
  layout_root(engine, tree.root(), Rect{0, 0, 40, 40}, {}, options, out);
  ASSERT_EQ(out.diagnostics.size(), 1u);
  EXPECT_EQ(out.diagnostics[0], (LayoutDiagnostic{1, Rect{30, 25, 30, 25}, DiagnosticKind::ContentBox}));
  EXPECT_EQ(rect_of(out, 2), (Rect{30, 25, 30, 25}));
}

TEST(StackLayout, FillsTheContentBoxOrAlignsHorizontally) {
  LayoutTreeBuilder b;
  ContainerLayout stack = container(ContainerKind::Stack);
  stack.cross_alignment = CrossAxisAlignment::Start;
  b.begin_container(1, stack);
  b.leaf(2, Size{});  // default placement
  b.leaf(3, Size{});
  // The fixed cross length gives a width of 50, centred in 200 at (200 - 50) / 2 = 75.
  ChildPlacement centered = place(MainLength::fill(1), CrossLength::fixed(50));
  centered.align_self = CrossAxisAlignment::Center;
  b.leaf(4, Size{}, centered);
  // The trailing horizontal margin of 7 puts the 20-wide child at 200 - 7 - 20 = 173.
  ChildPlacement ended = place(MainLength::fill(1), CrossLength::automatic());
  ended.align_self = CrossAxisAlignment::End;
  ended.margins = {0, 7, 9, 9};  // vertical margins play no part
  b.leaf(5, Size{20, 10}, ended);
  b.end_container();
  const LayoutTree tree = b.finish();
  LayoutEngine engine;
  LayoutOutput out;
  layout_root(engine, tree.root(), Rect{0, 0, 200, 100}, {}, {}, out);
  // Children with the default placement fill the whole 200 x 100 content box.
  EXPECT_EQ(rect_of(out, 2), (Rect{0, 0, 200, 100}));
  EXPECT_EQ(rect_of(out, 3), (Rect{0, 0, 200, 100}));
  EXPECT_EQ(rect_of(out, 4), (Rect{75, 0, 125, 50}));
  EXPECT_EQ(rect_of(out, 5), (Rect{173, 0, 193, 10}));
}

TEST(GridLayout, PlacesRowByRowAndRecordsVerticalOverflow) {
  LayoutTreeBuilder b;
  ContainerLayout grid = container(ContainerKind::Grid);
  grid.grid_columns = 3;
  grid.grid_spacing = {10, 5};
  grid.cross_alignment = CrossAxisAlignment::Start;
  grid.main_alignment = MainAxisAlignment::End;
  b.begin_container(1, grid);
  for (std::uint64_t i = 0; i < 7; ++i) {
    ChildPlacement p = place(MainLength::automatic());
    if (i == 1) p.align_self = CrossAxisAlignment::Center;
    if (i == 2) p.align_self = CrossAxisAlignment::Stretch;
    b.leaf(10 + i, Size{40, i == 4 ? 30.0f : 20.0f}, p);
  }
  b.end_container();
  const LayoutTree tree = b.finish();
  LayoutEngine engine;
  LayoutOutput out;
  // Three columns in 320 with 10 of spacing are each (320 - 2 * 10) / 3 = 100 wide. Every row is
  // as high as the tallest child, 30. Cross alignment positions a child across its column; Center
  // and Stretch override it for one child each. Main alignment End moves a child to the cell's
  // bottom.
  layout_root(engine, tree.root(), Rect{0, 0, 320, 80}, {}, {}, out);
  // Columns 100 wide at 0, 110, 220; one row height 30; children aligned to the cell bottom.
  EXPECT_EQ(rect_of(out, 10), (Rect{0, 10, 40, 30}));
  EXPECT_EQ(rect_of(out, 11), (Rect{140, 10, 180, 30}));
  EXPECT_EQ(rect_of(out, 12), (Rect{220, 10, 320, 30}));
  EXPECT_EQ(rect_of(out, 13), (Rect{0, 45, 40, 65}));
  EXPECT_EQ(rect_of(out, 14), (Rect{110, 35, 150, 65}));
  // Third row starts at 70 and ends below the content box (3 * 30 + 2 * 5 = 100 > 80).
  EXPECT_EQ(rect_of(out, 16), (Rect{0, 80, 40, 100}));
  // The overflow is recorded on the vertical axis only, with the Shrink policy, and warns once.
  EXPECT_EQ(out.overflows.at(1), (NodeOverflow{false, true, OverflowPolicy::Shrink}));
  EXPECT_EQ(count_message(out, t::kNodeOverflowed), 1u);
}

// Zero columns act as one, so the children stack at full width and, at 20 of 100, nothing
// overflows.
TEST(GridLayout, ZeroColumnsIsOneColumn) {
  LayoutTreeBuilder b;
  ContainerLayout grid = container(ContainerKind::Grid);
  grid.grid_columns = 0;
  b.begin_container(1, grid);
  b.leaf(2, Size{10, 10}, place(MainLength::fill(1)));
  b.leaf(3, Size{10, 10}, place(MainLength::fill(1)));
  b.end_container();
  const LayoutTree tree = b.finish();
  LayoutEngine engine;
  LayoutOutput out;
  layout_root(engine, tree.root(), Rect{0, 0, 50, 100}, {}, {}, out);
  EXPECT_EQ(rect_of(out, 2), (Rect{0, 0, 50, 10}));
  EXPECT_EQ(rect_of(out, 3), (Rect{0, 10, 50, 20}));
  EXPECT_TRUE(out.overflows.empty());
}

TEST(WrapLayout, BreaksLinesAndKeepsAnOversizedFirstItem) {
  LayoutTreeBuilder b;
  ContainerLayout wrap = container(ContainerKind::Wrap);
  wrap.wrap_spacing = {10, 4};
  b.begin_container(1, wrap);
  const ChildPlacement automatic = place(MainLength::automatic(), CrossLength::automatic());
  b.leaf(2, Size{40, 10}, automatic);
  b.leaf(3, Size{40, 12}, automatic);
  b.leaf(4, Size{40, 10}, automatic);
  b.leaf(5, Size{150, 10}, automatic);  // wider than the box: alone on its line
  ChildPlacement margined = automatic;
  margined.margins = {3, 0, 2, 0};
  b.leaf(6, Size{20, 10}, margined);
  b.end_container();
  const LayoutTree tree = b.finish();
  LayoutEngine engine;
  LayoutOutput out;
  // Spacing is 10 between items and 4 between lines. Line one holds 40 + 10 + 40 = 90 of the 100,
  // and its height is 12, so line two starts at 16. The 150-wide item breaks to a line of its own
  // at 30. The last item starts a line at 44, shifted by its margins of 3 and 2.
  layout_root(engine, tree.root(), Rect{0, 0, 100, 40}, {}, {}, out);
  EXPECT_EQ(rect_of(out, 2), (Rect{0, 0, 40, 10}));
  EXPECT_EQ(rect_of(out, 3), (Rect{50, 0, 90, 12}));
  EXPECT_EQ(rect_of(out, 4), (Rect{0, 16, 40, 26}));
  EXPECT_EQ(rect_of(out, 5), (Rect{0, 30, 150, 40}));
  EXPECT_EQ(rect_of(out, 6), (Rect{3, 46, 23, 56}));
  // Content ends at 56, past the 40-high box, so a vertical overflow is recorded. The 150-wide
  // item sets no horizontal flag.
  EXPECT_EQ(out.overflows.at(1), (NodeOverflow{false, true, OverflowPolicy::Shrink}));
}

TEST(LayerLayout, PlacesOnlyTheFirstChildAtItsOffset) {
  LayoutTreeBuilder b;
  ContainerLayout layer = container(ContainerKind::Layer);
  layer.padding = {2, 0, 3, 0};
  layer.layer_offset = {10, 20};
  layer.layer_size = {-5, kNaN};
  b.begin_container(1, layer);
  b.leaf(2, Size{50, 50}, place(MainLength::fixed(80)));
  b.leaf(3, Size{50, 50});
  b.end_container();
  const LayoutTree tree = b.finish();
  LayoutEngine engine;
  LayoutOutput out;
  layout_root(engine, tree.root(), Rect{0, 0, 100, 100}, {}, {}, out);
  // The first child is placed at the layer offset plus the leading padding, (12, 23). The layer
  // size of (-5, NaN) gives it no extent, and its fixed 80 does not apply.
  EXPECT_EQ(rect_of(out, 2), (Rect{12, 23, 12, 23}));
  // Children after the first get no rect at all.
  EXPECT_EQ(out.rect_of(3), nullptr);
}

TEST(Diagnostics, SwitchesAndFilterDecideWhatIsRecorded) {
  // Column 1 > leaf 2 (margins) and leaf 3; leaf 2 is measured bigger than its rect.
  auto build = [] {
    LayoutTreeBuilder b;
    ContainerLayout column = container(ContainerKind::Column);
    column.padding = {1, 1, 1, 1};
    b.begin_container(1, column);
    ChildPlacement p = place(MainLength::fixed(10));
    p.margins = {2, 2, 0, 0};
    b.leaf(2, Size{500, 500}, p);
    b.leaf(3, Size{4, 4}, place(MainLength::fixed(10)));
    b.end_container();
    return b.finish();
  };
  // One tree and one output are reused across the three passes; each pass's diagnostics are
  // checked on their own.
  const LayoutTree tree = build();
  auto kinds = [](const LayoutOutput& out, std::uint64_t node) {
    std::vector<DiagnosticKind> k;
    for (const auto& d : out.diagnostics)
      if (d.node == node) k.push_back(d.kind);
    return k;
  };
  using K = DiagnosticKind;
  LayoutEngine engine;
  LayoutOutput out;
  {
    SCOPED_TRACE("diagnostics off: nothing, whatever the other flags say");
    // The first flag is the master switch: with it off, no diagnostics are recorded whatever the
    // other flags say. Warnings are still produced.
    layout_root(engine, tree.root(), Rect{0, 0, 50, 50}, {}, {false, true, true, true, true, true}, out);
    EXPECT_TRUE(out.diagnostics.empty());
    EXPECT_FALSE(out.warnings.empty());
  }
  {
    SCOPED_TRACE("everything on, no filter");
    layout_root(engine, tree.root(), Rect{0, 0, 50, 50}, {}, {true, true, true, true, true, true}, out);
    EXPECT_EQ(kinds(out, 1), (std::vector<K>{K::NodeRect, K::MeasuredRect, K::ContentBox}));
    EXPECT_EQ(kinds(out, 2), (std::vector<K>{K::MarginBox, K::NodeRect, K::MeasuredRect}));
    // The measured rect is cut to the node's rect; the margin box grows by the margins.
    EXPECT_EQ(out.diagnostics[3], (LayoutDiagnostic{2, Rect{1, 1, 49, 11}, K::MarginBox}));
    EXPECT_EQ(out.diagnostics[4], (LayoutDiagnostic{2, Rect{3, 1, 47, 11}, K::NodeRect}));
    EXPECT_EQ(out.diagnostics[5], (LayoutDiagnostic{2, Rect{3, 1, 47, 11}, K::MeasuredRect}));
  }
  {
    SCOPED_TRACE("debug-layout options with a filter, used for one pass");
    engine.diagnostics_filter = {3};
    // The filter limits one pass to node 3, where the debug-layout preset records only the node
    // rect. The pass empties the filter, so the next pass records for every node again.
    layout_root(engine, tree.root(), Rect{0, 0, 50, 50}, {}, LayoutOptions::debug_layout(), out);
    EXPECT_TRUE(kinds(out, 1).empty());
    EXPECT_TRUE(kinds(out, 2).empty());
    EXPECT_EQ(kinds(out, 3), (std::vector<K>{K::NodeRect}));
    EXPECT_TRUE(engine.diagnostics_filter.empty());
    layout_root(engine, tree.root(), Rect{0, 0, 50, 50}, {}, LayoutOptions::debug_layout(), out);
    EXPECT_EQ(kinds(out, 1), (std::vector<K>{K::NodeRect}));
  }
}

TEST(Diagnostics, OverflowRecordsKeepTheLastEntryAndEveryWarning) {
  PassFixture f;
  // The first flag enables diagnostics and the last records overflow outlines; the rest are off.
  f.pass.options = {true, false, false, false, false, true};
  f.output.rects[9] = Rect{1, 2, 3, 4};
  record_node_overflow(f.pass, 9, OverflowPolicy::Scroll, true, false);
  record_node_overflow(f.pass, 9, OverflowPolicy::Fit, false, true);
  // A second record for the same node replaces the entry, so the map keeps the last policy and
  // flags. Each call still adds a warning and an outline.
  EXPECT_EQ(f.output.overflows.size(), 1u);
  EXPECT_EQ(f.output.overflows.at(9), (NodeOverflow{false, true, OverflowPolicy::Fit}));
  EXPECT_EQ(f.count(t::kNodeOverflowed), 2u);
  EXPECT_EQ(f.output.overflowed, (std::set<std::uint64_t>{9}));
  ASSERT_EQ(f.output.diagnostics.size(), 2u);
  EXPECT_EQ(f.output.diagnostics[0], (LayoutDiagnostic{9, Rect{1, 2, 3, 4}, DiagnosticKind::OverflowRect}));
  // Without a rect there is no outline.
  record_node_overflow(f.pass, 10, OverflowPolicy::Fit, false, true);
  // Node 10 has no rect, so its overflow adds no outline.
  EXPECT_EQ(f.output.diagnostics.size(), 2u);
}

}  // namespace
}  // namespace layout_test
