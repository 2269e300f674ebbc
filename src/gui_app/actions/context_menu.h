// The context menu of a sample, and the three commands every kind of target
// offers: copy its path, show it in the file manager, remove a source. Each
// command takes the target first, so the menu closes whatever happens, and
// does nothing at all when no menu was open.
#pragma once

#include <string>

#include "gui_app/state/gui_app.h"

namespace ombrel::gui_app::actions {

// Focuses the clicked sample and opens the menu on the file the commands act
// on: the focused file when the clicked one is part of the selection.
void open_sample_context_menu(GuiApp& app, std::string path, float x, float y);
void context_copy_path(GuiApp& app);
void context_open_explorer(GuiApp& app);
void context_remove_source(GuiApp& app);

}  // namespace ombrel::gui_app::actions
