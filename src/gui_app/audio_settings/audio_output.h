// Making the output player from the configured output, and the option lists
// of the audio settings window.
#pragma once

#include <expected>
#include <string>

#include "gui_app/state/gui_app.h"

namespace ombrel::gui_app::audio_settings {

// The back end the state's player is made from (PortAudio unless start-up
// was given another).
audio::host::AudioBackend& audio_backend_of(GuiApp& app);

// Opens the configured output and puts a new player at `volume` into the
// slot, with its output described in `output_status` and `audio_error`
// cleared. On failure the state is unchanged and the error's text returned.
std::expected<void, std::string> ensure_audio_player(GuiApp& app);

// Reads the hosts, the devices of the chosen host and the rates of the chosen
// device afresh. A listing error is kept in `audio_error`; otherwise
// `audio_error` is left as it was.
void refresh_audio_options(GuiApp& app);

}  // namespace ombrel::gui_app::audio_settings
