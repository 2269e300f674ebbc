// Node ids of the element-tree conversion: running numbers in pre-order that
// skip explicit ids, keyed ids hashed along the path, the id set's switch to
// hashing, and the placements containers give their children.
#include <cstring>
#include <set>

#include "view_fixture.h"

namespace view_test {
namespace {

using tree::build_element_tree;
using tree::hash_element_key;
using tree::kRootParentId;

// FNV-1a written out independently: the bytes laid out in one buffer first.
std::uint64_t reference_fnv1a(std::uint64_t parent, const std::string& key) {
  // The parent id goes into the buffer low byte first, followed by the key's raw bytes, so the
  // reference hashes the same byte sequence whatever the host byte order; parent 1 becomes 01 00
  // 00 00 00 00 00 00.
  std::vector<unsigned char> bytes(8 + key.size());
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(parent >> (8 * i));
  // For the empty key this copies nothing, and only the eight parent bytes are hashed.
  std::memcpy(bytes.data() + 8, key.data(), key.size());
  // The start value is the 64-bit FNV offset basis.
  std::uint64_t h = 14695981039346656037ull;
  // Each byte is XORed in and the result multiplied by the 64-bit FNV prime; unsigned arithmetic
  // wraps modulo 2^64, as FNV-1a requires.
  for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Four keys under three parents give twelve comparisons; the empty key and a key of multi-byte
// UTF-8 check that hashing works on bytes rather than characters.
TEST(NodeIds, KeyHashMatchesIndependentFnv1a) {
  for (const std::string key : {"folder-row-3", "dropdown-menu", "", "\xc3\xa9t\xc3\xa9"}) {
    for (const std::uint64_t parent : {kRootParentId, std::uint64_t{1}, std::uint64_t{0xfedcba9876543210ull}}) {
      EXPECT_EQ(hash_element_key(parent, key), reference_fnv1a(parent, key)) << key << " under " << parent;
    }
  }
}

TEST(NodeIds, HashOfZeroBecomesOne) {
  // Under this parent id the FNV-1a of the empty key is exactly 0.
  constexpr std::uint64_t kZeroParent = 0x3608874253b96bd5ull;
  // The assert confirms the zero case is really reached, so the next check tests the remap and not
  // an ordinary hash.
  ASSERT_EQ(reference_fnv1a(kZeroParent, ""), 0u);
  EXPECT_EQ(hash_element_key(kZeroParent, ""), 1u);

  // The root carries the explicit id kZeroParent, so the child's expected id 1 follows that root
  // id in pre-order.
  Element child = probe();
  child.key = "";
  const tree::ViewNode root = build_element_tree(with_id(element::column(list(std::move(child)), 0.0f), kZeroParent));
  EXPECT_EQ(preorder_ids(root), (std::vector<NodeId>{kZeroParent, 1}));
}

// Sets only the key field and leaves any numeric id in place, so a case can give an element both
// an id and a key.
Element keyed(Element e, std::string key) {
  e.key = std::move(key);
  return e;
}

// The builders are plain function pointers called inside the loop, so each case converts a freshly
// built tree; expected is a function so it can call hash_element_key on the ids the case produces.
struct IdCase {
  const char* name;
  Element (*make)();
  std::vector<NodeId> (*expected)();
};

// Pre-order for the first case: column 1, probe 2, row 3, its probes 4 and 5, last probe 6;
// explicit ids are collected first, and running numbers step over them.
const IdCase kIdCases[] = {
    {"no ids: pre-order running numbers, root 1",
     [] { return element::column(list(probe(), element::row(list(probe(), probe()), 0.0f), probe()), 0.0f); },
     [] { return std::vector<NodeId>{1, 2, 3, 4, 5, 6}; }},
    {"explicit id 1 pushes the root to 2",
     [] { return element::column(list(with_id(probe(), 1), probe()), 0.0f); },
     [] { return std::vector<NodeId>{2, 1, 3}; }},
    {"numeric id wins over a key",
     [] {
       // The numeric id 900 is kept, and the key set beside it has no effect on the id.
       Element e = with_id(probe(), 900);
       e.key = "ignored";
       return element::column(list(std::move(e)), 0.0f);
     },
     [] { return std::vector<NodeId>{1, 900}; }},
    {"a keyed element hashes its parent's running number",
     [] { return element::column(list(probe(), element::row(list(keyed(probe(), "k")), 0.0f)), 0.0f); },
     [] { return std::vector<NodeId>{1, 2, 3, hash_element_key(3, "k")}; }},
    {"an unkeyed element inserted before shifts later running numbers and keyed ids below them",
     [] {
       // The extra probe moves the row from 3 to 4, and the keyed child's hash, taken under the
       // row's number, moves with it.
       return element::column(list(probe(), probe(), element::row(list(keyed(probe(), "k")), 0.0f)), 0.0f);
     },
     [] { return std::vector<NodeId>{1, 2, 3, 4, hash_element_key(4, "k")}; }},
    {"the same key under two parents gives two ids",
     [] {
       // The rows' explicit ids 10 and 20 become the hash parents, so the one key "cell" yields
       // two distinct ids.
       return element::column(list(with_id(element::row(list(keyed(probe(), "cell")), 0.0f), 10),
                                   with_id(element::row(list(keyed(probe(), "cell")), 0.0f), 20)),
                              0.0f);
     },
     [] { return std::vector<NodeId>{1, 10, hash_element_key(10, "cell"), 20, hash_element_key(20, "cell")}; }},
    {"sibling duplicates share one id and both are converted",
     [] {
       // Both twins hash to the same id under root 1, and neither draws a running number, so the
       // trailing probe gets 2.
       return element::column(list(element::set_element_id_str(probe(), "twin"),
                                   element::set_element_id_str(probe(), "twin"), probe()),
                              0.0f);
     },
     [] {
       const NodeId twin = hash_element_key(1, "twin");
       return std::vector<NodeId>{1, twin, twin, 2};
     }},
    {"a node element consumes a running number and keeps its own id",
     [] {
       // The chip keeps its own id 77 but still consumes running number 2, so the probe after it
       // gets 3.
       tree::ChipNode chip;
       chip.id = 77;
       return element::column(list(element::node_element(tree::ViewNode(chip)), probe()), 0.0f);
     },
     [] { return std::vector<NodeId>{1, 77, 3}; }},
    {"a wrap's keyed children are collected like a row's",
     [] {
       // The explicit 2 inside the wrap is collected up front: column 1, wrap 3 (2 is taken),
       // probe 2, probe 4.
       Element w = element::wrap(list(with_id(probe(), 2), probe()), 0.0f, 0.0f);
       return element::column(list(std::move(w)), 0.0f);
     },
     [] { return std::vector<NodeId>{1, 3, 2, 4}; }},
    {"ids inside scroll and layer children are collected",
     [] {
       // Explicit ids 1 and 3 sit inside a scroll and a layer; column 2, scroll 4, its child 1,
       // layer 5, its child 3.
       return element::column(list(element::scroll(with_id(probe(), 1)),
                                   element::layer(with_id(probe(), 3), 0, 0, 10, 10, false)),
                              0.0f);
     },
     [] { return std::vector<NodeId>{2, 4, 1, 5, 3}; }},
};

TEST(NodeIds, ConversionTable) {
  for (const IdCase& c : kIdCases) {
    const tree::ViewNode root = build_element_tree(c.make());
    EXPECT_EQ(preorder_ids(root), c.expected()) << c.name;
  }
}

// 255 explicit ids keep the sorted form, 256 switch to hashing, and 300 check a count past the
// switch.
TEST(NodeIds, IdSetSwitchesToHashingAt256) {
  struct Case {
    std::uint64_t explicit_count;
    bool hashed;
  };
  for (const Case c : {Case{255, false}, Case{256, true}, Case{300, true}}) {
    std::vector<Element> children;
    // Ids 1 through count are taken, so no running number can be drawn below count + 1.
    for (std::uint64_t id = 1; id <= c.explicit_count; ++id) children.push_back(with_id(probe(), id));
    children.push_back(probe());
    Element root = element::column(std::move(children), 0.0f);

    std::vector<std::uint64_t> collected;
    // Only explicit ids are gathered; the trailing probe adds none, so the collected count equals
    // explicit_count.
    tree::collect_element_keys(root, kRootParentId, collected);
    ASSERT_EQ(collected.size(), c.explicit_count);
    EXPECT_EQ(tree::build_id_set(collected).hashed, c.hashed) << c.explicit_count;

    // The root is the first unkeyed element; the trailing widget the second.
    const std::vector<NodeId> ids = preorder_ids(build_element_tree(std::move(root)));
    // The same numbers are expected in both forms of the set, e.g. 256 ids give root 257 and probe
    // 258.
    EXPECT_EQ(ids.front(), c.explicit_count + 1) << c.explicit_count;
    EXPECT_EQ(ids.back(), c.explicit_count + 2) << c.explicit_count;
  }
}

TEST(NodeIds, RunningNumbersSkipScatteredExplicitIds) {
  // Duplicates, unsorted order and a gap: 2, 3 and 5 are taken.
  std::vector<std::uint64_t> ids{5, 3, 2, 3, 5};
  // The test expects the taken ids sorted and deduplicated into {2, 3, 5}, with hashing still off.
  tree::IdSet set = tree::build_id_set(ids);
  EXPECT_FALSE(set.hashed);
  EXPECT_EQ(set.sorted, (std::vector<std::uint64_t>{2, 3, 5}));
  std::vector<NodeId> drawn;
  // Each call advances the set's cursor: 1 is free, 2 and 3 are skipped to give 4, 5 is skipped to
  // give 6, then 7.
  for (int i = 0; i < 4; ++i) drawn.push_back(tree::next_free_id(set));
  EXPECT_EQ(drawn, (std::vector<NodeId>{1, 4, 6, 7}));

  std::vector<std::uint64_t> none;
  // With nothing taken, present is false and draws simply count from 1.
  tree::IdSet empty = tree::build_id_set(none);
  EXPECT_FALSE(empty.present);
  EXPECT_EQ(tree::next_free_id(empty), 1u);
  EXPECT_EQ(tree::next_free_id(empty), 2u);
}

// From 256 ids on the set hashes the ids as the running numbers reach them;
// the numbers drawn must be those of a plain membership test over all ids,
// also where they climb past many explicit ids and past the first bound.
TEST(NodeIds, HashedIdSetDrawsWhatAFullSetWould) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> ids;
    std::size_t draws;
  };
  // range(first, count) gives first, first+1, …, first+count-1.
  auto range = [](std::uint64_t first, std::uint64_t count) {
    std::vector<std::uint64_t> v;
    for (std::uint64_t i = 0; i < count; ++i) v.push_back(first + i);
    return v;
  };
  auto joined = [](std::vector<std::uint64_t> a, const std::vector<std::uint64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // In the second case, 8699 draws use up 1–3999 and 4300–8999; the last 301 skip 9000–9255 and
  // start at 9256. In the third case the ten draws are 1, 4, 6, 7, 9–14. The fourth takes 1–10 and
  // the top 300 values, so its draws are 11–15.
  const std::vector<Case> cases = {
      {"a dense block of 5000 ids", range(1, 5000), 3},
      {"blocks on both sides of the first bound", joined(range(4000, 300), range(9000, 256)), 9000},
      {"large row ids and a few small ones", joined(range(1'000'000, 20'000), {2, 3, 5, 8}), 10},
      {"ids at the top of the range", joined(range(~std::uint64_t{0} - 299, 300), range(1, 10)), 5},
  };
  for (const Case& c : cases) {
    const std::set<std::uint64_t> taken(c.ids.begin(), c.ids.end());
    std::vector<std::uint64_t> ids = c.ids;
    tree::IdSet set = tree::build_id_set(ids);
    ASSERT_TRUE(set.hashed) << c.name;
    // candidate mirrors a plain membership walk: skip every taken number, compare with the draw,
    // then step past the number just drawn.
    std::uint64_t candidate = 1;
    for (std::size_t k = 0; k < c.draws; ++k) {
      while (taken.contains(candidate)) ++candidate;
      ASSERT_EQ(tree::next_free_id(set), candidate) << c.name << ", draw " << k;
      ++candidate;
    }
  }
}

// A default element carries no node: it converts to an empty container with
// id 0 (the id its embedded node has) after drawing an auto id.
TEST(NodeIds, DefaultElementConvertsToAnEmptyContainer) {
  std::vector<Element> children;
  children.push_back(Element{});
  children.push_back(probe());
  // The default element sits before the probe, so its auto id comes between the root's and the
  // probe's.
  const tree::ViewNode root = build_element_tree(element::column(std::move(children), 0.0f));
  const tree::ContainerNode* c = root.container();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->children.size(), 2u);
  const tree::ContainerNode* empty = c->children[0].node.container();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->id, 0u);
  EXPECT_TRUE(empty->children.empty());
  EXPECT_EQ(c->children[1].node.id(), 3u);  // root 1, the default element drew 2
}

// A row takes its main length from the width and its cross length from the height; a column does
// the reverse. Negative amounts clamp to 0, and any fill or fraction on the cross axis becomes a
// plain cross fill.
TEST(NodeIds, PlacementsFromChildLengths) {
  using layout_core::CrossLength;
  using layout_core::MainLength;
  struct Case {
    Length width, height;
    MainLength row_main;
    CrossLength row_cross;
    MainLength column_main;
    CrossLength column_cross;
  };
  const Case cases[] = {
      {Length::automatic(), Length::automatic(), MainLength::automatic(), CrossLength::automatic(),
       MainLength::automatic(), CrossLength::automatic()},
      {Length::fill(-2.0f), Length::fraction(0.5f), MainLength::fill(0.0f), CrossLength::fill(),
       MainLength::fraction(0.5f), CrossLength::fill()},
      {Length::fixed(-5.0f), Length::fixed(30.0f), MainLength::fixed(0.0f), CrossLength::fixed(30.0f),
       MainLength::fixed(30.0f), CrossLength::fixed(0.0f)},
      {Length::fraction(-1.0f), Length::fill(3.0f), MainLength::fraction(0.0f), CrossLength::fill(),
       MainLength::fill(3.0f), CrossLength::fill()},
  };
  for (const Case& c : cases) {
    const tree::ViewNode r = build_element_tree(element::row(list(sized(probe(), c.width, c.height)), 0.0f));
    const tree::ViewNode col = build_element_tree(element::column(list(sized(probe(), c.width, c.height)), 0.0f));
    const auto& rp = r.container()->children[0].placement;
    const auto& cp = col.container()->children[0].placement;
    EXPECT_EQ(rp.main, c.row_main);
    EXPECT_EQ(rp.cross, c.row_cross);
    EXPECT_EQ(cp.main, c.column_main);
    EXPECT_EQ(cp.cross, c.column_cross);
    // Only the row's placement is checked for these defaults: unbounded constraints, no shrinking,
    // no align_self.
    EXPECT_EQ(rp.constraints, layout_core::LayoutConstraints::unbounded());
    EXPECT_FALSE(rp.shrinkable);
    EXPECT_FALSE(rp.align_self.has_value());
  }
}

TEST(NodeIds, ContainerFieldsByKind) {
  Element panel_row = element::row(list(probe()), 6.0f);
  // The panel style with no explicit padding gives the row 4 on every side; padded shows that
  // explicit padding takes the place of the style's.
  panel_row.style = tree::ElementStyle{theme::StyleRole::Panel, theme::Tone::Neutral, true};
  Element padded = element::column(list(probe()), 0.0f);
  padded.style = tree::ElementStyle{};
  padded.padding = layout_core::Edges{1, 2, 3, 4};
  // The virtual scroll carries overscan 12, and the layer has offset (5, 6), size (70, 80) and is
  // interactive.
  Element root = element::column(list(std::move(panel_row), std::move(padded),
                                      element::virtual_scroll(element::column(list(probe()), 0.0f), 12.0f),
                                      element::layer(probe(), 5, 6, 70, 80, true)),
                                 0.0f);
  const tree::ViewNode tree_root = build_element_tree(std::move(root));
  const auto& kids = tree_root.container()->children;

  const tree::ContainerNode& row = *kids[0].node.container();
  EXPECT_EQ(row.kind(), layout_core::ContainerKind::Row);
  EXPECT_EQ(row.layout.padding, (layout_core::Edges{4, 4, 4, 4}));
  EXPECT_EQ(row.layout.spacing, 6.0f);
  EXPECT_TRUE(row.highlights());

  EXPECT_EQ(kids[1].node.container()->layout.padding, (layout_core::Edges{1, 2, 3, 4}));
  EXPECT_EQ(tree_root.container()->layout.padding, layout_core::Edges{});

  const tree::ContainerNode& sc = *kids[2].node.container();
  EXPECT_EQ(sc.kind(), layout_core::ContainerKind::Scroll);
  EXPECT_EQ(sc.layout.overflow, layout_core::OverflowPolicy::Scroll);
  ASSERT_TRUE(sc.layout.virtualization.has_value());
  EXPECT_EQ(sc.layout.virtualization->overscan, 12.0f);
  EXPECT_EQ(sc.layout.virtualization->axis, layout_core::VirtualizationAxis::Vertical);
  // A scroll's child gets a default placement, not one derived from its lengths.
  EXPECT_EQ(sc.children[0].placement, layout_core::ChildPlacement{});

  const tree::LayerNode& layer = *kids[3].node.layer();
  EXPECT_TRUE(layer.interactive);
  EXPECT_EQ(layer.container.kind(), layout_core::ContainerKind::Layer);
  // A layer's container fits its content and aligns its cross axis to the start.
  EXPECT_EQ(layer.container.layout.overflow, layout_core::OverflowPolicy::Fit);
  EXPECT_EQ(layer.container.layout.cross_alignment, layout_core::CrossAxisAlignment::Start);
  EXPECT_EQ(layer.container.layout.layer_offset, (layout_core::Point{5, 6}));
  EXPECT_EQ(layer.container.layout.layer_size, (layout_core::Size{70, 80}));
}

}  // namespace
}  // namespace view_test
