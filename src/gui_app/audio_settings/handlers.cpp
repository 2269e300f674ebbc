#include "gui_app/audio_settings/handlers.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace ombrel::gui_app::audio_settings {

// Not built yet: each leaves the state unchanged and asks for nothing.
void set_volume(GuiApp& app, float volume) {}
void toggle_audio_settings(GuiApp& app) {}
void set_audio_host(GuiApp& app, std::optional<std::string> host) {}
void set_audio_device(GuiApp& app, std::optional<std::string> device) {}
void set_output_sample_rate(GuiApp& app, std::optional<std::uint32_t> rate) {}
void clear_rebuildable_caches(GuiApp& app) {}

}  // namespace ombrel::gui_app::audio_settings
