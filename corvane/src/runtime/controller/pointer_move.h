// Pointer moves of a window: the drag preview follows the pointer, a dragged
// scrollbar thumb scrolls its container, a pressed widget that does not
// track hover captures every move, and otherwise the hover target, the hover
// highlight and the thumb hover follow the node under the pointer. Also the
// modifier changes, which go to the pressed or hovered node.
//
// Deliveries can rebuild the tree: nodes are held by id only and their
// widgets are found again after every delivery.
#pragma once

#include <optional>

#include "application/runtime/app_runtime.h"
#include "runtime/controller/hit_order.h"
#include "runtime/controller/input_record.h"
#include "runtime/controller/pointer_targets.h"
#include "runtime/controller/window_controller_fwd.h"
#include "runtime/controller/window_state.h"

namespace corvane::runtime::controller {

// What one routed move reports: the target considered (the pressed widget or
// the widget under the pointer), whether a move event reached it, and whether
// any move event delivered on the way produced a message.
struct MoveRouting {
  bool found = false;
  NodeId id = 0;
  bool produced_message = false;
  friend bool operator==(const MoveRouting&, const MoveRouting&) = default;
};

// The widget queries the routing asks, answered for a node found by id; a
// node without a widget answers as a missing one.
struct WidgetAnswers {
  bool present = false;
  bool enabled = false;
  bool wants_moves = false;
  bool tracks_hover_while_pressed = false;
  bool light_hover = false;
};
WidgetAnswers widget_answers(WindowState& window, NodeId id);

// The topmost hover-highlight container under the point, none when the node
// under the pointer blocks highlights.
std::optional<NodeId> hover_highlight_at(const WindowState& window, std::optional<NodeId> under, float x, float y);

// The node under the pointer: while nothing is pressed the hovered node is
// kept cheaply while it is still hit.
std::optional<NodeId> node_under_pointer(const WindowState& window, bool tracking_press, float x, float y);

// Places the drag preview at the pointer; true when it moved.
bool place_drag_preview(WindowState& window, float x, float y);

// One move of a dragged thumb: where the container's vertical offset goes.
struct ThumbDragStep {
  enum class Kind : std::uint8_t {
    Ended,   // the container, its content or its geometry is gone
    Stuck,   // the thumb is as long as its track: nothing moves
    Scroll,  // scroll to `offset_y`
  };
  Kind kind = Kind::Ended;
  float offset_y = 0.0f;
};
ThumbDragStep thumb_drag_step(const WindowState& window, const ScrollbarDrag& drag, float y);

// True when the move was spent on the thumb drag; false when the drag ended
// and the move goes on as an ordinary one.
template <class State, class Msg>
bool drag_scrollbar_thumb(WindowController<State, Msg>& controller, float x, float y) {
  WindowState& window = controller.window();
  const ScrollbarDrag drag = *window.scrollbar_drag;
  if (window.scrollbar_hovered != drag.container) {
    window.scrollbar_hovered = drag.container;
    window.needs_redraw = true;
  }
  const ThumbDragStep step = thumb_drag_step(window, drag, y);
  if (step.kind == ThumbDragStep::Kind::Ended) {
    window.scrollbar_drag.reset();
    return false;
  }
  if (step.kind == ThumbDragStep::Kind::Stuck) return true;
  const ScrollOffset old = gui::layout_core::engine::scroll_offset_of(window.scroll_offsets, drag.container);
  const std::optional<OffsetChange> change = store_scroll_offset(window, drag.container, old.x, step.offset_y);
  if (change) {
    controller.notify_scroll_observer(rt::ScrollEvent{
        drag.container, x, y, change->current.x - old.x, change->current.y - old.y, old.x, old.y, change->current.x,
        change->current.y, change->viewport_width, change->viewport_height});
  }
  window.needs_redraw = true;
  return true;
}

template <class State, class Msg>
MoveRouting route_pointer_move(WindowController<State, Msg>& controller, float x, float y, bool rebuild_now) {
  WindowState& window = controller.window();
  using gui::widget::PointerMoveEvent;
  if (place_drag_preview(window, x, y)) window.needs_redraw = true;
  if (window.scrollbar_drag && drag_scrollbar_thumb(controller, x, y)) return {};

  // A delivery sets the redraw flag unless it applied a message whose
  // rebuild is left to the caller: that rebuild redraws anyway.
  const auto redraw_after = [&](DeliveryResult r) {
    if (rebuild_now || r != DeliveryResult::Handled) window.needs_redraw = true;
  };

  const std::optional<NodeId> pressed = window.pressed;
  if (pressed) {
    const WidgetAnswers p = widget_answers(window, *pressed);
    if (!p.present || !p.enabled || !p.tracks_hover_while_pressed) {
      const DeliveryResult r = controller.deliver_widget_event(*pressed, PointerMoveEvent{x, y}, rebuild_now);
      redraw_after(r);
      return {r != DeliveryResult::NotDelivered, *pressed, r == DeliveryResult::Handled};
    }
  }

  const std::optional<ThumbHit> thumb = hit_test_scrollbar_thumb(window, x, y);
  const std::optional<NodeId> thumb_container = thumb ? std::optional<NodeId>(thumb->container) : std::nullopt;
  if (window.scrollbar_hovered != thumb_container) {
    window.scrollbar_hovered = thumb_container;
    window.needs_redraw = true;
  }

  const std::optional<NodeId> under = node_under_pointer(window, pressed.has_value(), x, y);
  const std::optional<NodeId> highlight = hover_highlight_at(window, under, x, y);
  if (window.hover_highlight != highlight) {
    window.hover_highlight = highlight;
    window.needs_redraw = true;
  }

  std::optional<NodeId> hover_target = under;
  if (pressed) {
    const Rect* r = window.layout_output.rect_of(*pressed);
    hover_target = (r != nullptr && rect_contains(*r, x, y)) ? pressed : std::nullopt;
  }

  bool produced = false;
  bool hover_changed = false;
  if (hover_target != window.hovered) {
    // The old node hears the move first, so that it sees the pointer leave.
    if (const std::optional<NodeId> old = window.hovered) {
      produced |= controller.deliver_widget_event(*old, PointerMoveEvent{x, y}, rebuild_now) ==
                  DeliveryResult::Handled;
    }
    window.hovered = hover_target;
    hover_changed = true;
  }

  if (pressed && under && *under != *pressed) {
    const WidgetAnswers p = widget_answers(window, *pressed);
    const WidgetAnswers n = widget_answers(window, *under);
    if (p.present && p.enabled && p.tracks_hover_while_pressed && n.present && n.enabled && n.wants_moves) {
      const DeliveryResult r = controller.deliver_widget_event(*under, PointerMoveEvent{x, y}, rebuild_now);
      produced |= r == DeliveryResult::Handled;
      if (r != DeliveryResult::NotDelivered) redraw_after(r);
    }
  }

  const std::optional<NodeId> target = pressed ? pressed : under;
  if (!target) return {false, 0, produced};
  const WidgetAnswers t = widget_answers(window, *target);
  const bool wants = t.present && t.enabled && t.wants_moves;
  if (!pressed && !hover_changed && !wants) return {true, *target, produced};
  const DeliveryResult r = controller.deliver_widget_event(*target, PointerMoveEvent{x, y}, rebuild_now);
  produced |= r == DeliveryResult::Handled;
  if (r == DeliveryResult::NotDelivered) return {false, *target, produced};
  if (pressed || wants) redraw_after(r);
  return {true, *target, produced};
}

// The modifier state to the pressed node, else to the hovered one.
template <class State, class Msg>
RoutedInput modifiers_changed(WindowController<State, Msg>& controller, gui::widget::ModifiersEvent modifiers) {
  WindowState& window = controller.window();
  const std::optional<NodeId> target = window.pressed ? window.pressed : window.hovered;
  if (!target) return {};
  if (controller.deliver_widget_event(*target, modifiers, true) == DeliveryResult::NotDelivered) return {};
  window.needs_redraw = true;
  return {true, *target};
}

}  // namespace corvane::runtime::controller

#include "runtime/controller/window_controller.h"
