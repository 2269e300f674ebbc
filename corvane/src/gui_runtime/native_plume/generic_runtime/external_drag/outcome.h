// The pure parts of dragging files out: the paths handed to the drop target
// and the drag's end turned into the application's result.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>

#include "application/runtime/external_drag.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::external_drag {

inline constexpr std::string_view kTarget = "corvane::gui_runtime::native_plume::generic_runtime::external_drag";
inline constexpr std::string_view kGtkTarget =
    "corvane::gui_runtime::native_plume::generic_runtime::external_drag::platform::gtk";

// The canonical path (links and relative parts resolved); when that fails,
// the path made absolute, else as given.
std::filesystem::path normalize_drag_path(const std::filesystem::path& path);

// How a drag ended: GTK's failure when it reported one, else the action the
// drop target chose (none when nothing was dropped).
application::runtime::ExternalDragResult map_drag_outcome(std::optional<GtkDragResult> failure,
                                                          GdkDragAction action);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::external_drag
