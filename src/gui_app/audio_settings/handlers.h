// The volume slider and the audio settings window's handlers.
//
// The handlers `update` routes to. A handler whose behaviour has not been
// built yet leaves the state as it is.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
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

// Rebuilds the player on the configured output: a loop that was playing
// restarts on it, a one-shot ends; the settings are saved either way.
void apply_audio_output(GuiApp& app, std::chrono::steady_clock::time_point started, std::string_view action);

// "800 Hz", "48 kHz", "44.1 kHz".
std::string rate_label(std::uint32_t rate);
// The top bar's pill: the open (or configured) rate, "Audio" without one; " !"
// after it while an output or cache error stands.
std::string audio_output_format_label(const GuiApp& app);
// "{host} | {device} | {rate}" of the open output, the host part naming the
// configured host too when it is not the one in use; else the error, else
// "Audio output idle".
std::string audio_output_status_text(const GuiApp& app);

}  // namespace ombrel::gui_app::audio_settings
