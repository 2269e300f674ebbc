// Registration of a converted tree in the tree index by the layout-tree pass:
// the six flags, clip chains of nested scroll containers, scroll content,
// duplicate ids, passive layers and the statistics that size the index.
#include <algorithm>

#include "view_fixture.h"

namespace view_test {
namespace {

// Linear membership test over a registration list. The lists keep duplicates, so the duplicate
// test counts instead.
bool has(const std::vector<NodeId>& v, NodeId id) { return std::find(v.begin(), v.end(), id) != v.end(); }

// Copies a clip chain's segments in order. An id with no entry gives an empty vector, so a missing
// chain and an empty one compare alike.
std::vector<NodeId> chain_of(const NodeMap<tree::ClipChain>& m, NodeId id) {
  const auto it = m.find(id);
  if (it == m.end()) return {};
  const auto s = it->second.segments();
  return {s.begin(), s.end()};
}

// One widget with id 42 sits under a column and is registered once per case. The table shows that
// disabled drops the widget from the focus, tab, pointer and wheel lists but keeps it stateful.
// Hidden keeps it focusable but out of the tab order. Only tab stops and pointer-sensitive widgets
// block highlight; a mapper alone makes a pointer target that does not block.
TEST(TreeIndex, RegistrationFlagsTable) {
  struct Case {
    const char* name;
    ProbeOptions options;
    bool hidden;
    // all, focusable, tab, pointer, wheel, stateful, blocker
    bool expect[7];
  };
  const Case cases[] = {
      {"disabled button", {.mode = FocusMode::Focusable, .disabled = true, .mapper = true}, false,
       {true, false, false, false, false, true, false}},
      {"mapper only", {.mapper = true}, false, {true, false, false, true, false, true, false}},
      {"pointer sensitive", {.pointer_sensitive = true}, false, {true, false, false, true, false, true, true}},
      {"hidden focusable", {.mode = FocusMode::Focusable}, true, {true, true, false, true, false, true, false}},
      {"tab stop", {.mode = FocusMode::TabStop}, false, {true, true, true, true, false, true, true}},
      {"wheel canvas", {.stateful = false, .wheel = true}, false, {true, false, false, false, true, false, false}},
      {"disabled wheel", {.disabled = true, .wheel = true}, false, {true, false, false, false, false, true, false}},
      {"label", {.stateful = false}, false, {true, false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    Element w = with_id(probe(c.options), 42);
    // hidden is set on the element after probe builds it, so it is the only element flag that
    // varies here.
    w.hidden = c.hidden;
    LaidOut v(element::column(list(std::move(w)), 0.0f), Rect{0, 0, 200, 100});
    const tree::TreeIndex& ix = v.index;
    const bool got[7] = {has(ix.all_ids, 42),         has(ix.focusable, 42),
                         has(ix.tab_order, 42),       has(ix.pointer_targets, 42),
                         has(ix.wheel_targets, 42),   has(ix.stateful_ids, 42),
                         ix.highlight_blockers.contains(42)};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], c.expect[i]) << c.name << " flag " << i;
    // Every case registers a path for the id, whatever its flags.
    EXPECT_TRUE(ix.id_paths.contains(42)) << c.name;
    EXPECT_TRUE(ix.clip_chains.empty()) << c.name << ": a widget outside every scroll container has no chain";
  }
}

// The nesting is scroll 100, then column 150, then scroll 200, then a column, then widget 7. A
// childless scroll 300 and widget 8 follow as siblings of 100.
TEST(TreeIndex, NestedScrollChainsOuterFirst) {
  Element inner = with_id(element::scroll(element::column(list(with_id(probe(), 7)), 0.0f)), 200);
  Element outer = with_id(element::scroll(with_id(element::column(list(std::move(inner)), 0.0f), 150)), 100);
  Element empty_scroll;
  empty_scroll.kind = element::kind::Scroll{};  // no child
  empty_scroll = with_id(std::move(empty_scroll), 300);
  Element after = with_id(probe(), 8);
  LaidOut v(element::column(list(std::move(outer), std::move(empty_scroll), std::move(after)), 0.0f),
            Rect{0, 0, 200, 300});
  const tree::TreeIndex& ix = v.index;

  // A widget's chain lists every enclosing scroll container, outermost first. A container's chain
  // lists only the scrolls above it, so 200 and 150 get {100}, and 100, with none above, has no
  // entry.
  EXPECT_EQ(chain_of(ix.clip_chains, 7), (std::vector<NodeId>{100, 200}));
  EXPECT_EQ(chain_of(ix.container_clip_chains, 200), (std::vector<NodeId>{100}));
  EXPECT_EQ(chain_of(ix.container_clip_chains, 150), (std::vector<NodeId>{100}));
  EXPECT_FALSE(ix.container_clip_chains.contains(100));
  // The empty scroll container's own push is popped again: 8 is unclipped.
  EXPECT_FALSE(ix.clip_chains.contains(8));

  // Scroll containers with a child are listed and mapped to their content: 100 maps to column 150,
  // while the childless 300 appears in neither.
  EXPECT_EQ(ix.scroll_containers, (std::vector<NodeId>{100, 200}));
  EXPECT_EQ(ix.scroll_content.at(100), 150u);
  EXPECT_FALSE(ix.scroll_content.contains(300));

  // Child-index path from the root: column[0] -> scroll -> column[0] -> scroll -> column[0] -> widget.
  const auto path = ix.id_paths.at(7).segments();
  EXPECT_EQ(std::vector<std::uint64_t>(path.begin(), path.end()), (std::vector<std::uint64_t>{0, 0, 0, 0, 0}));
  // The five-segment path of 7 is stored on the heap, while the shorter path of 8 is not.
  EXPECT_TRUE(ix.id_paths.at(7).on_heap());
  EXPECT_FALSE(ix.id_paths.at(8).on_heap());
}

// Two focusable widgets share id 50, the second inside scroll 60. Both land in the id and focus
// lists. The path map keeps the first (child 0 of the root), and the chain map holds the second's
// chain {60}.
TEST(TreeIndex, DuplicateIdKeepsFirstPathAndLastChain) {
  Element first = with_id(probe({.mode = FocusMode::Focusable}), 50);
  Element second = with_id(probe({.mode = FocusMode::Focusable}), 50);
  Element sc = with_id(element::scroll(element::column(list(std::move(second)), 0.0f)), 60);
  LaidOut v(element::column(list(std::move(first), std::move(sc)), 0.0f), Rect{0, 0, 200, 200});
  const tree::TreeIndex& ix = v.index;
  EXPECT_EQ(std::count(ix.all_ids.begin(), ix.all_ids.end(), 50), 2);
  EXPECT_EQ(std::count(ix.focusable.begin(), ix.focusable.end(), 50), 2);
  const auto path = ix.id_paths.at(50).segments();
  EXPECT_EQ(std::vector<std::uint64_t>(path.begin(), path.end()), (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(chain_of(ix.clip_chains, 50), (std::vector<NodeId>{60}));
}

// Builds a row with a highlighting style, a row with a default style, and two layers whose last
// argument decides whether their content is registered.
TEST(TreeIndex, HighlightTargetsAndPassiveLayers) {
  Element hl = with_id(element::row(list(with_id(probe({.mapper = true}), 11)), 0.0f), 10);
  hl.style = tree::ElementStyle{theme::StyleRole::Panel, theme::Tone::Neutral, true};
  Element plain_style = with_id(element::row(list(), 0.0f), 12);
  plain_style.style = tree::ElementStyle{};
  Element passive = element::layer(with_id(probe({.mapper = true}), 21), 0, 0, 50, 50, false);
  Element active = element::layer(with_id(probe({.mapper = true}), 22), 0, 0, 50, 50, true);
  LaidOut v(element::stack(list(std::move(hl), std::move(plain_style), std::move(passive), std::move(active))),
            Rect{0, 0, 200, 200});
  const tree::TreeIndex& ix = v.index;
  // Only the row whose style sets its third field becomes a highlight target. Neither row is in
  // all_ids, which holds just the two registered widgets.
  EXPECT_EQ(ix.highlight_targets, (std::vector<NodeId>{10}));
  EXPECT_EQ(ix.all_ids, (std::vector<NodeId>{11, 22}));
  // Laid out all the same.
  EXPECT_NE(v.output.rect_of(21), nullptr);
  // The passive layer's widget 21 gets a rectangle from layout but cannot be found in the tree. It
  // is also not in all_ids or in widget_count.
  EXPECT_EQ(tree::find_node_by_id(v.root, 21), nullptr);
  EXPECT_NE(tree::find_node_by_id(v.root, 22), nullptr);

  const tree::TreeStats stats = tree::measure_tree_stats(v.root);
  EXPECT_EQ(stats.widget_count, 2u);
  EXPECT_EQ(stats.highlight_count, 1u);
  EXPECT_EQ(stats.max_depth, 2u);
}

// Builds the retained layout once, then uses its stats to size a fresh index and refills that
// index several times with the same work lists.
TEST(TreeIndex, RelayoutRefillsTheSameIndex) {
  Element sc = with_id(element::scroll(element::column(list(probe({.mode = FocusMode::TabStop}), probe()), 0.0f)), 5);
  const tree::ViewNode root = tree::build_element_tree(element::column(list(std::move(sc), probe()), 0.0f));
  tree::RetainedLayout first = tree::layout_retained_tree(root);
  const tree::TreeStats& s = first.stats;
  // Two probes inside the scroll's column plus one after it give three widgets, and the single
  // scroll gives a scroll depth of 1.
  EXPECT_EQ(s.widget_count, 3u);
  EXPECT_EQ(s.scroll_count, 1u);
  EXPECT_EQ(s.scrolled_container_count, 1u);
  EXPECT_EQ(s.max_scroll_depth, 1u);
  EXPECT_EQ(s.max_depth, 3u);

  tree::TreeIndex again = tree::new_tree_index_with_capacity(s);
  tree::LayoutWorkLists lists;
  lists.scroll_stack = {99};  // left over from an interrupted pass
  const tree::LayoutTree relaid = tree::relayout_with_index(root, again, lists);
  // Comparing after each further relayout into the same index shows the pass empties it before
  // refilling; appended entries would stop the lists from matching the first index.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(again.all_ids, first.index.all_ids);
    EXPECT_EQ(again.tab_order, first.index.tab_order);
    EXPECT_EQ(again.clip_chains.size(), first.index.clip_chains.size());
    EXPECT_EQ(again.scroll_content, first.index.scroll_content);
    tree::relayout_with_index(root, again, lists);
  }
  EXPECT_EQ(relaid.node_count(), first.tree.node_count());
  // The stale entry pushed before the first pass is gone, and both work stacks end empty.
  EXPECT_TRUE(lists.scroll_stack.empty());
  EXPECT_TRUE(lists.index_path.empty());
}

}  // namespace
}  // namespace view_test
