// The input entry points of `WindowController`: the native window hands
// every pointer, wheel, modifier and key input here and gets back the
// `RuntimeOutcome` that says what to rebuild, repaint or end. Each one routes
// the input (pointer_routing.h, pointer_move.h, wheel.h, input_dispatch.h)
// and then collects and resets the window's accumulated effects.
//
// Included at the end of window_controller.h; include that header instead.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "runtime/controller/window_controller.h"
#include "runtime/controller/cursor.h"
#include "runtime/controller/input_dispatch.h"
#include "runtime/controller/input_record.h"
#include "runtime/controller/interaction_overlays.h"
#include "runtime/controller/pointer_move.h"
#include "runtime/controller/pointer_routing.h"
#include "runtime/controller/wheel.h"

namespace corvane::runtime::controller {

// Any nonzero byte counts as held; the fields are passed in the order ctrl_or_super, shift, alt.
inline gui::widget::ModifiersEvent input_modifiers(const RuntimeInput& input) {
  return {input.ctrl_or_super != 0, input.shift != 0, input.alt != 0};
}

// A key or character to the focused node; nothing without focus.
template <class State, class Msg>
RoutedInput deliver_to_focused(WindowController<State, Msg>& controller, gui::widget::WidgetEvent event) {
  const std::optional<NodeId> focused = controller.window().focused;
  if (!focused) return {};
  const DeliveryResult r = controller.deliver_widget_event(*focused, std::move(event), true);
  // Any result but NotDelivered counts as routed, including a widget that gave no output; the
  // focused id is reported either way.
  return {r != DeliveryResult::NotDelivered, *focused};
}

// The dispatcher: one input record to its routing step. Deliveries rebuild
// the view at once when a message asks for it.
template <class State, class Msg>
RoutedInput route_runtime_input(WindowController<State, Msg>& controller, const RuntimeInput& input) {
  // Focus steps act on the window state directly rather than through the controller.
  WindowState& window = controller.window();
  switch (input.kind) {
    // A resize targets no node, so it reports nothing routed.
    case InputKind::Resize:
      controller.resize_viewport(input.width, input.height);
      return {};
    case InputKind::PointerMove: {
      // true asks for an immediate rebuild when a message applied during the move requests one.
      const MoveRouting m = route_pointer_move(controller, input.x, input.y, true);
      return {m.found, m.id};
    }
    case InputKind::ModifiersChanged:
      return modifiers_changed(controller, input_modifiers(input));
    case InputKind::Press:
      return pointer_press(controller, input.x, input.y, input.button, input_modifiers(input));
    case InputKind::DoublePress:
      return pointer_double_press(controller, input.x, input.y, input.button, input_modifiers(input));
    case InputKind::Release:
      return pointer_release(controller, input.x, input.y, input.button, input_modifiers(input));
    case InputKind::NavigationKey:
      return deliver_to_focused(controller, gui::widget::NavigationKeyEvent{input.navigation});
    case InputKind::Character:
      return deliver_to_focused(controller, gui::widget::CharacterEvent{input.code_point});
    case InputKind::FocusTraversal: {
      const FocusStep step = traverse_focus(window, input.backward);
      return {step.found, step.id};
    }
    case InputKind::ClearFocus:
      focus_clear(window);
      return {};
    case InputKind::Wheel:
      // The widget under the pointer gets the wheel first, with no modifiers and applied at once;
      // the scroll container under the pointer scrolls only when no widget took it.
      if (!dispatch_wheel_to_widget(controller, input.x, input.y, input.dx, input.dy, {}, true)) {
        scroll_container_by_wheel(controller, input.x, input.y, input.dx, input.dy);
      }
      return {};
  }
  // Reached only for a kind that no case covers.
  return {};
}

template <class State, class Msg>
RuntimeOutcome WindowController<State, Msg>::dispatch_pointer_press(float x, float y, std::uint8_t button,
                                                                    gui::widget::ModifiersEvent modifiers) {
  // Takes the current steady clock time; the other overload lets a caller supply the time used for
  // double-click detection.
  return dispatch_pointer_press(x, y, button, modifiers, std::chrono::steady_clock::now());
}

template <class State, class Msg>
RuntimeOutcome WindowController<State, Msg>::dispatch_pointer_press(float x, float y, std::uint8_t button,
                                                                    gui::widget::ModifiersEvent modifiers,
                                                                    std::chrono::steady_clock::time_point now) {
  // The record's kind depends on the previous press, the time, the position and the button.
  const RuntimeInput input = detect_double_click(window_.previous_press, now, x, y, button,
                                                 pack_modifiers(modifiers.ctrl_or_super, modifiers.shift,
                                                                modifiers.alt));
  // Stored also after a double press: a third quick click is a double again.
  window_.previous_press = PreviousPress{now, x, y, button};
  // collect_outcome turns the accumulated effects into the returned outcome, with handled as
  // whether the input was routed.
  return collect_outcome(dispatch_runtime_event(input).handled);
}

template <class State, class Msg>
RuntimeOutcome WindowController<State, Msg>::dispatch_pointer_release(float x, float y, std::uint8_t button,
                                                                      gui::widget::ModifiersEvent modifiers) {
  // Releases skip double-click detection and leave previous_press as it was.
  RuntimeInput input;
  input.kind = InputKind::Release;
  input.x = x;
  input.y = y;
  input.button = button;
  input.ctrl_or_super = modifiers.ctrl_or_super ? 1 : 0;
  input.shift = modifiers.shift ? 1 : 0;
  input.alt = modifiers.alt ? 1 : 0;
  return collect_outcome(dispatch_runtime_event(input).handled);
}

template <class State, class Msg>
PointerMoveSummary WindowController<State, Msg>::popup_pointer_moved(float x, float y, bool rebuild_now) {
  // Snapshots taken before routing, so that a hover change can be detected afterwards.
  const std::optional<NodeId> hovered_before = window_.hovered;
  const std::optional<NodeId> highlight_before = window_.hover_highlight;
  const MoveRouting m = route_pointer_move(*this, x, y, rebuild_now);
  // Reading and clearing these flags here keeps a later collection from reporting them a second
  // time.
  const bool redraw = std::exchange(window_.needs_redraw, false);
  const bool exit = std::exchange(window_.exit_requested, false);
  PointerMoveSummary s;
  s.found = m.found;
  s.node = m.id;
  s.hover_changed = window_.hovered != hovered_before || window_.hover_highlight != highlight_before;
  s.pressed = window_.pressed.has_value();
  bool light = false;
  if (m.found) {
    // A present, enabled widget marked light_hover can be redrawn without a scene repaint.
    const WidgetAnswers a = widget_answers(window_, m.id);
    light = a.present && a.enabled && a.light_hover;
  }
  // During a drag preview, a move that changed no hover and applied no message also takes the
  // light path.
  light = light || (window_.drag_preview.has_value() && !s.hover_changed && !m.produced_message);
  // The two are exclusive: a produced message always forces the scene repaint. With redraw true,
  // no message and light true, only light_redraw is set.
  s.scene_repaint = redraw && (m.produced_message || !light);
  s.light_redraw = redraw && !m.produced_message && light;
  s.exit = exit;
  return s;
}

template <class State, class Msg>
RuntimeOutcome WindowController<State, Msg>::dispatch_pointer_moved(float x, float y) {
  // false keeps the view rebuild out of routing, so the branches below decide when it runs.
  const PointerMoveSummary s = popup_pointer_moved(x, y, false);
  // The accumulated outcome is taken and reset here instead of through collect_outcome.
  const ExecutionOutcome acc = std::exchange(window_.outcome, ExecutionOutcome{});
  RuntimeOutcome out;
  // A message applied during the move asked for a view rebuild.
  const bool rebuild = acc.rebuild_view;
  // While a button is held, a requested rebuild waits for the next redraw, and those redraws are
  // throttled.
  if (s.pressed) {
    if (rebuild) {
      out.redraw_requested = true;
      out.rebuild_view_on_redraw = true;
      out.throttle_redraw = true;
    } else {
      out.redraw_requested = s.hover_changed;
    }
  } else if (rebuild && s.hover_changed) {
    rebuild_view();
    out.redraw_requested = true;
  } else if (rebuild) {
    // A rebuild without a hover change is left to the caller, with no redraw requested here.
    out.rebuild_deferred = true;
  } else {
    out.redraw_requested = s.hover_changed;
  }
  out.routed = s.found;
  // A relayout from applied messages also asks for a scene repaint.
  out.repaint_requested = s.scene_repaint || acc.relayout;
  out.repaint = s.light_redraw || acc.repaint;
  out.exit = s.exit || acc.exit;
  out.more_pending = acc.more_pending;
  out.ui_scale = acc.ui_scale;
  out.window_size = acc.window_size;
  return out;
}

template <class State, class Msg>
RuntimeOutcome WindowController<State, Msg>::dispatch_key_event(gui::widget::NavigationKey code) {
  RuntimeInput input;
  input.kind = InputKind::NavigationKey;
  input.navigation = code;
  return collect_outcome(dispatch_runtime_event(input).handled);
}

template <class State, class Msg>
RuntimeOutcome WindowController<State, Msg>::dispatch_modifiers_changed(gui::widget::ModifiersEvent modifiers) {
  RuntimeInput input;
  input.kind = InputKind::ModifiersChanged;
  input.ctrl_or_super = modifiers.ctrl_or_super ? 1 : 0;
  input.shift = modifiers.shift ? 1 : 0;
  input.alt = modifiers.alt ? 1 : 0;
  return collect_outcome(dispatch_runtime_event(input).handled);
}

template <class State, class Msg>
RuntimeOutcome WindowController<State, Msg>::dispatch_wheel(float x, float y, float dx, float dy,
                                                            gui::widget::ModifiersEvent modifiers, bool apply_now) {
  // The qualified name calls the free routing function rather than this member.
  const bool handled = controller::dispatch_wheel(*this, x, y, dx, dy, modifiers, apply_now);
  // A rebuild left to the caller must not be lost: the native window runs it
  // with its next frame, as for a pointer move.
  const bool rebuild_left = !apply_now && window_.outcome.rebuild_view;
  RuntimeOutcome out = collect_outcome(handled);
  // Replaces whatever collect_outcome set for rebuild_deferred.
  out.rebuild_deferred = rebuild_left;
  return out;
}

template <class State, class Msg>
RuntimeOutcome WindowController<State, Msg>::dispatch_text_input(gui::widget::TextEditCommand command) {
  // Passes on whether the controller currently holds pending work.
  return controller::dispatch_text_input(*this, std::move(command), holds_pending_work());
}

template <class State, class Msg>
FocusStep WindowController<State, Msg>::dispatch_shortcut_key(KeyBinding key, gui::widget::NavigationKey code,
                                                              std::uint8_t flag) {
  return controller::dispatch_shortcut_key(*this, key, code, flag);
}

template <class State, class Msg>
FocusStep WindowController<State, Msg>::dispatch_navigation_key(gui::widget::NavigationKey code) {
  return controller::dispatch_navigation_key(*this, code);
}

template <class State, class Msg>
RoutedInput WindowController<State, Msg>::dispatch_runtime_event(const RuntimeInput& input) {
  // Every input record goes through this single routing switch.
  return route_runtime_input(*this, input);
}

template <class State, class Msg>
ExecutionOutcome WindowController<State, Msg>::finish_external_drag(rt::ExternalDragRequest<Msg> request,
                                                                    rt::ExternalDragResult result) {
  // The request (paths, label, callback) is released on return in every case.
  if (!request.on_finish) return {};
  // The message the callback builds from the result is applied at once and its outcome returned.
  return apply_message_now(request.on_finish(std::move(result)));
}

template <class State, class Msg>
CursorIcon WindowController<State, Msg>::resolve_cursor_icon(float x, float y) {
  return controller::resolve_cursor_icon(window_, x, y);
}

template <class State, class Msg>
std::optional<std::string> WindowController<State, Msg>::focused_text_value() {
  return controller::focused_text_value(window_);
}

template <class State, class Msg>
void WindowController<State, Msg>::paint_interaction_overlays(gui::paint::PaintPlan& plan) const {
  controller::paint_interaction_overlays(window_, theme_, plan);
}

}  // namespace corvane::runtime::controller
