// The transport: play, stop, loop, and the frame tick that follows playback and saves a changed volume.
//
// The handlers `update` routes to. A handler whose behaviour has not been
// built yet leaves the state as it is.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "gui_app/state/gui_app.h"
#include "gui_app/state/update_context.h"

namespace ombrel::gui_app::playback {

// The one way playback starts: the range once, or with the loop on the play
// range (the whole file without one) from the playhead. Makes the player
// when there is none; the error text is the player's or the output's.
std::expected<void, std::string> play_loaded_sample(GuiApp& app, float start, float end,
                                                    std::optional<float> playhead);

// The playback bookkeeping of a stopped sound: not playing, no playhead, no span.
void clear_playback(GuiApp& app);

void play_selected_sample(GuiApp& app, UpdateContext& context);
void stop_transport(GuiApp& app);
void toggle_loop(GuiApp& app);
void apply_playback_tick(GuiApp& app);

}  // namespace ombrel::gui_app::playback
