// The untyped rules of popup windows: the options a popup's window is built
// with and where it opens.
#pragma once

#include <cstdint>
#include <optional>

#include "gui_runtime/native_plume/generic_runtime/options.h"
#include "gui_runtime/native_plume/generic_runtime/pacing.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

// Without an inner size a popup is centred as if it were this big.
inline constexpr LogicalPair kPopupCentringSize{480.0f, 360.0f};

struct PhysicalRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  PhysicalSize size;
};

// The popup's own options: the layout-debug flag also from the main window,
// the main window's fonts when the popup lists none, and a popup block (a
// popup window is undecorated and shown when created) when it has none.
NativeWindowOptions popup_window_options(const NativeWindowOptions& requested, const NativeWindowOptions& main);

// The logical position that centres a popup of `popup_inner` (or 480 x 360)
// on the main window's outer rectangle at scale `scale` (at least 2^-52).
LogicalPair centred_popup_position(const PhysicalRect& main_outer, double scale,
                                   std::optional<LogicalPair> popup_inner);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
