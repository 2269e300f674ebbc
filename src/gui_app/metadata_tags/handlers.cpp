#include "gui_app/metadata_tags/handlers.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace ombrel::gui_app::metadata_tags {

// The tag actions are in actions.cpp. Not built yet: opening a tag's
// context menu leaves the state unchanged.
void open_tag_context_menu(GuiApp& app, std::string tag, float x, float y) {}

}  // namespace ombrel::gui_app::metadata_tags
