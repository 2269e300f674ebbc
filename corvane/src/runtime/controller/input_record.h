// The window-independent input records the native window hands to the
// runtime, the packed key and modifier words, and the double-click rule.
#pragma once

#include <chrono>
#include <cstdint>

#include "gui/widget/widget.h"
#include "runtime/controller/window_state.h"

namespace corvane::runtime::controller {

enum class InputKind : std::uint8_t {
  Resize = 0,
  PointerMove = 1,
  ModifiersChanged = 2,
  Press = 3,
  DoublePress = 4,
  Release = 5,
  NavigationKey = 6,
  Character = 7,
  FocusTraversal = 8,
  ClearFocus = 9,
  Wheel = 10,
};

// One input; only the fields of its kind are meaningful. Positions are
// logical pixels of the window; modifier bytes are 0 or 1.
struct RuntimeInput {
  InputKind kind = InputKind::PointerMove;
  float width = 0.0f;  // Resize
  float height = 0.0f;
  float x = 0.0f;  // PointerMove, the three button kinds, Wheel
  float y = 0.0f;
  std::uint8_t button = 0;  // 0 left, 1 right, 2 middle
  std::uint8_t ctrl_or_super = 0;
  std::uint8_t shift = 0;
  std::uint8_t alt = 0;
  gui::widget::NavigationKey navigation = gui::widget::NavigationKey::None;
  char32_t code_point = 0;  // Character
  bool backward = false;    // FocusTraversal
  float dx = 0.0f;          // Wheel
  float dy = 0.0f;

  friend bool operator==(const RuntimeInput&, const RuntimeInput&) = default;
};

// The answer of a routing step: whether the input reached a widget (or was
// otherwise handled) and the node it was aimed at.
struct RoutedInput {
  bool handled = false;
  NodeId id = 0;
  friend bool operator==(const RoutedInput&, const RoutedInput&) = default;
};

// What one pointer move did, as the native window needs it to decide between
// a repaint, a light redraw and a rebuild.
struct PointerMoveSummary {
  bool found = false;          // a target was considered and reached
  NodeId node = 0;             // the pressed widget, or the widget under the pointer
  bool hover_changed = false;  // the hovered node or the hover highlight changed
  bool pressed = false;        // a node holds the pointer after the move
  bool scene_repaint = false;  // the scene must be repainted
  bool light_redraw = false;   // presenting again is enough
  bool exit = false;           // a task asked to end the event loop
  friend bool operator==(const PointerMoveSummary&, const PointerMoveSummary&) = default;
};

// ctrl_or_super in the low byte, shift in the next, alt in the third.
using PackedModifiers = std::uint32_t;
constexpr PackedModifiers pack_modifiers(bool ctrl_or_super, bool shift, bool alt) {
  return (ctrl_or_super ? 1u : 0u) | (shift ? 1u << 8 : 0u) | (alt ? 1u << 16 : 0u);
}

// Key code x 2^24 + alt x 2^16 + shift x 2^8 + ctrl_or_super: the word the
// application's shortcut resolver receives, so key codes are one byte.
using KeyBinding = std::uint32_t;
constexpr KeyBinding pack_key_binding(std::uint8_t key_code, bool ctrl_or_super, bool shift, bool alt) {
  return (static_cast<KeyBinding>(key_code) << 24) | pack_modifiers(ctrl_or_super, shift, alt);
}

// A press of the same button at most 500 ms after the previous one and at
// most 5 px from it is a double press; anything else is a press. The
// previous press record is not updated: the caller stores the new press.
// A press stamped before the previous one (which a monotonic clock never
// gives) counts as a plain press.
RuntimeInput detect_double_click(const PreviousPress& previous, std::chrono::steady_clock::time_point now, float x,
                                 float y, std::uint8_t button, PackedModifiers modifiers);

}  // namespace corvane::runtime::controller
