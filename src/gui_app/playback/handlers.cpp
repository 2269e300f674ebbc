#include "gui_app/playback/handlers.h"

#include "gui_app/settings/persist.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace ombrel::gui_app::playback {

// Not built yet: each leaves the state unchanged and asks for nothing.
void play_selected_sample(GuiApp& app, UpdateContext& context) {}
void stop_transport(GuiApp& app) {}
void toggle_loop(GuiApp& app) {}
// Of the tick, only the delayed settings write is built so far: the playhead,
// loop recovery and progress animations come with the transport.
void apply_playback_tick(GuiApp& app) { settings::persist_volume_when_due(app); }

}  // namespace ombrel::gui_app::playback
