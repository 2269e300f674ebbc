#include "gui_app/playback/handlers.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace ombrel::gui_app::playback {

// Not built yet: each leaves the state unchanged and asks for nothing.
void play_selected_sample(GuiApp& app, UpdateContext& context) {}
void stop_transport(GuiApp& app) {}
void toggle_loop(GuiApp& app) {}
void apply_playback_tick(GuiApp& app) {}

}  // namespace ombrel::gui_app::playback
