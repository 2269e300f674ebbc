/*
 * Keeps a hit-testing order of node ids, a position index for it and the subset that has layout
 * rectangles, and answers hit tests against those rectangles and clip chains. set_order clears
 * laid_out, so refresh_after_layout must run before laid_out is used. Later entries of laid_out
 * lie on top: find_topmost_hit walks it backward, and keep_hover_target only looks at entries
 * after the hovered one. The remaining helpers handle clip intersection, drawability and step
 * snapping.
 */
#include "runtime/controller/hit_order.h"

#include <algorithm>
#include <cmath>

namespace corvane::runtime::controller {

void set_order(HitOrder& order, std::vector<NodeId> ids) {
  order.ids = std::move(ids);
  order.positions.clear();
  order.positions.reserve(order.ids.size());
  // For a duplicate id, insert_or_assign leaves its last index.
  for (std::size_t i = 0; i < order.ids.size(); ++i) order.positions.insert_or_assign(order.ids[i], i);
  order.laid_out.clear();
}

void refresh_after_layout(HitOrder& order, const gui::layout_core::engine::LayoutOutput& output) {
  const RectMap& rects = output.rects;
  const std::size_t r = rects.size();
  order.laid_out.clear();
  order.laid_out.reserve(std::min(order.ids.size(), r));
  constexpr std::size_t kLimit = std::size_t{1} << 62;
  // For example, 1000 ids and 100 rectangles give 1000 > 400, so the rectangles are walked and the
  // result sorted by position. kLimit keeps 4 * r from overflowing.
  if (r < kLimit && order.ids.size() > 4 * r) {
    // Few rectangles, long list (virtualized content): walk the rectangles.
    for (const auto& [id, rect] : rects)
      if (order.positions.contains(id)) order.laid_out.push_back(id);
    std::stable_sort(order.laid_out.begin(), order.laid_out.end(),
                     [&](NodeId a, NodeId b) { return order.positions.at(a) < order.positions.at(b); });
  } else {
    // Otherwise walking ids keeps their order without a sort.
    for (const NodeId id : order.ids)
      if (rects.contains(id)) order.laid_out.push_back(id);
  }
}

bool contains(const HitOrder& order, NodeId id) { return order.positions.contains(id); }

// Binary search for the first laid_out index whose position exceeds the given one; an id missing
// from positions counts as not greater. For laid_out positions [1, 4, 7] and position 4 the result
// is 2.
std::size_t hit_order_insertion_index(const HitOrder& order, std::uint64_t position) {
  if (order.positions.empty()) return order.laid_out.size();
  std::size_t lo = 0;
  std::size_t hi = order.laid_out.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const auto it = order.positions.find(order.laid_out[mid]);
    const bool greater = it != order.positions.end() && it->second > position;
    if (greater) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

// The span starts after the id itself; an id that positions does not list gives an empty span.
std::span<const NodeId> ids_above(const HitOrder& order, NodeId id) {
  const auto it = order.positions.find(id);
  if (it == order.positions.end()) return {};
  const std::size_t start = hit_order_insertion_index(order, it->second);
  return std::span<const NodeId>(order.laid_out).subspan(start);
}

// Edges are inclusive, so a point on a shared edge hits both rectangles.
bool rect_contains(const Rect& r, float x, float y) { return r.x0 <= x && x <= r.x1 && r.y0 <= y && y <= r.y1; }

bool point_in_clip_chain(const ClipChainMap& chains, const RectMap& rects, NodeId id, float x, float y) {
  // A node with no chain entry is unclipped.
  if (chains.empty()) return true;
  const auto it = chains.find(id);
  if (it == chains.end()) return true;
  const auto chain = it->second.segments();
  // With no rectangles at all, only an empty chain passes.
  if (rects.empty()) return chain.empty();
  // Every clip in the chain must contain the point; a clip without a rectangle fails the test.
  for (const NodeId clip : chain) {
    const auto r = rects.find(clip);
    if (r == rects.end()) return false;
    if (!rect_contains(r->second, x, y)) return false;
  }
  return true;
}

bool hit_test_node(const ClipChainMap& chains, const RectMap& rects, NodeId id, float x, float y) {
  const auto r = rects.find(id);
  if (r == rects.end() || !rect_contains(r->second, x, y)) return false;
  return point_in_clip_chain(chains, rects, id, x, y);
}

std::optional<NodeId> find_topmost_hit(const HitOrder& order, const ClipChainMap& chains, const RectMap& rects,
                                       float x, float y) {
  if (rects.empty()) return std::nullopt;
  for (auto it = order.laid_out.rbegin(); it != order.laid_out.rend(); ++it)
    if (hit_test_node(chains, rects, *it, x, y)) return *it;
  return std::nullopt;
}

HoverKeep keep_hover_target(const HitOrder& order, const ClipChainMap& chains, const RectMap& rects,
                            std::optional<NodeId> hovered, float x, float y) {
  if (!hovered) return {};
  if (!hit_test_node(chains, rects, *hovered, x, y)) return {};
  const auto above = ids_above(order, *hovered);
  for (auto it = above.rbegin(); it != above.rend(); ++it)
    if (hit_test_node(chains, rects, *it, x, y)) return {true, *it};
  return {true, *hovered};
}

ClipScope intersect_clip(const ClipScope& parent, const Rect& rect) {
  ClipScope out;
  out.has_clip = true;
  if (!parent.has_clip) {
    out.clip = rect;
    return out;
  }
  // fmax/fmin give the other operand for a NaN, so a NaN edge of the parent
  // clip yields rect's edge.
  Rect c{std::fmax(rect.x0, parent.clip.x0), std::fmax(rect.y0, parent.clip.y0), std::fmin(rect.x1, parent.clip.x1),
         std::fmin(rect.y1, parent.clip.y1)};
  // An empty intersection collapses to a zero-size rect at rect's top-left corner.
  if (c.x1 < c.x0 || c.y1 < c.y0) c = Rect{rect.x0, rect.y0, rect.x0, rect.y0};
  out.clip = c;
  return out;
}

bool clip_contains_node(const ClipScope& scope, const RectMap& rects, NodeId id) {
  if (!scope.has_clip) return true;
  const auto it = rects.find(id);
  if (it == rects.end()) return true;
  const Rect& n = it->second;
  const Rect& c = scope.clip;
  // A zero-area or NaN-sized node or clip never counts as inside.
  if (!(n.x1 - n.x0 > 0.0f && n.y1 - n.y0 > 0.0f)) return false;
  if (!(c.x1 - c.x0 > 0.0f && c.y1 - c.y0 > 0.0f)) return false;
  // The overlap is strict, so rectangles that only touch do not count.
  return n.x0 < c.x1 && c.x0 < n.x1 && n.y0 < c.y1 && c.y0 < n.y1;
}

bool rect_is_drawable(const Rect& r) {
  const float w = r.x1 - r.x0;
  const float h = r.y1 - r.y0;
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1) &&
         std::isfinite(w) && std::isfinite(h) && r.x0 < r.x1 && r.y0 < r.y1;
}

float snap_to_step(float current, float target, bool enabled, float step) {
  // The target is returned unchanged when it equals current, when snapping is off, or when step is
  // not a positive finite number. Target 7.3 with step 0.5 gives 7.5; target -1 gives 0 because of
  // the fmax.
  if (target == current || !enabled || !(std::isfinite(step) && step > 0.0f)) return target;
  return std::fmax(std::round(target / step) * step, 0.0f);
}

}  // namespace corvane::runtime::controller
