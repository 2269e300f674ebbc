// The input events a native window reports to the runtime handler, already
// in the runtime's terms (mapped buttons, modifier bits, physical positions).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "application/runtime/external_drag.h"
#include "gui_runtime/native_plume/generic_runtime/input/pointer.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::input {

// Physical pixels of the window: GDK's coordinate times GDK's scale.
struct PointerMoved {
  double x = 0.0;
  double y = 0.0;
};
// A normal crossing out of the window.
struct PointerLeft {};
struct MouseButton {
  bool pressed = false;
  std::uint8_t button = 0;  // 0 left, 1 right, 2 middle
};
struct MouseWheel {
  WheelDelta delta;
};
// New modifier bits (Shift 0x4, Control 0x20, Alt 0x100, Super 0x800).
struct ModifiersChanged {
  std::uint32_t bits = 0;
};
// A key press (releases are not reported). `text` is what the press types:
// the input method's commit made while it filtered the press, else the key
// value's character; empty for a dead key or a key without a character.
struct KeyPressed {
  std::uint32_t keycode = 0;  // the hardware key code
  std::uint32_t keyval = 0;   // the logical key (GDK key value)
  bool repeat = false;        // the key was held already
  std::string text;
};
// Text the input method committed outside any key press.
struct TextCommitted {
  std::string text;
};
// A drag of files out of the window ended (see `ExternalDragLauncher`).
struct ExternalDragFinished {
  std::uint64_t drag = 0;
  application::runtime::ExternalDragResult result;
};
// The answer to a clipboard text request; none when the read failed.
struct ClipboardText {
  std::uint64_t ticket = 0;
  std::optional<std::string> text;
};

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::input
