/*
 * Picks where a wheel step goes and computes the stepped offset. The container search runs from
 * the end of the laid-out order, so the topmost container that contains the point, overflows under
 * the scroll policy and survives its clip chain wins.
 */
#include "runtime/controller/wheel.h"

namespace corvane::runtime::controller {

std::optional<NodeId> wheel_scroll_target(const WindowState& window, float x, float y) {
  const FrameIndex& index = window.frame_index;
  const RectMap& rects = window.layout_output.rects;
  const auto& overflows = window.layout_output.overflows;
  const std::vector<NodeId>& order = index.scroll_containers.laid_out;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const auto rect = rects.find(*it);
    if (rect == rects.end() || !rect_contains(rect->second, x, y)) continue;
    const auto overflow = overflows.find(*it);
    if (overflow == overflows.end() || overflow->second.policy != gui::layout_core::OverflowPolicy::Scroll ||
        !(overflow->second.overflow_x || overflow->second.overflow_y)) {
      continue;
    }
    if (!point_in_clip_chain(index.container_clip_chains, rects, *it, x, y)) continue;
    return *it;
  }
  return std::nullopt;
}

std::optional<NodeId> wheel_widget_target(const WindowState& window, float x, float y) {
  return find_topmost_hit(window.frame_index.wheel_targets, window.frame_index.clip_chains, window.layout_output.rects,
                          x, y);
}

ScrollOffset wheel_step_offset(ScrollOffset old, float dx, float dy) {
  const auto step = [](float from, float delta) {
    // Offsets are floored at 0 but not capped here: an old y of 30 with dy -50 gives 0. A NaN sum
    // survives std::max, so it is caught afterwards.
    const float v = std::max(from + delta, 0.0f);
    return std::isnan(v) ? 0.0f : v;
  };
  return ScrollOffset{step(old.x, dx), step(old.y, dy)};
}

}  // namespace corvane::runtime::controller
