#include "gui_app/context_menu/handlers.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace ombrel::gui_app::context_menu {

// Not built yet: each leaves the state unchanged and asks for nothing.
void open_sample_context_menu(GuiApp& app, std::string path, float x, float y) {}
void context_copy_path(GuiApp& app) {}
void context_open_explorer(GuiApp& app) {}
void context_remove_source(GuiApp& app) {}

}  // namespace ombrel::gui_app::context_menu
