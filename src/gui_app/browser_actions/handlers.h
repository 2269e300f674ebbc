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

void run_folder_browser_action(GuiApp& app, const FolderBrowserMessage& message, UpdateContext& context);
void begin_row_drag(GuiApp& app, std::string path, std::uint32_t phase, float x, float y, UpdateContext& context);
void apply_external_drag_outcome(GuiApp& app, std::string outcome, UpdateContext& context);
void copy_selected_files(GuiApp& app);
void finish_internal_drag(GuiApp& app, UpdateContext& context);
void import_dropped_files(GuiApp& app, const messages::NativeFileDropEvent& event, UpdateContext& context);

}  // namespace ombrel::gui_app::browser_actions
