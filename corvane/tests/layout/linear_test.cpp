/*
 * Tests the Row layout steps one at a time and then through layout_root: sharing fill space by
 * weight, shrinking overflowing children, main-axis alignment offsets, each overflow policy and
 * full child placement with padding, margins and cross alignment. Most cases build a Row with root
 * id 1 and leaves 2, 3, ... through row_of, and single-step calls get their LinearItem values from
 * items_of. Table-driven cases run under SCOPED_TRACE, so a failing row names itself.
 */
#include "layout_fixture.h"

namespace layout_test {
namespace {

namespace t = warning_text;

// A Row of leaves with the given placements, ids 2, 3, ...
LayoutTree row_of(const std::vector<ChildPlacement>& children, ContainerLayout layout = container(ContainerKind::Row)) {
  // Leaves declare size 0 x 0, so only their placements decide how they lay out.
  LayoutTreeBuilder b;
  b.begin_container(1, layout);
  std::uint64_t id = 2;
  for (const auto& p : children) b.leaf(id++, Size{0, 0}, p);
  b.end_container();
  return b.finish();
}

// One item per root child in child order, so item i lines up with placement i of a case.
std::vector<LinearItem> items_of(const LayoutTree& tree) {
  std::vector<LinearItem> items;
  for (const LayoutNode child : tree.root().children()) items.push_back(LinearItem{child, {}, 0.0f, 0.0f});
  return items;
}

ChildPlacement fill_with_max(float weight, float max_width) {
  ChildPlacement p = place(MainLength::fill(weight));
  p.constraints.max_width = max_width;
  return p;
}

TEST(DistributeFillSpace, SharesByWeightWithinLimits) {
  struct Case {
    const char* name;
    std::vector<ChildPlacement> children;
    float remaining;
    float total_weight;
    std::vector<float> shares;
  };
  // In the frozen case equal weights would give 50 each; the first is capped at max_width 30 and
  // the remaining 70 goes to the second. The minimum case likewise lifts the first to 80 and
  // leaves 20.
  const std::vector<Case> cases = {
      {"weights 1 and 3", {place(MainLength::fill(1)), place(MainLength::fill(3))}, 100, 4, {25, 75}},
      {"first frozen at its maximum, second takes the rest",
       {fill_with_max(1, 30), place(MainLength::fill(1))}, 100, 2, {30, 70}},
      {"all weights 0", {place(MainLength::fill(0)), place(MainLength::fill(0))}, 100, 0, {0, 0}},
      {"no space left", {place(MainLength::fill(1)), place(MainLength::fill(2))}, 0, 3, {0, 0}},
      {"non-fill items keep 0", {place(MainLength::fixed(10)), place(MainLength::fill(1))}, 50, 1, {0, 50}},
      {"minimum raises a share",
       {[] {
          ChildPlacement p = place(MainLength::fill(1));
          p.constraints.min_width = 80;
          return p;
        }(),
        place(MainLength::fill(1))},
       100, 2, {80, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LayoutTree tree = row_of(c.children);
    auto items = items_of(tree);
    // Scratch starts with stale entries; the expected shares hold only if distribute_fill_space
    // does not read what it already holds.
    std::vector<std::size_t> scratch{7, 7, 7};
    distribute_fill_space(true, c.remaining, c.total_weight, items, scratch);
    ASSERT_EQ(items.size(), c.shares.size());
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_FLOAT_EQ(items[i].share, c.shares[i]) << "item " << i;
  }
}

TEST(ShrinkOverflow, ReducesFillThenAutoThenShrinkableFixed) {
  ChildPlacement fill = place(MainLength::fill(1));
  fill.constraints.min_width = 10;
  ChildPlacement fixed_shrinkable = place(MainLength::fixed(50));
  fixed_shrinkable.shrinkable = true;
  const LayoutTree tree =
      row_of({fill, place(MainLength::automatic()), fixed_shrinkable, place(MainLength::fixed(50)),
              place(MainLength::fraction(0.5f))});
  const auto items = items_of(tree);
  struct Case {
    const char* name;
    float available;
    float extra;
    std::vector<float> sizes;
    float remaining;
  };
  // With no extra space 250 fits in 300 and -50 comes back as slack. In the minimums case the
  // excess is 250 - 50 = 200; fill gives 40, auto 50 and the shrinkable fixed item 50, so 60 still
  // overflows while the plain fixed and fraction items keep 50.
  const std::vector<Case> cases = {
      // Excess 60: the fill item gives 40, the auto item 20.
      {"fits after two passes", 200, 10, {10, 30, 50, 50, 50}, 0},
      {"nothing to do", 300, 0, {50, 50, 50, 50, 50}, -50},
      // Only fill (to 10), auto (to 0) and the shrinkable fixed item (to 0) give way.
      {"minimums stop the shrinking", 50, 0, {10, 0, 0, 50, 50}, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from 50 per item, so the resulting sizes show exactly which items gave
    // way.
    std::vector<float> sizes{50, 50, 50, 50, 50};
    EXPECT_FLOAT_EQ(shrink_overflow(true, c.available, items, sizes, c.extra), c.remaining);
    EXPECT_EQ(sizes, c.sizes);
  }
}

TEST(DistributeMainAxis, AlignmentTable) {
  using A = MainAxisAlignment;
  struct Case {
    A alignment;
    float available, used, gap;
    std::size_t count;
    MainAxisDistribution expected;
  };
  // Expected pairs are read here as leading offset and gap, and used already counts the spacing.
  // SpaceAround with free 40 gives each child 20, half at each edge: start 10, gap 10 + 20 = 30.
  // SpaceEvenly with free 30 makes three slots of 10: start 10, gap 20.
  const std::vector<Case> cases = {
      {A::Start, 100, 60, 10, 2, {0, 10}},
      {A::Start, 100, 60, 10, 1, {0, 0}},
      {A::Center, 100, 60, 10, 2, {20, 10}},
      {A::End, 100, 60, 10, 3, {40, 10}},
      {A::End, 50, 60, 10, 3, {0, 10}},  // no negative free space
      // 30 and 20 px children with spacing 10 in 100 px: used 60, free 40.
      {A::SpaceBetween, 100, 60, 10, 2, {0, 50}},
      {A::SpaceAround, 100, 60, 10, 2, {10, 30}},
      {A::SpaceEvenly, 100, 70, 10, 2, {10, 20}},
      // A single child sits at the start.
      {A::SpaceBetween, 100, 30, 10, 1, {0, 0}},
      {A::SpaceAround, 100, 30, 10, 1, {0, 0}},
      {A::SpaceEvenly, 100, 30, 10, 1, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.alignment));
    EXPECT_EQ(distribute_main_axis(c.alignment, c.available, c.used, c.gap, c.count), c.expected);
  }
}

struct PolicyCase {
  const char* name;
  OverflowPolicy policy;
  std::vector<float> widths;  // laid-out widths of children 2 and 3
  std::vector<std::string_view> policy_warnings;
  bool overflow_recorded;
};

TEST(LinearOverflowPolicy, EachPolicyWithItsWarning) {
  // A 200 px row holds fixed 300 and 100 children; neither is shrinkable, so Shrink, Scroll and
  // Wrap keep 300 and 100 and record horizontal overflow, while Fit scales both by 200 / 400 to
  // 150 and 50 and records none.
  const std::vector<PolicyCase> cases = {
      {"shrink (only shrinkable fixed children give way)", OverflowPolicy::Shrink, {300, 100}, {}, true},
      {"scroll keeps the sizes", OverflowPolicy::Scroll, {300, 100}, {t::kDelegatedToScroll}, true},
      {"wrap is warned and shrinks", OverflowPolicy::Wrap, {300, 100}, {t::kWrapPolicyUnsupported}, true},
      {"fit scales to the space", OverflowPolicy::Fit, {150, 50}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContainerLayout row = container(ContainerKind::Row);
    row.overflow = c.policy;
    const LayoutTree tree = row_of({place(MainLength::fixed(300)), place(MainLength::fixed(100))}, row);
    LayoutEngine engine;
    LayoutOutput out;
    layout_root(engine, tree.root(), Rect{0, 0, 200, 20}, {}, {}, out);
    EXPECT_FLOAT_EQ(rect_of(out, 2).width(), c.widths[0]);
    EXPECT_FLOAT_EQ(rect_of(out, 3).width(), c.widths[1]);
    std::vector<std::string_view> policy_warnings;
    for (const auto& w : out.warnings) {
      // The generic overflow notice is counted on its own below; only the policy-specific warnings
      // are collected here.
      if (w.code == LayoutWarningCode::Overflow && w.message == t::kNodeOverflowed) continue;
      if (w.code == LayoutWarningCode::Overflow || w.code == LayoutWarningCode::UnsupportedPolicy) {
        EXPECT_EQ(w.node, 1u);
        policy_warnings.push_back(w.message);
      }
    }
    EXPECT_EQ(policy_warnings, c.policy_warnings);
    EXPECT_EQ(count_message(out, t::kNodeOverflowed), c.overflow_recorded ? 1u : 0u);
    if (c.overflow_recorded) {
      ASSERT_TRUE(out.overflows.contains(1));
      // Only the row's horizontal main axis overflowed, and the entry carries the policy in force.
      EXPECT_EQ(out.overflows.at(1), (NodeOverflow{true, false, c.policy}));
      EXPECT_TRUE(out.overflowed.contains(1));
    } else {
      EXPECT_FALSE(out.overflows.contains(1));
    }
  }
}

TEST(LinearLayout, PlacesChildrenWithFillShareGapsAndCrossAlignment) {
  ContainerLayout row = container(ContainerKind::Row, 10);
  row.padding = {5, 5, 2, 2};
  row.cross_alignment = CrossAxisAlignment::Start;
  ChildPlacement margined = place(MainLength::fixed(30), CrossLength::fixed(20));
  margined.margins = {4, 6, 3, 3};
  ChildPlacement centered = place(MainLength::fill(1), CrossLength::fixed(10));
  centered.align_self = CrossAxisAlignment::Center;  // margins ignored
  centered.margins = {0, 0, 7, 0};
  ChildPlacement ended = place(MainLength::fixed(20), CrossLength::fixed(10));
  ended.align_self = CrossAxisAlignment::End;
  ended.margins = {0, 0, 0, 4};
  ChildPlacement stretched = place(MainLength::fixed(20), CrossLength::fixed(5));
  stretched.align_self = CrossAxisAlignment::Stretch;  // ignores length and constraints
  stretched.constraints.max_height = 3;
  stretched.margins = {0, 0, 1, 2};
  const LayoutTree tree = row_of({margined, centered, ended, stretched}, row);
  LayoutEngine engine;
  LayoutOutput out;
  layout_root(engine, tree.root(), Rect{0, 0, 210, 44}, {}, {}, out);
  // Content box 200 x 40 at (5, 2); fixed 30 + 20 + 20, margins 10, gaps 30:
  // the fill child gets 200 - 110 = 90.
  EXPECT_EQ(rect_of(out, 2), (Rect{9, 5, 39, 25}));
  // Child 3 begins after child 2's right margin 6 and the gap: 39 + 6 + 10 = 55. Centering 10 px
  // in the 40 px content gives y 2 + 15 = 17, and its top margin 7 plays no part.
  EXPECT_EQ(rect_of(out, 3), (Rect{55, 17, 145, 27}));
  // End alignment puts the bottom at 42 minus its bottom margin 4, so 38, and the top at 28.
  EXPECT_EQ(rect_of(out, 4), (Rect{155, 28, 175, 38}));
  // Stretch runs from 2 + top margin 1 to 42 - bottom margin 2, a height of 37 that overrides both
  // the fixed 5 and max_height 3.
  EXPECT_EQ(rect_of(out, 5), (Rect{185, 3, 205, 40}));
  // The last child ends at 205, the right edge of the content box, so nothing overflows.
  EXPECT_TRUE(out.overflows.empty());
}

TEST(LinearLayout, MeasuredRowWithFillCrossTakesTheAvailableHeight) {
  const LayoutTree tree = row_of({place(MainLength::fixed(10), CrossLength::fill()),
                                  place(MainLength::fixed(10), CrossLength::fixed(5))});
  PassFixture f;
  // Width is the two fixed 10s; the Fill cross child takes the full max height 60, which becomes
  // the row's height.
  EXPECT_EQ(measure_node_cached(tree.root(), {0, 100, 0, 60}, f.pass), (Size{20, 60}));
}

}  // namespace
}  // namespace layout_test
