#include "gui_app/sample_load/handlers.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace ombrel::gui_app::sample_load {

// Not built yet: each leaves the state unchanged and asks for nothing.
void select_sample_with_modifiers(GuiApp& app, std::string path, messages::ClickModifiers modifiers, UpdateContext& context) {}
void finish_sample_load(GuiApp& app, messages::SampleLoadFinished message) {}

}  // namespace ombrel::gui_app::sample_load
