#include "gui_app/metadata_tags/handlers.h"

namespace ombrel::gui_app::metadata_tags {

// The other tag actions are in actions.cpp.
void open_tag_context_menu(GuiApp& app, std::string tag, float x, float y) {
  context_menu::ContextMenuTarget target;
  target.kind = context_menu::ContextMenuKind::Tag;
  target.label = tag;
  target.tag = std::move(tag);
  target.x = x;
  target.y = y;
  app.context_menu = std::move(target);
}

}  // namespace ombrel::gui_app::metadata_tags
