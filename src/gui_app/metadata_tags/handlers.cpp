#include "gui_app/metadata_tags/handlers.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace ombrel::gui_app::metadata_tags {

// Not built yet: each leaves the state unchanged and asks for nothing.
void submit_tag_entry(GuiApp& app, std::uint32_t event, std::string text, UpdateContext& context) {}
void move_tag_completion(GuiApp& app, std::int32_t step) {}
void focus_sample_tag(GuiApp& app, std::string tag) {}
void toggle_sample_tag(GuiApp& app, std::string tag, UpdateContext& context) {}
void drag_tag(GuiApp& app, std::string tag, std::uint32_t phase, float x, float y, UpdateContext& context) {}
void hover_tag_drop_category(GuiApp& app, std::string category) {}
void move_tag_to_category(GuiApp& app, std::string category, UpdateContext& context) {}
void open_tag_context_menu(GuiApp& app, std::string tag, float x, float y) {}
void delete_context_tag(GuiApp& app, UpdateContext& context) {}
void remove_focused_sample_tag(GuiApp& app, UpdateContext& context) {}
void apply_tag_persist_result(GuiApp& app, const TagPersistOutcome& outcome) {}

}  // namespace ombrel::gui_app::metadata_tags
