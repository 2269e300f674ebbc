// The browser's navigation and file-list commands: stepping the focus and
// loading, finding the loaded sample, select all, folding, the rename
// input's focus, the folder pane's splitter, the delete request, extracting
// the marked range and normalizing the selected samples.
#pragma once

#include <cstdint>

#include "gui_app/state/gui_app.h"
#include "gui_app/state/update_context.h"

namespace ombrel::gui_app::actions {

// The sample list's scroll container and its row height.
inline constexpr std::uint64_t kSampleListScrollId = 30000;
inline constexpr float kSampleRowHeight = 22.0f;

// Moves the focus by `step` rows (growing the selection with `extend`),
// scrolls the row into view and loads it.
void step_selection(GuiApp& app, std::int32_t step, bool extend, UpdateContext& context);

}  // namespace ombrel::gui_app::actions
