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

// Focuses the file (keeping a multi-selection it belongs to), then loads it.
void select_sample_path(GuiApp& app, std::string path, UpdateContext& context);
// Stops playback, announces the load, takes a new load id and queues the job;
// only the newest load's result and progress are applied.
void select_sample(GuiApp& app, std::string path, UpdateContext& context);

}  // namespace ombrel::gui_app::sample_load
