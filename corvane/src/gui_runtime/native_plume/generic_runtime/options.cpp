/*
 * Checks window settings before a window is built, and formats the runner's errors as text.
 * validate_window_options tests inner_size, then min_inner_size, then the popup position, then the
 * drag-region height. It returns the first failure as an error that names the field and carries
 * its values. initial_logical_size derives the first view's size from the settings.
 */
#include "gui_runtime/native_plume/generic_runtime/options.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace corvane::gui_runtime::native_plume::generic_runtime {

WindowSettings default_window_settings() { return WindowSettings{}; }

std::string NativePopupGeometryError::display() const {
  switch (kind) {
    case Kind::InvalidSize:
      return fmt::format("invalid native {} [{}, {}]; logical sizes must be finite and positive", field, a, b);
    case Kind::InvalidPosition:
      return fmt::format("invalid native {} [{}, {}]; popup positions must be finite", field, a, b);
    case Kind::InvalidDragRegionHeight:
      return fmt::format("invalid native popup drag region height [{}]; height must be finite and non-negative", a);
  }
  // Reached only for a kind value outside the enum, which gives empty text.
  return {};
}

std::string NativeRuntimeError::display() const {
  switch (kind) {
    case Kind::InvalidWindowOptions:
      // InvalidWindowOptions without a geometry error shows an empty detail.
      return fmt::format("invalid native window options: {}", geometry ? geometry->display() : std::string());
    case Kind::CreateEventLoop:
      return fmt::format("failed to create native event loop: {}", text);
    case Kind::EventLoop:
      return fmt::format("native event loop failed: {}", text);
  }
  return {};
}

namespace {

// Finite and greater than zero; positive subnormals pass.
bool positive_side(float v) { return std::isfinite(v) && v > 0.0f; }

std::optional<NativePopupGeometryError> check_size(const std::optional<LogicalPair>& size, const char* field) {
  // An absent size passes. A present size needs both sides finite and positive. For example, {800,
  // 0} fails with a=800 and b=0, and {NaN, 600} fails because isfinite rejects NaN.
  if (!size || (positive_side(size->x) && positive_side(size->y))) return std::nullopt;
  return NativePopupGeometryError{NativePopupGeometryError::Kind::InvalidSize, field, size->x, size->y};
}

}  // namespace

std::expected<void, NativePopupGeometryError> validate_window_options(const WindowSettings& settings) {
  // Two sizes are checked independently. No check compares min_inner_size against inner_size.
  if (auto e = check_size(settings.inner_size, "inner_size")) return std::unexpected(*e);
  if (auto e = check_size(settings.min_inner_size, "min_inner_size")) return std::unexpected(*e);
  if (settings.popup) {
    const auto& popup = *settings.popup;
    // Positions may be negative or zero; only NaN and infinities are rejected.
    if (popup.popup_position && !(std::isfinite(popup.popup_position->x) && std::isfinite(popup.popup_position->y))) {
      return std::unexpected(NativePopupGeometryError{NativePopupGeometryError::Kind::InvalidPosition,
                                                      "popup_position", popup.popup_position->x,
                                                      popup.popup_position->y});
    }
    // Negative zero compares equal to zero and passes.
    if (popup.drag_region_height &&
        !(std::isfinite(*popup.drag_region_height) && *popup.drag_region_height >= 0.0f)) {
      // This error has no field name, and b is left 0. display prints only a.
      return std::unexpected(NativePopupGeometryError{NativePopupGeometryError::Kind::InvalidDragRegionHeight, "",
                                                      *popup.drag_region_height, 0.0f});
    }
  }
  return {};
}

LogicalPair initial_logical_size(const WindowSettings& settings) {
  if (!settings.inner_size) return {1280.0f, 720.0f};
  // Sizes that passed validation are already positive, so max only lifts sides below 1. For
  // example, {0.5, 300} becomes {1, 300}.
  return {std::max(settings.inner_size->x, 1.0f), std::max(settings.inner_size->y, 1.0f)};
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
