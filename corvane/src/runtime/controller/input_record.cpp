/*
 * Turns a button press into a press or double-press input record and unpacks the modifier bytes
 * into it.
 */
#include "runtime/controller/input_record.h"

namespace corvane::runtime::controller {

RuntimeInput detect_double_click(const PreviousPress& previous, std::chrono::steady_clock::time_point now, float x,
                                 float y, std::uint8_t button, PackedModifiers modifiers) {
  bool is_double = false;
  if (previous.instant && previous.button == button) {
    const auto elapsed = now - *previous.instant;
    const float dx = x - previous.x;
    const float dy = y - previous.y;
    // The squared distance is compared with 25, a 5 px radius. A press 3 px right and 4 px down
    // gives 9 + 16 = 25, which still counts as double.
    is_double = elapsed >= std::chrono::steady_clock::duration::zero() && elapsed <= std::chrono::milliseconds(500) &&
                dx * dx + dy * dy <= 25.0f;
  }
  RuntimeInput input;
  input.kind = is_double ? InputKind::DoublePress : InputKind::Press;
  input.button = button;
  // Each modifier takes one byte of the packed word, from low to high; masking keeps just that
  // byte.
  input.ctrl_or_super = static_cast<std::uint8_t>(modifiers & 0xffu);
  input.shift = static_cast<std::uint8_t>((modifiers >> 8) & 0xffu);
  input.alt = static_cast<std::uint8_t>((modifiers >> 16) & 0xffu);
  input.x = x;
  input.y = y;
  return input;
}

}  // namespace corvane::runtime::controller
