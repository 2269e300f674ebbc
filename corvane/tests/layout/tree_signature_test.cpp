/*
 * Checks that a container's signature changes when a child's placement, a leaf's intrinsic size or
 * a container id changes, and that the change reaches every ancestor, while leaves keep signature
 * 0. It also checks that `LayoutTreeBuilder` output allows child access by index and pre-order
 * subtree id collection, and checks `sum_linear_children_extent` against a table of cases. The
 * `nested` helper builds one fixed three-level tree and reads its signatures, so each test
 * compares two builds that differ in a single input.
 */
#include "layout_fixture.h"

namespace layout_test {
namespace {

// A Row (id 1) holding a leaf (id 2) and a Column (id 3) holding a leaf (id 4),
// inside an outer Column (id 10). `tweak` changes one field of the innermost leaf's placement.
struct Nested {
  LayoutTree tree;
  // Signatures of node 10 (the root), node 1 (its first child) and node 3 (second child of node
  // 1), each read right after `finish`.
  std::uint64_t outer_sig, row_sig, column_sig;
};

// `tweak` runs on leaf 4's placement before the leaf is added, so two calls with different tweaks
// differ only in that one placement.
template <class Tweak>
Nested nested(Tweak tweak, Size inner_size = {5, 5}) {
  LayoutTreeBuilder b;
  b.begin_container(10, container(ContainerKind::Column));
  b.begin_container(1, container(ContainerKind::Row, 4));
  b.leaf(2, Size{3, 3}, place(MainLength::fixed(20)));
  b.begin_container(3, container(ContainerKind::Column), place(MainLength::fill(1)));
  ChildPlacement p = place(MainLength::fixed(8));
  tweak(p);
  b.leaf(4, inner_size, p);
  // The three `end_container` calls close containers 3, 1 and 10, in that order; each must match
  // an earlier `begin_container`.
  b.end_container();
  b.end_container();
  b.end_container();
  Nested n{b.finish(), 0, 0, 0};
  const LayoutNode root = n.tree.root();
  n.outer_sig = root.signature();
  n.row_sig = root.child(0).signature();
  // Leaf 2 is child 0 of the row, so `child(1)` is column 3.
  n.column_sig = root.child(0).child(1).signature();
  return n;
}

TEST(LayoutSignature, ChangesWithEveryPlacementFieldAndPropagatesToAncestors) {
  const Nested base = nested([](ChildPlacement&) {});
  struct Case {
    const char* name;
    // A plain function pointer is enough because every tweak in the table is a captureless lambda.
    void (*tweak)(ChildPlacement&);
  };
  const Case cases[] = {
      {"margin", [](ChildPlacement& p) { p.margins.top = 1; }},
      {"constraint", [](ChildPlacement& p) { p.constraints.max_height = 100; }},
      {"main length value", [](ChildPlacement& p) { p.main = MainLength::fixed(9); }},
      {"main length kind", [](ChildPlacement& p) { p.main = MainLength::fill(8); }},
      {"cross length", [](ChildPlacement& p) { p.cross = CrossLength::fixed(3); }},
      {"own alignment", [](ChildPlacement& p) { p.align_self = CrossAxisAlignment::Start; }},
      {"shrinkable", [](ChildPlacement& p) { p.shrinkable = true; }},
      {"negative zero margin", [](ChildPlacement& p) { p.margins.left = -0.0f; }},
  };
  // Each case builds a fresh tree, and all three ancestors must differ from the untweaked build,
  // not just the column that directly holds leaf 4.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Nested changed = nested(c.tweak);
    EXPECT_NE(changed.column_sig, base.column_sig);
    EXPECT_NE(changed.row_sig, base.row_sig);
    // The negative-zero case requires the signature to see more than float equality, because -0.0f
    // == 0.0f.
    EXPECT_NE(changed.outer_sig, base.outer_sig);
  }
  // The same inputs give the same signature; leaves always have 0.
  const Nested again = nested([](ChildPlacement&) {});
  EXPECT_EQ(again.outer_sig, base.outer_sig);
  // `child(0).child(0)` is leaf 2. Leaves report 0 rather than a hash of their own fields.
  EXPECT_EQ(again.tree.root().child(0).child(0).signature(), 0u);
}

TEST(LayoutSignature, IncludesIdsAndLeafIntrinsicSizes) {
  const Nested base = nested([](ChildPlacement&) {});
  // A leaf that declares a new size under the same id changes every ancestor.
  const Nested grown = nested([](ChildPlacement&) {}, Size{5, 6});
  EXPECT_NE(grown.column_sig, base.column_sig);
  EXPECT_NE(grown.outer_sig, base.outer_sig);

  // Identical fields and children but different ids.
  auto single = [](std::uint64_t id) {
    LayoutTreeBuilder b;
    b.begin_container(id, container(ContainerKind::Stack));
    b.leaf(99, Size{1, 1});
    b.end_container();
    return b.finish().root().signature();
  };
  EXPECT_NE(single(1), single(2));
}

// Builds the tree 1(2(3,4),5,6), where 6 is an empty Stack.
TEST(LayoutTree, PreOrderArenaWithConstantTimeChildAccess) {
  LayoutTreeBuilder b;
  b.begin_container(1, container(ContainerKind::Column));
  b.begin_container(2, container(ContainerKind::Row));
  b.leaf(3, Size{});
  b.leaf(4, Size{});
  b.end_container();
  b.leaf(5, Size{});
  b.begin_container(6, container(ContainerKind::Stack));
  b.end_container();
  b.end_container();
  const LayoutTree tree = b.finish();
  const LayoutNode root = tree.root();
  // `child_count` counts direct children only: 2, 5 and 6, not the grandchildren 3 and 4.
  ASSERT_EQ(root.child_count(), 3u);
  EXPECT_EQ(root.child(0).id(), 2u);
  EXPECT_EQ(root.child(1).id(), 5u);
  EXPECT_EQ(root.child(2).id(), 6u);
  EXPECT_EQ(root.child(0).child(1).id(), 4u);
  // An empty container still reports `is_container` and has zero children.
  EXPECT_TRUE(root.child(2).is_container());
  EXPECT_EQ(root.child(2).child_count(), 0u);

  std::vector<std::uint64_t> ids;
  // Ids are appended in pre-order, starting with the node itself. The expected order 1..6 is also
  // the order in which the builder saw the ids.
  collect_subtree_ids(root, ids);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
  ids.clear();
  // Node 2's subtree is exactly 2, 3 and 4. Leaf 5, which follows it, is not included.
  collect_subtree_ids(root.child(0), ids);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{2, 3, 4}));
  ids.clear();
  collect_subtree_ids(root.child(1), ids);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{5}));
}

