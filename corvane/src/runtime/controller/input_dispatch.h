// Keyboard routing and focus traversal of a window: the application's
// shortcut resolver sees a key press before the focused widget, navigation
// keys and text-edit commands go to the focused widget only.
//
// Deliveries can rebuild the tree; nothing here keeps a widget reference
// across one.
#pragma once

#include <utility>

#include "runtime/controller/focus.h"
#include "runtime/controller/input_record.h"
#include "application/runtime/app_runtime.h"
#include "runtime/controller/window_controller_fwd.h"
#include "runtime/controller/window_state.h"

namespace corvane::runtime::controller {

// Moves the focus to the next (or previous) node of the tab order when that
// node can take focus. Handled with its id when it can (also when it was
// already focused); an empty tab order leaves the focus as it was.
FocusStep traverse_focus(WindowState& window, bool backward);

// A navigation key to the focused node; code None and no focus deliver
// nothing.
template <class State, class Msg>
FocusStep deliver_navigation_key(WindowController<State, Msg>& controller, gui::widget::NavigationKey code) {
  WindowState& window = controller.window();
  if (code == gui::widget::NavigationKey::None || !window.focused) return {};
  const NodeId id = *window.focused;
  const DeliveryResult r = controller.deliver_widget_event(id, gui::widget::NavigationKeyEvent{code}, true);
  return {r != DeliveryResult::NotDelivered, id};
}

// A key press of the main window: the shortcut resolver first (a message it
// answers is applied at once; a consumed key ends there), then the
// navigation key to the focused node.
template <class State, class Msg>
FocusStep dispatch_shortcut_key(WindowController<State, Msg>& controller, KeyBinding key,
                                gui::widget::NavigationKey code, std::uint8_t flag) {
  WindowState& window = controller.window();
  auto* runtime = controller.runtime();
  if (runtime != nullptr && runtime->options.shortcut_resolver) {
    auto answer = runtime->options.shortcut_resolver(runtime->state, window.shortcut_state, key, flag);
    window.shortcut_state = answer.shortcut_state;
    if (answer.message) {
      const ExecutionOutcome fresh = controller.apply_message_now(std::move(*answer.message));
      merge_execution_outcome(window.outcome, fresh);
      return {true, 0};
    }
    if (answer.consumed) return {true, 0};
  } else {
    window.shortcut_state = 2;
  }
  return deliver_navigation_key(controller, code);
}

// A popup has no resolver: only the navigation key.
template <class State, class Msg>
FocusStep dispatch_navigation_key(WindowController<State, Msg>& controller, gui::widget::NavigationKey code) {
  controller.window().shortcut_state = 2;
  return deliver_navigation_key(controller, code);
}

// A text-edit command reaches the focused widget only when it takes text;
// otherwise it is dropped (and its text freed) with no effect.
template <class State, class Msg>
RuntimeOutcome dispatch_text_input(WindowController<State, Msg>& controller, gui::widget::TextEditCommand command,
                                   bool work_held) {
  WindowState& window = controller.window();
  bool routed = false;
  if (window.focused && focus_exposes_text(window)) {
    routed = controller.deliver_widget_event(*window.focused, gui::widget::TextEditEvent{std::move(command)}, true) !=
             DeliveryResult::NotDelivered;
  }
  return collect_runtime_outcome(window, routed, work_held);
}

}  // namespace corvane::runtime::controller

#include "runtime/controller/window_controller.h"
