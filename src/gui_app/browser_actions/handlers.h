// The folder browser's commands: the splitter, row drags in and out of the window, ratings, collections, normalize, selection steps, folding and the files dropped on the window.
//
// The handlers `update` routes to. A handler whose behaviour has not been
// built yet leaves the state as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gui_app/state/gui_app.h"
#include "gui_app/state/update_context.h"

namespace ombrel::gui_app::browser_actions {

using FolderBrowserMessage = folder_browser::FolderBrowserMessage;

void resize_folder_browser(GuiApp& app, std::uint32_t phase, float x);
void queue_normalize_selected(GuiApp& app, UpdateContext& context);
void apply_normalize_progress(GuiApp& app, const jobs::NormalizeProgress& progress);
void apply_normalize_result(GuiApp& app, const jobs::NormalizeFinished& result);
void reveal_loaded_sample(GuiApp& app, UpdateContext& context);
void focus_rename_input(std::uint64_t element, UpdateContext& context);
void delete_selected_items(GuiApp& app);
void extract_play_marked_range(GuiApp& app);
void select_all_samples(GuiApp& app);
void collapse_selected_action(GuiApp& app);
void expand_selected_action(GuiApp& app);

}  // namespace ombrel::gui_app::browser_actions
