// Keys as the runtime sees them: the window library's physical key (GDK's
// hardware key code on X11: the evdev code plus 8) mapped through a fixed
// table, so that a shortcut does not depend on the keyboard layout or on
// Shift (Shift+1 is still the key 1, and a Cyrillic layout still has the
// key C). Key values and the input method give only the text of a press.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gui/widget/widget.h"
#include "runtime/controller/input_record.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::input {

// The framework's key enum; 53 for every key without a meaning of its own.
enum class Key : std::uint8_t {
  Digit0 = 0,
  Digit9 = 9,
  A = 10,
  B = 11,
  C = 12,
  D = 13,
  E = 14,
  Enter = 15,
  Tab = 16,
  Escape = 17,
  Backspace = 18,
  Delete = 19,
  F = 20,
  F1 = 21,
  F2 = 22,
  G = 23,
  H = 24,
  I = 25,
  L = 26,
  M = 27,
  N = 28,
  BracketLeft = 29,
  O = 30,
  BracketRight = 31,
  P = 32,
  Quote = 33,
  R = 34,
  S = 35,
  Semicolon = 36,
  Slash = 37,
  Backslash = 38,
  T = 39,
  U = 40,
  V = 41,
  Space = 42,
  W = 43,
  X = 44,
  Y = 45,
  Z = 46,
  ArrowLeft = 47,
  ArrowRight = 48,
  ArrowUp = 49,
  ArrowDown = 50,
  Home = 51,
  End = 52,
  Unmapped = 53,
};

// The key of a hardware key code; `Unmapped` for codes outside the table.
Key map_key(std::uint32_t hardware_keycode);

// Whether the code names a physical key at all (evdev codes 1..255).
bool is_known_keycode(std::uint32_t hardware_keycode);

// The navigation code of a key; None for keys without one.
gui::widget::NavigationKey navigation_code(Key key);

// The window library's modifier bits as the runtime keeps them.
inline constexpr std::uint32_t kShiftBit = 0x4;
inline constexpr std::uint32_t kControlBit = 0x20;
inline constexpr std::uint32_t kAltBit = 0x100;
inline constexpr std::uint32_t kSuperBit = 0x800;

// GDK's modifier mask (GdkModifierType) as those bits. AltGr (MOD5 /
// ISO_Level3) is neither Control nor Alt, so its characters type; NumLock
// and CapsLock are ignored.
std::uint32_t modifier_bits_from_gdk(std::uint32_t gdk_state);

// The bit a modifier key value (Shift_L, Control_R, Alt_L, Super_R, ...)
// stands for; none for every other key value (ISO_Level3_Shift among them).
std::optional<std::uint32_t> modifier_bit_of_keyval(std::uint32_t keyval);

// GDK reports a key event's state as it was before the event: the bits after
// a press or release of `keyval`.
std::uint32_t modifier_bits_after_key(std::uint32_t gdk_state, std::uint32_t keyval, bool pressed);

// The three flags the runtime's widgets receive.
using ModifierBytes = gui::widget::ModifiersEvent;
ModifierBytes modifier_bytes(std::uint32_t bits);
runtime::controller::PackedModifiers packed_modifiers(std::uint32_t bits);
runtime::controller::KeyBinding key_binding(Key key, std::uint32_t bits);

// What a key press types: the input method's commit made while it filtered
// the press; nothing when the input method took the press without a commit
// (a dead key, a compose sequence); else the key value's character, unless
// Control or Super is held (a shortcut types nothing) or the character is a
// control character.
std::string press_text(std::uint32_t keyval, const std::string& commit, bool input_method_consumed,
                       std::uint32_t bits);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::input
