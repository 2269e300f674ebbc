/*
 * Builds a popup window's options from its request and the main window's options, and computes the
 * logical position that centres a popup on the main window.
 */
#include "gui_runtime/native_plume/generic_runtime/popup_geometry.h"

#include <algorithm>
#include <cmath>

namespace corvane::gui_runtime::native_plume::generic_runtime {

NativeWindowOptions popup_window_options(const NativeWindowOptions& requested, const NativeWindowOptions& main) {
  NativeWindowOptions options = requested;
  options.debug_layout = (requested.debug_layout != 0 || main.debug_layout != 0) ? 1 : 0;
  // Fonts are inherited only when both of the popup's font lists are empty; any popup font
  // replaces the main window's fonts entirely.
  if (options.fonts.font_data.empty() && options.fonts.font_paths.empty()) options.fonts = main.fonts;
  if (!options.settings.popup) {
    PopupSettings block;
    block.show_on_create = true;
    block.focus_on_show = true;
    options.settings.popup = block;
  }
  return options;
}

LogicalPair centred_popup_position(const PhysicalRect& main_outer, double scale,
                                   std::optional<LogicalPair> popup_inner) {
  // The floor keeps the divisions below finite when the scale is zero or negative.
  const double s = std::max(scale, 0x1p-52);
  const LogicalPair size = popup_inner.value_or(kPopupCentringSize);
  const double pw = std::round(static_cast<double>(size.x) * s);
  const double ph = std::round(static_cast<double>(size.y) * s);
  // Centring happens in physical pixels, then the result is divided by the scale: an outer rect at
  // x 0 that is 1000 px wide, with a 480-wide popup at scale 1, gives (1000 − 480) / 2 = 260.
  const double x = (main_outer.x + (static_cast<double>(main_outer.size.width) - pw) / 2.0) / s;
  const double y = (main_outer.y + (static_cast<double>(main_outer.size.height) - ph) / 2.0) / s;
  return {static_cast<float>(x), static_cast<float>(y)};
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
