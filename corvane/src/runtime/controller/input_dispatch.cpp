/*
 * Moves keyboard focus one step along the window's tab order, and only onto a node registered as
 * focusable.
 */
#include "runtime/controller/input_dispatch.h"

namespace corvane::runtime::controller {

FocusStep traverse_focus(WindowState& window, bool backward) {
  const HitOrder& order = window.frame_index.tab_order;
  const FocusStep next = next_focus_in_order(window.focused.has_value(), window.focused.value_or(0), order.ids,
                                             order.positions, backward);
  // A step that finds nothing, or lands on a node outside the focusable set, returns an empty step
  // and leaves the focus untouched.
  if (!next.found || !contains(window.frame_index.focusable, next.id)) return {};
  focus_move(window, next.id);
  return next;
}

}  // namespace corvane::runtime::controller
