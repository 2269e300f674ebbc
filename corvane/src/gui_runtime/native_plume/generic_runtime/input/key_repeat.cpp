/*
 * Filters key presses so that a held key gives one press, except ArrowUp and ArrowDown, whose
 * repeats are throttled.
 */
#include "gui_runtime/native_plume/generic_runtime/input/key_repeat.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::input {

bool accept_key_repeat(Key key, bool repeat, std::optional<InputInstant>& last_repeat, InputInstant now) {
  const bool vertical_arrow = key == Key::ArrowUp || key == Key::ArrowDown;
  if (!repeat) {
    // A fresh arrow press clears the throttle, so the first repeat after it is accepted at once.
    if (vertical_arrow) last_repeat.reset();
    return true;
  }
  if (!vertical_arrow) return false;
  // With the last accepted repeat at 0 ms, a repeat at 30 ms is dropped and one at 50 ms is
  // accepted.
  if (last_repeat && now - *last_repeat < kArrowRepeatInterval) return false;
  last_repeat = now;
  return true;
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::input
