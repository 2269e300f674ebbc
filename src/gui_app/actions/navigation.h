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
using gui_app::kSampleListScrollId;
inline constexpr float kSampleRowHeight = 22.0f;
// The folder pane's width limits while its splitter is dragged.
inline constexpr float kMinFolderPaneWidth = 180.0f;
inline constexpr float kMaxFolderPaneWidth = 420.0f;

// Moves the focus by `step` rows (growing the selection with `extend`),
// scrolls the row into view and loads it.
void step_selection(GuiApp& app, std::int32_t step, bool extend, UpdateContext& context);
// Shows, focuses and scrolls to the loaded sample in the folder browser.
void reveal_loaded_sample(GuiApp& app, UpdateContext& context);
void select_all_samples(GuiApp& app);
void expand_selected_action(GuiApp& app);
void collapse_selected_action(GuiApp& app);
void focus_rename_input(std::uint64_t focus_id, UpdateContext& context);
// Phase 0 starts the drag, 1 moves, 2 ends it.
void resize_folder_browser(GuiApp& app, std::uint32_t phase, float x);
// Answers the delete request; nothing is deleted.
void delete_selected_items(GuiApp& app);
void extract_play_marked_range(GuiApp& app);

// Queues the background normalize of the selected samples; a playing sample
// of the batch is stopped first, so the file is not played while rewritten.
void queue_normalize_selected(GuiApp& app, UpdateContext& context);
void apply_normalize_progress(GuiApp& app, const jobs::NormalizeProgress& progress);
// Shows the normalized rows; reloads and resumes the loaded sample when it
// was normalized and is still the one loaded.
void apply_normalize_result(GuiApp& app, const jobs::NormalizeFinished& result);

}  // namespace ombrel::gui_app::actions
