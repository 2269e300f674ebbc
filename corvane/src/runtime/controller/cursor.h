// Which mouse cursor a window shows at the pointer: the pressed widget's
// choice during a press (wherever the pointer is), else the choice of the
// widget under the pointer.
#pragma once

#include <cstdint>

#include "runtime/controller/window_state.h"

namespace corvane::runtime::controller {

// 0 default, 1 pointer, 2 text, 3 crosshair, 4 grab, 5 grabbing, 6 move,
// 7 ew-resize, 8 w-resize, 9 e-resize, 10 ns-resize, 11 not-allowed.
using CursorIcon = std::uint8_t;
inline constexpr CursorIcon kCursorDefault = 0;
// What a widget answers when it leaves the choice to the window.
inline constexpr CursorIcon kCursorUnset = 12;

// Never answers unset. No target, a target without a rectangle or widget,
// and a disabled target all give the default arrow.
CursorIcon resolve_cursor_icon(WindowState& window, float x, float y);

}  // namespace corvane::runtime::controller
