// Small float helpers shared by the engine's sources. max/min follow the
// "a NaN operand gives the other one" rule (std::fmax/std::fmin), which is what
// every "max(x, 0), NaN giving 0" of the layout rules means.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include <span>

#include "gui/layout_core/engine/engine.h"
#include "gui/layout_core/types.h"

namespace corvane::gui::layout_core::engine {

// v limited to [lo, hi]; a NaN v stays NaN.
inline float limit(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// max(v, 0) with NaN giving 0.
inline float max0(float v) { return std::fmax(v, 0.0f); }

inline std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

inline float main_of(Size s, bool horizontal) { return horizontal ? s.width : s.height; }
inline float cross_of(Size s, bool horizontal) { return horizontal ? s.height : s.width; }
inline float lead_margin(const Edges& m, bool horizontal) { return horizontal ? m.left : m.top; }
inline float trail_margin(const Edges& m, bool horizontal) { return horizontal ? m.right : m.bottom; }
inline float axis_min(const LayoutConstraints& c, bool horizontal) { return horizontal ? c.min_width : c.min_height; }
inline float axis_max(const LayoutConstraints& c, bool horizontal) { return horizontal ? c.max_width : c.max_height; }

// A rectangle {x, y, x + w, y + h} with w and h taken as 0 when negative or NaN.
inline Rect rect_xywh(float x, float y, float w, float h) { return Rect{x, y, x + max0(w), y + max0(h)}; }

// Constraints that need no correction (+inf maximums allowed).
inline bool constraints_sane(const LayoutConstraints& c) {
  return std::isfinite(c.min_width) && c.min_width >= 0.0f && std::isfinite(c.min_height) && c.min_height >= 0.0f &&
         !std::isnan(c.max_width) && !std::isnan(c.max_height) && c.max_width >= c.min_width &&
         c.max_height >= c.min_height;
}

// The measured size of a Wrap item: a leaf whose own constraints need no
// correction and whose declared size is finite and not negative is limited to
// those constraints directly (no cache, no warnings; recorded in the
// measured-sizes map only when `record_measured` is set); any other child goes
// through measure_node_cached.
Size wrap_item_measure(LayoutNode child, LayoutPass& pass, bool record_measured);

// Sums over linear items: Fill weights, the other items' base sizes, and the
// main-axis margins of all of them.
struct LinearTotals {
  float weight = 0.0f;
  float fixed = 0.0f;
  float margins = 0.0f;
};
LinearTotals linear_totals(std::span<const LinearItem> items, bool horizontal);

}  // namespace corvane::gui::layout_core::engine
