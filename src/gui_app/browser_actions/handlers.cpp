#include "gui_app/browser_actions/handlers.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace ombrel::gui_app::browser_actions {

// Not built yet: each leaves the state unchanged and asks for nothing.
void run_folder_browser_action(GuiApp& app, const FolderBrowserMessage& message, UpdateContext& context) {}
void begin_row_drag(GuiApp& app, std::string path, std::uint32_t phase, float x, float y, UpdateContext& context) {}
void apply_external_drag_outcome(GuiApp& app, std::string outcome, UpdateContext& context) {}
void copy_selected_files(GuiApp& app) {}
void finish_internal_drag(GuiApp& app, UpdateContext& context) {}
void import_dropped_files(GuiApp& app, const messages::NativeFileDropEvent& event, UpdateContext& context) {}

}  // namespace ombrel::gui_app::browser_actions
