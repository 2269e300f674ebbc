// The input record of a window: what its input handling keeps from one
// event to the next.
#pragma once

#include <cstdint>
#include <optional>

#include "gui_runtime/native_plume/generic_runtime/input/key_repeat.h"
#include "gui_runtime/native_plume/generic_runtime/input/keys.h"
#include "gui_runtime/native_plume/generic_runtime/input/pointer.h"
#include "gui_runtime/native_plume/generic_runtime/native_file_drop/events.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::input {

// Vertical wheel steps over a wheel-coalescing surface, summed until the
// next present delivers them as one step.
struct CoalescedWheel {
  LogicalPoint position;
  LogicalPoint delta;
  ModifierBytes modifiers;
};

// A paste waiting for the clipboard's text: inserted only when the same
// element still has the focus when the text arrives.
struct PendingPaste {
  std::uint64_t ticket = 0;
  std::uint64_t node = 0;
};

// The cursor kind a window starts with, so that the first resolution always
// sets the window's cursor.
inline constexpr std::uint8_t kCursorNotChosen = 12;

struct InputRecord {
  std::optional<InputInstant> last_repeat;  // the last accepted arrow repeat
  std::uint32_t modifiers = 0;              // Shift 0x4, Control 0x20, Alt 0x100, Super 0x800
  std::optional<CoalescedWheel> coalesced_wheel;
  std::optional<LogicalPoint> pointer;  // absent until the first move and after the pointer left
  std::uint8_t cursor_kind = kCursorNotChosen;
  std::optional<PendingPaste> pending_paste;
  std::uint64_t next_ticket = 1;
  native_file_drop::FileDragState file_drag;  // a drag of files from another program over the window
};

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::input