// Worked sums: three fixed 10s with spacing 2 give 30+2*2=34; a left margin of 3 on a Row adds 3
// to give 23; in a Column, 50 limited by max_height 20 plus -4 (counted as 0) gives 20, which is
// not uniform.
TEST(LinearExtents, SumsKnownMainExtents) {
  struct Child {
    // When false, the child is added as an empty Stack container instead of a leaf.
    bool leaf;
    ChildPlacement placement;
    Size intrinsic;
  };
  auto fixed = [](float v) { return Child{true, place(MainLength::fixed(v)), {}}; };
  // Takes `c` by value, applies `f` to the copy's placement and returns the copy.
  auto with = [](Child c, auto f) {
    f(c.placement);
    return c;
  };
  struct Case {
    const char* name;
    bool horizontal;
    float spacing;
    std::vector<Child> children;
    std::optional<float> total;
    // `total` is the summed main extent; `uniform` is the shared per-child extent. nullopt means
    // the value is expected to be absent.
    std::optional<float> uniform;
  };
  const std::vector<Case> cases = {
      {"no children", true, 5, {}, 0.0f, std::nullopt},
      {"equal fixed with gaps", false, 2, {fixed(10), fixed(10), fixed(10)}, 34.0f, 10.0f},
      {"negative spacing counts as none", false, -2, {fixed(10), fixed(10)}, 20.0f, 10.0f},
      {"different sizes", true, 0, {fixed(10), fixed(12)}, 22.0f, std::nullopt},
      {"main-axis margin breaks uniformity",
       true,
       0,
       {fixed(10), with(fixed(10), [](ChildPlacement& p) { p.margins.left = 3; })},
       23.0f,
       std::nullopt},
      {"cross-axis margin does not", true, 0,
       {fixed(10), with(fixed(10), [](ChildPlacement& p) { p.margins.top = 3; })}, 20.0f, 10.0f},
      {"auto leaf uses its intrinsic size", true, 0,
       {Child{true, place(MainLength::automatic()), {7, 1}}, fixed(7)}, 14.0f, 7.0f},
      {"limits apply", false, 0,
       {with(fixed(50), [](ChildPlacement& p) { p.constraints.max_height = 20; }),
        with(fixed(-4), [](ChildPlacement& p) { p.constraints.min_height = kNaN; })},
       20.0f, std::nullopt},
      {"fill makes both absent", true, 0, {fixed(10), Child{true, place(MainLength::fill(1)), {}}}, std::nullopt,
       std::nullopt},
      {"auto container makes both absent", true, 0, {Child{false, place(MainLength::automatic()), {}}},
       std::nullopt, std::nullopt},
      {"non-finite intrinsic makes both absent", true, 0,
       {Child{true, place(MainLength::automatic()), {kInf, 1}}}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutTreeBuilder b;
    b.begin_container(1, container(c.horizontal ? ContainerKind::Row : ContainerKind::Column, c.spacing));
    // Child ids start at 2 because the container is id 1.
    std::uint64_t id = 2;
    for (const auto& child : c.children) {
      if (child.leaf) {
        b.leaf(id++, child.intrinsic, child.placement);
      } else {
        b.begin_container(id++, container(ContainerKind::Stack), child.placement);
        b.end_container();
      }
    }
    b.end_container();
    const LayoutTree tree = b.finish();
    // The spacing is passed straight to `sum_linear_children_extent` as well as stored on the
    // container, so both results must agree.
    const auto pair = sum_linear_children_extent(c.horizontal, c.spacing, tree.root().children());
    EXPECT_EQ(pair.total, c.total);
    EXPECT_EQ(pair.uniform, c.uniform);
    // The container stores the pair of its own axis only.
    EXPECT_EQ(tree.root().extents().total(c.horizontal), c.total);
    // The cross axis is always expected to be absent, even for "no children".
    EXPECT_EQ(tree.root().extents().total(!c.horizontal), std::nullopt);
  }
}

}  // namespace
}  // namespace layout_test
