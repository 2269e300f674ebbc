/*
 * Answers a window's pointer queries from its frame index and laid-out rectangles, and applies the
 * focus change that a press makes.
 */
#include "runtime/controller/pointer_targets.h"

#include <algorithm>

#include "runtime/controller/focus.h"

namespace corvane::runtime::controller {

std::optional<ThumbHit> hit_test_scrollbar_thumb(const WindowState& window, float x, float y) {
  const FrameIndex& index = window.frame_index;
  const RectMap& rects = window.layout_output.rects;
  const std::vector<NodeId>& order = index.scroll_containers.laid_out;
  // Containers are tried from the end of their laid-out order, so the last laid out, the topmost,
  // wins. Each must contain the point within the strip at its right edge, pass its clip chain, and
  // have content and vertical scrollbar geometry.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const auto rect = rects.find(*it);
    if (rect == rects.end() || !rect_contains(rect->second, x, y) || x < rect->second.x1 - kScrollbarStrip) continue;
    if (!point_in_clip_chain(index.container_clip_chains, rects, *it, x, y)) continue;
    const auto content = index.scroll_content.find(*it);
    if (content == index.scroll_content.end()) continue;
    const auto geometry =
        gui::layout_core::engine::vertical_scrollbar_geometry(*it, content->second, window.layout_output);
    if (!geometry) continue;
    const Rect& thumb = geometry->thumb;
    if (y < thumb.y0 || y > thumb.y1 || x < geometry->track.x1 - kScrollbarStrip || x > geometry->track.x1) continue;
    const float length = thumb.y1 - thumb.y0;
    // A thumb from y 100 to 140 pressed at y 110 gives a grab of 10 / 40 = 0.25; a zero-length
    // thumb gives 0.
    const float grab = length > 0.0f ? std::clamp((y - thumb.y0) / length, 0.0f, 1.0f) : 0.0f;
    return ThumbHit{*it, grab};
  }
  return std::nullopt;
}

std::optional<NodeId> topmost_pointer_target(const WindowState& window, float x, float y) {
  return find_topmost_hit(window.frame_index.pointer_targets, window.frame_index.clip_chains,
                          window.layout_output.rects, x, y);
}

// The caret and the focus frame are painted from the focus: a press that
// moves it must bring a new frame, whether or not the pressed node repaints.
void apply_press_focus(WindowState& window, NodeId id) {
  const std::optional<NodeId> before = window.focused;
  if (contains(window.frame_index.focusable, id)) {
    focus_move(window, id);
  } else {
    focus_clear(window);
  }
  // The comparison is made by id after the rule has run, so a press that leaves the focus where it
  // was asks no frame from here.
  if (window.focused != before) window.needs_redraw = true;
}

void clear_focus_by_press(WindowState& window) {
  if (!window.focused) return;
  focus_clear(window);
  window.needs_redraw = true;
}

}  // namespace corvane::runtime::controller
