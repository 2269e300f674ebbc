// Where a scroll container of the main window last said it was, for the
// views that build only what it shows.
#pragma once

namespace ombrel::gui_app {

struct ScrollPosition {
  float offset_y = 0.0f;         // after layout clamped it
  float viewport_height = 0.0f;  // 0 until it first scrolled
  friend bool operator==(const ScrollPosition&, const ScrollPosition&) = default;
};

}  // namespace ombrel::gui_app
