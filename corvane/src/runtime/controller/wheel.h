// Wheel steps: offered to the topmost wheel widget under the pointer first;
// a widget that does not consume the step lets it fall through to the
// topmost scroll container under the pointer that overflows.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

#include "application/runtime/app_runtime.h"
#include "runtime/controller/window_controller_fwd.h"
#include "runtime/controller/window_state.h"

namespace corvane::runtime::controller {

// The topmost laid-out scroll container containing the point (edges
// included), overflowing on either axis with the scroll policy, and not cut
// away by the clips of the containers around it.
std::optional<NodeId> wheel_scroll_target(const WindowState& window, float x, float y);
// The topmost wheel widget hit at the point.
std::optional<NodeId> wheel_widget_target(const WindowState& window, float x, float y);
// max(old + delta, 0) per axis; a result that is not a number becomes 0.
ScrollOffset wheel_step_offset(ScrollOffset old, float dx, float dy);

// Scrolls the container under the pointer. Handled whenever a target exists,
// also when the offset is already at the end of its range.
template <class State, class Msg>
bool scroll_container_by_wheel(WindowController<State, Msg>& controller, float x, float y, float dx, float dy) {
  WindowState& window = controller.window();
  const std::optional<NodeId> target = wheel_scroll_target(window, x, y);
  if (!target) return false;
  const ScrollOffset old = gui::layout_core::engine::scroll_offset_of(window.scroll_offsets, *target);
  const ScrollOffset next = wheel_step_offset(old, dx, dy);
  const std::optional<OffsetChange> change = store_scroll_offset(window, *target, next.x, next.y);
  if (!change || controller.is_popup()) return true;
  controller.notify_scroll_observer(rt::ScrollEvent{*target, x, y, dx, dy, old.x, old.y, change->current.x,
                                                    change->current.y, change->viewport_width,
                                                    change->viewport_height});
  return true;
}

// Consumed when the widget answered with an output (a message is applied,
// with the rebuild at once only with `rebuild_now`).
template <class State, class Msg>
bool dispatch_wheel_to_widget(WindowController<State, Msg>& controller, float x, float y, float dx, float dy,
                              gui::widget::ModifiersEvent modifiers, bool rebuild_now) {
  const std::optional<NodeId> target = wheel_widget_target(controller.window(), x, y);
  if (!target) return false;
  const gui::widget::WheelEvent event{modifiers.ctrl_or_super, modifiers.shift, modifiers.alt, x, y, dx, dy};
  return controller.deliver_widget_event(*target, event, rebuild_now) == DeliveryResult::Handled;
}

// One wheel step of a window: widget first, then the container.
template <class State, class Msg>
bool dispatch_wheel(WindowController<State, Msg>& controller, float x, float y, float dx, float dy,
                    gui::widget::ModifiersEvent modifiers, bool rebuild_now) {
  if (dispatch_wheel_to_widget(controller, x, y, dx, dy, modifiers, rebuild_now)) return true;
  return scroll_container_by_wheel(controller, x, y, dx, dy);
}

}  // namespace corvane::runtime::controller

#include "runtime/controller/window_controller.h"
