// Where a scroll container of the main window last said it was, for the
// views that build only what it shows.
#pragma once

#include <cstdint>

namespace ombrel::gui_app {

// The fixed numeric ids of the main window's scroll containers, by which
// scroll requests and the scroll observer address them.
inline constexpr std::uint64_t kSampleListScrollId = 30000;
inline constexpr std::uint64_t kFolderTreeScrollId = 30001;
inline constexpr std::uint64_t kTagLibraryScrollId = 30002;

struct ScrollPosition {
  float offset_y = 0.0f;         // after layout clamped it
  float viewport_height = 0.0f;  // 0 until it first scrolled
  friend bool operator==(const ScrollPosition&, const ScrollPosition&) = default;
};

}  // namespace ombrel::gui_app
