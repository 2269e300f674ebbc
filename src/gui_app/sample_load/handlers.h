// Selecting a sample and applying its background load's result.
//
// The handlers `update` routes to. A handler whose behaviour has not been
// built yet leaves the state as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gui_app/state/gui_app.h"
#include "gui_app/state/update_context.h"

namespace ombrel::gui_app::sample_load {

void select_sample_with_modifiers(GuiApp& app, std::string path, messages::ClickModifiers modifiers, UpdateContext& context);
void finish_sample_load(GuiApp& app, messages::SampleLoadFinished message);

}  // namespace ombrel::gui_app::sample_load
