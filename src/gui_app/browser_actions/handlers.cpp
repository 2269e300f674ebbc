#include "gui_app/browser_actions/handlers.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace ombrel::gui_app::browser_actions {

// Not built yet: each leaves the state unchanged and asks for nothing.
void resize_folder_browser(GuiApp& app, std::uint32_t phase, float x) {}
void queue_normalize_selected(GuiApp& app, UpdateContext& context) {}
void apply_normalize_progress(GuiApp& app, const jobs::NormalizeProgress& progress) {}
void apply_normalize_result(GuiApp& app, const jobs::NormalizeFinished& result) {}
void reveal_loaded_sample(GuiApp& app, UpdateContext& context) {}
void focus_rename_input(std::uint64_t element, UpdateContext& context) {}
void delete_selected_items(GuiApp& app) {}
void extract_play_marked_range(GuiApp& app) {}
void select_all_samples(GuiApp& app) {}
void collapse_selected_action(GuiApp& app) {}
void expand_selected_action(GuiApp& app) {}

}  // namespace ombrel::gui_app::browser_actions
