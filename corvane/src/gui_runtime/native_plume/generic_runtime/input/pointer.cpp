/*
 * Turns GDK pointer, crossing and scroll data into the runtime's buttons, logical points and wheel
 * deltas. Each function is standalone and keeps no state. Callers chain them: physical_coordinate,
 * then logical_position for a position, and wheel_delta_from_scroll, then convert_wheel_delta for
 * a scroll step.
 */
#include "gui_runtime/native_plume/generic_runtime/input/pointer.h"

#include <cmath>

namespace corvane::gui_runtime::native_plume::generic_runtime::input {

// Right is 1 and middle is 2 on the runtime side, so GDK's 2 and 3 trade places while 1 stays at
// 0.
std::optional<std::uint8_t> map_button(std::uint32_t gdk_button) {
  switch (gdk_button) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    default: return std::nullopt;
  }
}

std::optional<ButtonChange> translate_button_event(ButtonEventKind kind, std::uint32_t gdk_button) {
  // With the double and triple kinds gone, only Press and Release remain below.
  if (kind == ButtonEventKind::DoublePress || kind == ButtonEventKind::TriplePress) return std::nullopt;
  const std::optional<std::uint8_t> button = map_button(gdk_button);
  if (!button) return std::nullopt;
  // pressed is true only for Press, so Release yields pressed false with the same mapped button.
  return ButtonChange{kind == ButtonEventKind::Press, *button};
}

double physical_coordinate(double gdk_coordinate, int gdk_scale) {
  // A zero or negative scale counts as 1. For example, 10.5 at scale 2 gives 21.0, and 10.5 at
  // scale 0 gives 10.5.
  return gdk_coordinate * static_cast<double>(gdk_scale > 0 ? gdk_scale : 1);
}

std::optional<LogicalPoint> logical_position(double physical_x, double physical_y, float scale) {
  // Division happens in float after narrowing. 300 at scale 1.5 gives 200. A scale of 0 gives
  // infinity or NaN, which the check below turns into none.
  const float x = static_cast<float>(physical_x) / scale;
  const float y = static_cast<float>(physical_y) / scale;
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return LogicalPoint{x, y};
}

bool crossing_leaves(CrossingMode mode, CrossingDetail detail) {
  // Grab and ungrab crossings fail the mode test, and a crossing into an inferior fails the detail
  // test.
  return mode == CrossingMode::Normal && detail != CrossingDetail::Inferior;
}

std::optional<WheelDelta> wheel_delta_from_scroll(ScrollDirection direction, double smooth_dx, double smooth_dy,
                                                  bool emulated) {
  if (emulated) return std::nullopt;
  switch (direction) {
    case ScrollDirection::Up: return WheelDelta{WheelDelta::Kind::Line, 0.0, 1.0};
    case ScrollDirection::Down: return WheelDelta{WheelDelta::Kind::Line, 0.0, -1.0};
    case ScrollDirection::Left: return WheelDelta{WheelDelta::Kind::Line, 1.0, 0.0};
    case ScrollDirection::Right: return WheelDelta{WheelDelta::Kind::Line, -1.0, 0.0};
    case ScrollDirection::Smooth:
      if (smooth_dx == 0.0 && smooth_dy == 0.0) return std::nullopt;  // the end of a kinetic scroll
      // Both axes are negated to reach the wheel convention. A smooth dy of 2.5 (down) becomes y
      // -2.5.
      return WheelDelta{WheelDelta::Kind::Line, -smooth_dx, -smooth_dy};
  }
  // Reached only when direction holds a value outside the enumerators.
  return std::nullopt;
}

namespace {

float finite_or_negative_zero(float v) { return std::isfinite(v) ? v : -0.0f; }

}  // namespace

LogicalPoint convert_wheel_delta(const WheelDelta& delta, float scale) {
  if (delta.kind == WheelDelta::Kind::Line) {
    // Each line is worth 40 with the sign flipped. One line up (y 1) gives y -40.
    return {finite_or_negative_zero(static_cast<float>(delta.x) * -40.0f),
            finite_or_negative_zero(static_cast<float>(delta.y) * -40.0f)};
  }
  // Pixels are divided by the scale and negated. An x of 30 at scale 2 gives -15.
  return {finite_or_negative_zero(-static_cast<float>(delta.x) / scale),
          finite_or_negative_zero(-static_cast<float>(delta.y) / scale)};
}

// A tie goes to vertical. With dx 3 and dy 3 this is true and mainly_horizontal is false. With
// both at 0, both are false.
bool mainly_vertical(float dx, float dy) { return std::fabs(dy) >= std::fabs(dx) && std::fabs(dy) > kWheelEpsilon; }

bool mainly_horizontal(float dx, float dy) { return std::fabs(dx) > kWheelEpsilon && std::fabs(dx) > std::fabs(dy); }

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::input
