#include "gui_app/audio_settings/handlers.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app_dirs/resolution.h"
#include "logging/contract.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace ombrel::gui_app::audio_settings {

// Not built yet: each leaves the state unchanged and asks for nothing.
void set_volume(GuiApp& app, float volume) {
  const auto now = app.now();
  const auto thousandths = [](float v) { return std::lround(std::clamp(v, 0.0f, 1.0f) * 1000.0f); };
  const long old = thousandths(app.volume);
  app.volume = std::clamp(volume, 0.0f, 1.0f);
  if (app.player) audio::player::set_playback_volume(*app.player, app.volume);
  // A change below half a thousandth changes the sound but schedules no save;
  // a slider drag moves the deadline on, so it is saved once, after its end.
  if (thousandths(app.volume) != old) app.volume_persist_deadline = now + std::chrono::milliseconds(250);
}
void toggle_audio_settings(GuiApp& app) {
  const auto started = app.now();
  const bool was_open = app.audio_settings_open;
  app.audio_settings_open = !was_open;
  app.backend_dropdown_open = false;
  app.output_dropdown_open = false;
  app.sample_rate_dropdown_open = false;
  if (!was_open) app.audio_error.reset();
  logging::emit_action_debug_event({"audio.settings.toggle", "top_bar", std::nullopt, was_open ? "closed" : "opened",
                                    app.now() - started, std::nullopt});
}
void set_audio_host(GuiApp& app, std::optional<std::string> host) {}
void set_audio_device(GuiApp& app, std::optional<std::string> device) {}
void set_output_sample_rate(GuiApp& app, std::optional<std::uint32_t> rate) {}
void clear_rebuildable_caches(GuiApp& app) {
  const auto started = app.now();
  auto cleared = ombrel_library::app_dirs::reset_rebuildable_caches();
  if (cleared) {
    const std::string shown = cleared->string();
    app.audio_error.reset();
    app.status = fmt::format("Rebuildable caches cleared: {}", shown);
    logging::emit_action_debug_event(
        {"settings.cache.clear_rebuildable", "settings", shown, "success", app.now() - started, std::nullopt});
    return;
  }
  app.audio_error = cleared.error();
  app.status = cleared.error();
  logging::emit_action_debug_event({"settings.cache.clear_rebuildable", "settings", std::nullopt, "failed",
                                    app.now() - started, cleared.error()});
}

}  // namespace ombrel::gui_app::audio_settings
