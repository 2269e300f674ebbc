// Paint-ordered node lists for pointer routing, the clip-chain test that
// keeps hits inside scrolled regions, the clip scopes of the paint traversal
// and two small geometric helpers.
//
// A point lies in a rectangle when x0 <= x <= x1 and y0 <= y <= y1 (edges
// count as inside). A point hits a node when it lies in the node's rectangle
// and in every rectangle of its clip chain. Later entries of a list are
// painted above earlier ones, so every search walks from the end.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "gui/layout_core/engine/output.h"
#include "gui/layout_core/types.h"
#include "gui/node_id.h"
#include "gui/node_map.h"
#include "runtime/controller/focus.h"
#include "runtime/surface/path.h"

namespace corvane::runtime::controller {

using gui::NodeId;
using gui::layout_core::Rect;
using surface::ClipChain;

// The rectangles of the last layout pass, by node id.
using RectMap = std::map<std::uint64_t, Rect>;
using ClipChainMap = gui::NodeMap<ClipChain>;

struct HitOrder {
  std::vector<NodeId> ids;       // registration order
  std::vector<NodeId> laid_out;  // the entries of ids that have a rectangle, same order
  OrderPositions positions;  // id -> index into ids (the last one for a repeated id)
};

// Takes the new list, rebuilds positions and empties laid_out.
void set_order(HitOrder& order, std::vector<NodeId> ids);
// Recomputes laid_out from the rectangles of `output`.
void refresh_after_layout(HitOrder& order, const gui::layout_core::engine::LayoutOutput& output);
bool contains(const HitOrder& order, NodeId id);
// The first index of laid_out whose entry lies above `position`.
std::size_t hit_order_insertion_index(const HitOrder& order, std::uint64_t position);
// The laid-out entries registered after `id`, in order; empty when `id` is
// not in the list.
std::span<const NodeId> ids_above(const HitOrder& order, NodeId id);

bool rect_contains(const Rect& r, float x, float y);
bool point_in_clip_chain(const ClipChainMap& chains, const RectMap& rects, NodeId id, float x, float y);
// The node's rectangle contains the point and the point passes its chain.
bool hit_test_node(const ClipChainMap& chains, const RectMap& rects, NodeId id, float x, float y);

// The topmost laid-out entry of `order` hit at (x, y).
std::optional<NodeId> find_topmost_hit(const HitOrder& order, const ClipChainMap& chains, const RectMap& rects,
                                       float x, float y);

struct HoverKeep {
  bool found = false;
  NodeId id = 0;
};
// Gives the topmost search's answer cheaply while `hovered` is still hit:
// the topmost hit among the entries above it, else the hovered node. Not
// found when nothing is hovered or the hovered node is no longer hit (the
// caller then runs the full search).
HoverKeep keep_hover_target(const HitOrder& order, const ClipChainMap& chains, const RectMap& rects,
                            std::optional<NodeId> hovered, float x, float y);

// The clip scope of one paint traversal level.
struct ClipScope {
  bool has_clip = false;
  Rect clip;
};
// The child scope clipped to `rect`; disjoint rectangles give the zero-size
// clip at rect's top-left corner.
ClipScope intersect_clip(const ClipScope& parent, const Rect& rect);
// True without a clip or without a rectangle for the node; otherwise the
// node and the clip must both be non-empty and overlap with positive area.
bool clip_contains_node(const ClipScope& scope, const RectMap& rects, NodeId id);

// All four coordinates, the width and the height finite, x0 < x1, y0 < y1.
bool rect_is_drawable(const Rect& r);
// The target snapped to whole steps (not below 0) when enabled with a
// positive finite step and the target differs from the current value.
float snap_to_step(float current, float target, bool enabled, float step);

}  // namespace corvane::runtime::controller
