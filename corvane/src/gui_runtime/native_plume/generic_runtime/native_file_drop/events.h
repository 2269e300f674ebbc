// The window events of files dragged from another program over the window:
// what the GTK drop target reports, in physical pixels of the window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace corvane::gui_runtime::native_plume::generic_runtime::native_file_drop {

// The drag moved over the window (the drop position follows it).
struct FileDragMoved {
  double x = 0.0;
  double y = 0.0;
};
// The drag's files arrived while it hovers: the accepted paths, in order.
struct FileDragData {
  std::vector<std::filesystem::path> paths;
};
// The drag was dropped: the accepted paths, in order (possibly none).
struct FilesDropped {
  std::vector<std::filesystem::path> paths;
};
// The drag left the window without a drop.
struct FileDragLeft {};

// What the window keeps of the drag over it between events.
struct FileDragState {
  std::vector<std::filesystem::path> paths;  // the hovering drag's accepted paths
  bool data_arrived = false;
  std::optional<std::uint64_t> target;  // the element the last hovers named
};

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::native_file_drop
