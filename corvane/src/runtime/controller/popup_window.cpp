/*
 * Sanitizes a popup window's initial size, its wheel deltas and its display scale factor, so that
 * no NaN, infinity or size below 1 passes on.
 */
#include "runtime/controller/popup_window.h"

namespace corvane::runtime::controller {

LogicalSize popup_initial_size(const std::optional<LogicalSize>& inner_size) {
  if (!inner_size) return {kDefaultPopupWidth, kDefaultPopupHeight};
  // NaN gives 1 as well.
  const auto at_least_one = [](float v) { return v > 1.0f ? v : 1.0f; };
  return {at_least_one(inner_size->width), at_least_one(inner_size->height)};
}

std::pair<float, float> popup_wheel_delta(const popup_event::Wheel& wheel, double scale) {
  const auto finite_or_zero = [](float v) { return std::isfinite(v) ? v : 0.0f; };
  // One wheel line is 40 logical pixels and pixel deltas are divided by the scale; both are
  // negated, and adding 0.0f turns -0 into +0.
  if (wheel.lines) return {finite_or_zero(-40.0f * wheel.x) + 0.0f, finite_or_zero(-40.0f * wheel.y) + 0.0f};
  const auto s = static_cast<float>(scale);
  return {finite_or_zero(-wheel.x / s) + 0.0f, finite_or_zero(-wheel.y / s) + 0.0f};
}

double sanitize_scale_factor(double scale) { return std::isfinite(scale) && scale > 0.0 ? scale : 1.0; }

}  // namespace corvane::runtime::controller
