// Files dragged from another program over the main window and dropped on it:
// each event names the element under the pointer and goes to the
// application's file-drop hook, whose tasks run at once.
#pragma once

#include "gui_runtime/native_plume/generic_runtime/lifecycle.h"
#include "gui_runtime/native_plume/generic_runtime/native_file_drop/events.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::native_file_drop {

inline constexpr std::string_view kTarget = "corvane::gui_runtime::native_plume::generic_runtime::native_file_drop";

// The drag's position becomes the remembered pointer; when the element under
// it changed, every accepted path hovers again.
void handle_file_drag_moved(GenericRuntimeWindow& window, LoopControl& loop, const FileDragMoved& event);
// One hover per accepted path.
void handle_file_drag_data(GenericRuntimeWindow& window, LoopControl& loop, const FileDragData& event);
// One drop per accepted path, in order; none accepted is a cancelled hover.
void handle_files_dropped(GenericRuntimeWindow& window, LoopControl& loop, const FilesDropped& event);
// One cancelled hover; the pointer is forgotten.
void handle_file_drag_left(GenericRuntimeWindow& window, LoopControl& loop);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::native_file_drop
