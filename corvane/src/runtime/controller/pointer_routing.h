// Press, double press and release routing of a window, and the scrollbar
// thumb hit test. A press goes to the topmost pointer target and moves the
// focus; a release goes first to the node it happens over (as a drop) and
// then to the pressed node, which hears it wherever the pointer is.
//
// Deliveries can rebuild the tree: every step finds its node again by id.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "runtime/controller/input_record.h"
#include "runtime/controller/pointer_targets.h"
#include "runtime/controller/window_controller_fwd.h"
#include "runtime/controller/window_state.h"

namespace corvane::runtime::controller {

using PointerResult = RoutedInput;

// Finds the topmost pointer target at the event's own coordinates and delivers to it with an
// immediate rebuild; NotDelivered when nothing is hit, and `hit` is left untouched then. Press and
// double press apply the press focus rule before delivery, so the widget already sees the focus
// moved.
template <class State, class Msg, class Event>
DeliveryResult deliver_pointer_event_at(WindowController<State, Msg>& controller, const Event& event,
                                        NodeId* hit = nullptr) {
  WindowState& window = controller.window();
  const std::optional<NodeId> node = topmost_pointer_target(window, event.x, event.y);
  if (!node) return DeliveryResult::NotDelivered;
  if (hit != nullptr) *hit = *node;
  if constexpr (std::is_same_v<Event, gui::widget::PointerPressEvent> ||
                std::is_same_v<Event, gui::widget::PointerDoublePressEvent>) {
    apply_press_focus(window, *node);
  }
  return controller.deliver_widget_event(*node, event, true);
}

// Every event type built here must be default-constructible and carry a button, the three modifier
// flags and a position; release and drop events are built the same way.
template <class Event>
Event pointer_button_event(float x, float y, std::uint8_t button, const gui::widget::ModifiersEvent& m) {
  Event e;
  e.button = button;
  e.ctrl_or_super = m.ctrl_or_super;
  e.shift = m.shift;
  e.alt = m.alt;
  e.x = x;
  e.y = y;
  return e;
}

template <class State, class Msg>
PointerResult pointer_press(WindowController<State, Msg>& controller, float x, float y, std::uint8_t button,
                            gui::widget::ModifiersEvent modifiers) {
  WindowState& window = controller.window();
  // A thumb hit wins over any widget: the drag keeps the grab fraction, the press and the saved
  // interaction are dropped, the focus is cleared and nothing is reported as routed.
  if (const std::optional<ThumbHit> thumb = hit_test_scrollbar_thumb(window, x, y)) {
    window.scrollbar_drag = ScrollbarDrag{thumb->container, thumb->grab};
    window.scrollbar_hovered = thumb->container;
    window.needs_redraw = true;
    window.pressed.reset();
    window.saved_interaction.reset();
    focus_clear(window);
    return {};
  }
  const std::optional<NodeId> node = topmost_pointer_target(window, x, y);
  if (!node) {
    window.pressed.reset();
    window.saved_interaction.reset();
    window.scrollbar_drag.reset();
    clear_focus_by_press(window);
    return {};
  }
  // The press is recorded by id before delivery, and `hit` is overwritten by the second lookup at
  // the same point, so the result names the node the press reached.
  window.pressed = *node;
  NodeId hit = *node;
  const DeliveryResult r = deliver_pointer_event_at(
      controller, pointer_button_event<gui::widget::PointerPressEvent>(x, y, button, modifiers), &hit);
  return {r != DeliveryResult::NotDelivered, hit};
}

// A widget that makes nothing of the double press hears a second press.
template <class State, class Msg>
PointerResult pointer_double_press(WindowController<State, Msg>& controller, float x, float y, std::uint8_t button,
                                   gui::widget::ModifiersEvent modifiers) {
  WindowState& window = controller.window();
  const std::optional<NodeId> node = topmost_pointer_target(window, x, y);
  if (!node) {
    window.pressed.reset();
    window.saved_interaction.reset();
    clear_focus_by_press(window);
    return {};
  }
  window.pressed = *node;
  NodeId hit = *node;
  // Handled alone would not show that the double press was used, since an output without a message
  // also answers Handled; only a delivery that applies or queues a message changes this count. A
  // widget that answered without one hears the plain press as well.
  const std::uint64_t applied_before = window.outcome.messages_applied;
  const DeliveryResult r = deliver_pointer_event_at(
      controller, pointer_button_event<gui::widget::PointerDoublePressEvent>(x, y, button, modifiers), &hit);
  if (r == DeliveryResult::Handled && window.outcome.messages_applied != applied_before) return {true, hit};
  const DeliveryResult again = deliver_pointer_event_at(
      controller, pointer_button_event<gui::widget::PointerPressEvent>(x, y, button, modifiers), &hit);
  return {again != DeliveryResult::NotDelivered, hit};
}

template <class State, class Msg>
PointerResult pointer_release(WindowController<State, Msg>& controller, float x, float y, std::uint8_t button,
                              gui::widget::ModifiersEvent modifiers) {
  WindowState& window = controller.window();
  if (window.scrollbar_drag) {
    window.scrollbar_drag.reset();
    return {};
  }
  // The press is taken out before any delivery, so pointer_held already reports false while the
  // drop and the release run.
  const std::optional<NodeId> pressed = std::exchange(window.pressed, std::nullopt);
  if (pressed) {
    const std::optional<NodeId> over = topmost_pointer_target(window, x, y);
    // A release over another target reaches that target first as a drop, whose result is not
    // reported; releasing over the pressed node itself sends no drop.
    if (over && *over != *pressed) {
      controller.deliver_widget_event(*over, pointer_button_event<gui::widget::DropEvent>(x, y, button, modifiers),
                                      true);
    }
    window.saved_interaction.reset();
    // The pressed node hears the release wherever the pointer is now.
    const DeliveryResult r = controller.deliver_widget_event(
        *pressed, pointer_button_event<gui::widget::PointerReleaseEvent>(x, y, button, modifiers), true);
    return {r != DeliveryResult::NotDelivered, *pressed};
  }
  // Without a recorded press, the release goes to the target under the pointer, with no drop.
  const std::optional<NodeId> over = topmost_pointer_target(window, x, y);
  if (!over) return {};
  window.saved_interaction.reset();
  const DeliveryResult r = controller.deliver_widget_event(
      *over, pointer_button_event<gui::widget::PointerReleaseEvent>(x, y, button, modifiers), true);
  return {r != DeliveryResult::NotDelivered, *over};
}

}  // namespace corvane::runtime::controller

#include "runtime/controller/window_controller.h"
