// Hit order lists, the clip-chain test, hover keeping, paint clip scopes and
// the two geometric helpers.
#include <cmath>
#include <limits>

#include "runtime/controller/hit_order.h"
#include "view_fixture.h"

namespace view_test {
namespace {

using namespace corvane::runtime::controller;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

layout_core::engine::LayoutOutput output_with(std::initializer_list<std::pair<NodeId, Rect>> rects) {
  layout_core::engine::LayoutOutput out;
  for (const auto& [id, r] : rects) out.rects[id] = r;
  return out;
}

std::vector<NodeId> naive_laid_out(const std::vector<NodeId>& ids, const RectMap& rects) {
  std::vector<NodeId> out;
  for (NodeId id : ids)
    if (rects.contains(id)) out.push_back(id);
  return out;
}

TEST(HitOrder, BothRefreshWalksGiveRegistrationOrder) {
  // Registration order differs from id order, so the rectangle walk must sort.
  const std::vector<NodeId> ids{20, 3, 17, 8, 1, 12, 5, 19, 2, 14, 6, 11, 9, 15, 4, 18, 7, 13, 10, 16};
  struct Case {
    std::vector<NodeId> with_rect;  // 4 rectangles: 20 > 16 walks the map; 5 or more walk the ids
  };
  const Case cases[] = {
      {{1, 2, 19, 20}},             // map walk
      {{16, 3, 11, 7}},             // map walk
      {{1, 2, 19, 20, 12}},         // id walk (20 = 4 * 5)
      {{4, 5, 6, 7, 8, 9, 10, 99}}, // id walk, one rectangle of an unregistered node
      {{}},                         // no rectangles at all
  };
  for (const Case& c : cases) {
    HitOrder order;
    set_order(order, ids);
    layout_core::engine::LayoutOutput out;
    for (NodeId id : c.with_rect) out.rects[id] = Rect{0, 0, 1, 1};
    refresh_after_layout(order, out);
    EXPECT_EQ(order.laid_out, naive_laid_out(ids, out.rects)) << c.with_rect.size() << " rectangles";
  }
}

TEST(HitOrder, IdsAbove) {
  HitOrder order;
  set_order(order, {1, 2, 3, 4, 5});
  refresh_after_layout(order, output_with({{1, {}}, {3, {}}, {4, {}}, {5, {}}}));
  const auto above = [&](NodeId id) {
    const auto s = ids_above(order, id);
    return std::vector<NodeId>(s.begin(), s.end());
  };
  EXPECT_EQ(above(1), (std::vector<NodeId>{3, 4, 5}));
  EXPECT_EQ(above(2), (std::vector<NodeId>{3, 4, 5})) << "registered, not laid out";
  EXPECT_EQ(above(5), std::vector<NodeId>{}) << "the last laid-out entry";
  EXPECT_EQ(above(9), std::vector<NodeId>{}) << "not registered";
  EXPECT_TRUE(contains(order, 2));
  EXPECT_FALSE(contains(order, 9));

  HitOrder empty;
  EXPECT_TRUE(ids_above(empty, 1).empty());
  EXPECT_EQ(hit_order_insertion_index(empty, 0), 0u);
}

TEST(HitOrder, TopmostHitTable) {
  // 1 and 2 overlap (2 registered later); 3 sits in scroll container 10,
  // whose rectangle is 0..50 x 0..50; 4 is clipped by 11, which has no
  // rectangle; 5 is registered but not laid out.
  HitOrder order;
  set_order(order, {1, 2, 3, 4, 5});
  const auto out = output_with({{1, {0, 0, 100, 100}},
                                {2, {50, 50, 150, 150}},
                                {3, {40, 200, 80, 260}},
                                {4, {300, 300, 400, 400}},
                                {10, {0, 200, 50, 250}}});
  refresh_after_layout(order, out);
  ClipChainMap chains;
  chains.emplace(3, ClipChain(std::vector<std::uint64_t>{10}));
  chains.emplace(4, ClipChain(std::vector<std::uint64_t>{11}));

  struct Case {
    float x, y;
    std::optional<NodeId> hit;
  };
  const Case cases[] = {
      {75, 75, 2},       // shared point: the later registration wins
      {10, 10, 1},
      {100, 20, 1},      // right edge x = x1 is inside
      {120, 50, 2},      // top edge y = y0 is inside
      {100.5f, 20, std::nullopt},
      {45, 220, 3},
      {50, 250, 3},      // on the clip rectangle's corner: passes the clip
      {60, 220, std::nullopt},  // inside 3, outside its clip
      {350, 350, std::nullopt}, // clip container without a rectangle
      {kNaN, 10, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_topmost_hit(order, chains, out.rects, c.x, c.y), c.hit) << c.x << "," << c.y;
  }
  EXPECT_FALSE(find_topmost_hit(order, chains, {}, 10, 10).has_value());

  // Keeping the hover target agrees with the full search while it holds.
  struct Keep {
    std::optional<NodeId> hovered;
    float x, y;
    HoverKeep expect;
  };
  const Keep keeps[] = {
      {1, 75, 75, {true, 2}},
      {1, 10, 10, {true, 1}},
      {2, 75, 75, {true, 2}},
      {1, 120, 120, {false, 0}},  // hovered node no longer under the pointer
      {5, 10, 10, {false, 0}},    // hovered node without a rectangle
      {std::nullopt, 10, 10, {false, 0}},
  };
  for (const Keep& k : keeps) {
    const HoverKeep got = keep_hover_target(order, chains, out.rects, k.hovered, k.x, k.y);
    EXPECT_EQ(got.found, k.expect.found) << k.x << "," << k.y;
    EXPECT_EQ(got.id, k.expect.id) << k.x << "," << k.y;
  }
}

TEST(HitOrder, ClipChainRules) {
  const RectMap rects{{10, Rect{0, 0, 10, 10}}};
  ClipChainMap chains;
  EXPECT_TRUE(point_in_clip_chain(chains, rects, 1, 50, 50)) << "no chains at all";
  chains.emplace(1, ClipChain(std::vector<std::uint64_t>{10}));
  chains.emplace(2, ClipChain());
  EXPECT_TRUE(point_in_clip_chain(chains, rects, 3, 50, 50)) << "no chain for the node";
  EXPECT_TRUE(point_in_clip_chain(chains, rects, 1, 10, 0));
  EXPECT_FALSE(point_in_clip_chain(chains, rects, 1, 10.01f, 0));
  EXPECT_FALSE(point_in_clip_chain(chains, {}, 1, 5, 5)) << "no rectangles, non-empty chain";
  EXPECT_TRUE(point_in_clip_chain(chains, {}, 2, 5, 5)) << "no rectangles, empty chain";
}

TEST(HitOrder, ClipScopes) {
  const RectMap rects{{1, Rect{0, 0, 10, 10}}, {2, Rect{100, 100, 110, 110}}, {3, Rect{5, 5, 5, 20}}};
  const ClipScope none;
  EXPECT_TRUE(clip_contains_node(none, rects, 2));

  const ClipScope a = intersect_clip(none, Rect{0, 0, 50, 50});
  EXPECT_TRUE(a.has_clip);
  EXPECT_EQ(a.clip, (Rect{0, 0, 50, 50}));
  EXPECT_TRUE(clip_contains_node(a, rects, 1));
  EXPECT_FALSE(clip_contains_node(a, rects, 2));
  EXPECT_FALSE(clip_contains_node(a, rects, 3)) << "zero-width node";
  EXPECT_TRUE(clip_contains_node(a, rects, 4)) << "a node without a rectangle is never culled";

  const ClipScope nested = intersect_clip(a, Rect{20, -10, 80, 30});
  EXPECT_EQ(nested.clip, (Rect{20, 0, 50, 30}));

  const ClipScope disjoint = intersect_clip(a, Rect{60, 70, 90, 95});
  EXPECT_EQ(disjoint.clip, (Rect{60, 70, 60, 70}));
  for (NodeId id : {1, 2, 3}) EXPECT_FALSE(clip_contains_node(disjoint, rects, id)) << id;

  ClipScope nan_parent;
  nan_parent.has_clip = true;
  nan_parent.clip = Rect{kNaN, 0, 40, kNaN};
  EXPECT_EQ(intersect_clip(nan_parent, Rect{5, 5, 30, 30}).clip, (Rect{5, 5, 30, 30}));

  // Touching edges share no area.
  const ClipScope edge = intersect_clip(none, Rect{10, 0, 20, 10});
  EXPECT_FALSE(clip_contains_node(edge, rects, 1));
}

TEST(HitOrder, GeometryHelpers) {
  struct Drawable {
    Rect r;
    bool ok;
  };
  for (const Drawable& d : {Drawable{{0, 0, 1, 1}, true}, Drawable{{0, 0, 0, 1}, false},
                            Drawable{{2, 0, 1, 1}, false}, Drawable{{kNaN, 0, 1, 1}, false},
                            Drawable{{0, 0, kInf, 1}, false}, Drawable{{-3e38f, 0, 3e38f, 1}, false}}) {
    EXPECT_EQ(rect_is_drawable(d.r), d.ok) << d.r.x0 << " " << d.r.x1;
  }

  struct Snap {
    float current, target;
    bool enabled;
    float step, expect;
  };
  for (const Snap& s : {Snap{0, 29, true, 20, 20}, Snap{0, 30, true, 20, 40}, Snap{0, -5, true, 10, 0},
                        Snap{0, 29, true, 0, 29}, Snap{0, 29, true, kNaN, 29}, Snap{0, 29, true, -10, 29},
                        Snap{0, 29, true, kInf, 29}, Snap{0, 29, false, 20, 29}, Snap{29, 29, true, 20, 29}}) {
    EXPECT_EQ(snap_to_step(s.current, s.target, s.enabled, s.step), s.expect)
        << s.current << " " << s.target << " " << s.step;
  }
}

TEST(HitOrder, ClipChainStorage) {
  using corvane::runtime::surface::ClipChain;
  using corvane::runtime::surface::SurfacePath;
  ClipChain c;
  c.push_back(1);
  c.push_back(2);
  EXPECT_FALSE(c.on_heap());
  c.push_back(3);
  EXPECT_TRUE(c.on_heap());
  EXPECT_EQ(std::vector<std::uint64_t>(c.segments().begin(), c.segments().end()),
            (std::vector<std::uint64_t>{1, 2, 3}));
  const std::vector<std::uint64_t> four{4, 3, 2, 1};
  const SurfacePath p(four);
  EXPECT_FALSE(p.on_heap());
  EXPECT_EQ(p, SurfacePath(four));
  EXPECT_EQ(corvane::runtime::surface::surface_path_segments(p).size(), 4u);
}

// Paths and chains share their storage between the inline values and the
// heap buffer: growing, shrinking, copying, moving and assigning a list its
// own values keep the values whichever storage holds them.
TEST(HitOrder, InlineListsKeepTheirValuesAcrossStorageChanges) {
  using corvane::runtime::surface::SurfacePath;
  using V = std::vector<std::uint64_t>;
  auto values = [](const SurfacePath& p) { return V(p.segments().begin(), p.segments().end()); };
  const V six{1, 2, 3, 4, 5, 6};
  SurfacePath p(six);
  EXPECT_TRUE(p.on_heap());
  for (std::uint64_t v = 7; v <= 20; ++v) p.push_back(v);  // the heap buffer grows
  EXPECT_EQ(p.size(), 20u);
  p.assign(p.segments().subspan(2, 3));  // its own values, back inline
  EXPECT_FALSE(p.on_heap());
  EXPECT_EQ(values(p), (V{3, 4, 5}));
  p.assign(six);
  p.assign(p.segments().subspan(1));  // its own values, staying on the heap
  EXPECT_TRUE(p.on_heap());
  EXPECT_EQ(values(p), (V{2, 3, 4, 5, 6}));

  SurfacePath copy = p;
  copy.push_back(9);
  EXPECT_EQ(values(p), (V{2, 3, 4, 5, 6}));
  SurfacePath moved = std::move(copy);
  EXPECT_EQ(values(moved), (V{2, 3, 4, 5, 6, 9}));
  EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from list is empty
  copy = moved;
  moved = SurfacePath(V{8});
  EXPECT_EQ(values(copy), (V{2, 3, 4, 5, 6, 9}));
  EXPECT_EQ(values(moved), (V{8}));
  EXPECT_FALSE(moved.on_heap());
}

}  // namespace
}  // namespace view_test
