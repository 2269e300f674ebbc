// The pointer queries of a window that press, release and move routing
// share: the topmost pointer target, the scrollbar thumb under the pointer
// and the press focus rule.
#pragma once

#include <optional>

#include "runtime/controller/window_state.h"

namespace corvane::runtime::controller {

struct ThumbHit {
  NodeId container = 0;
  float grab = 0.0f;  // 0..1 of the thumb's length
};
// Width of the strip at a scroll container's right edge that holds its thumb.
inline constexpr float kScrollbarStrip = 10.0f;
std::optional<ThumbHit> hit_test_scrollbar_thumb(const WindowState& window, float x, float y);

// The topmost pointer target hit at the point.
std::optional<NodeId> topmost_pointer_target(const WindowState& window, float x, float y);

// The press focus rule: focus moves to a focusable node, else it is cleared.
void apply_press_focus(WindowState& window, NodeId id);
// A press on nothing: the focus is cleared, and a frame asked for when there
// was one (the caret and the focus frame go with it).
void clear_focus_by_press(WindowState& window);

}  // namespace corvane::runtime::controller
