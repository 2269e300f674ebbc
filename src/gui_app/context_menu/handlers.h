// The context menu of a sample, and the commands every kind of target offers.
//
// The handlers `update` routes to. A handler whose behaviour has not been
// built yet leaves the state as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gui_app/state/gui_app.h"
#include "gui_app/state/update_context.h"

namespace ombrel::gui_app::context_menu {

void open_sample_context_menu(GuiApp& app, std::string path, float x, float y);
void context_copy_path(GuiApp& app);
void context_open_explorer(GuiApp& app);
void context_remove_source(GuiApp& app);

}  // namespace ombrel::gui_app::context_menu
