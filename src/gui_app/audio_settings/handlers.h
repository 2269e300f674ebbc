// The volume slider and the audio settings window's handlers.
//
// The handlers `update` routes to. A handler whose behaviour has not been
// built yet leaves the state as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gui_app/state/gui_app.h"
#include "gui_app/state/update_context.h"

namespace ombrel::gui_app::audio_settings {

void set_volume(GuiApp& app, float volume);
void toggle_audio_settings(GuiApp& app);
void set_audio_host(GuiApp& app, std::optional<std::string> host);
void set_audio_device(GuiApp& app, std::optional<std::string> device);
void set_output_sample_rate(GuiApp& app, std::optional<std::uint32_t> rate);
void clear_rebuildable_caches(GuiApp& app);

}  // namespace ombrel::gui_app::audio_settings
