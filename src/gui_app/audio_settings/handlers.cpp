/*
 * Handles the volume slider, the audio settings window's host, device and rate choices, and the
 * clearing of rebuildable caches, and produces the output labels shown in the top bar and status.
 * Each output setter closes the dropdowns, resets the settings that depend on the changed one, and
 * calls apply_audio_output. That function tears down the player, re-lists the options, builds a
 * new player, restarts a playing loop, saves the settings and emits a debug action event.
 */
#include "gui_app/audio_settings/handlers.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app_dirs/resolution.h"
#include "logging/contract.h"

#include "gui_app/audio_settings/audio_output.h"
#include "gui_app/playback/handlers.h"

namespace ombrel::gui_app::audio_settings {

void set_volume(GuiApp& app, float volume) {
  const auto now = app.now();
  // Volume is compared in clamped thousandths: 0.5004 and 0.5001 both round to 500, so no save is
  // scheduled, while 0.5006 rounds to 501 and sets a deadline 250 ms ahead.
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
  // Only opening clears the error; closing keeps it so the top bar's " !" stays.
  if (!was_open) app.audio_error.reset();
  logging::emit_action_debug_event({"audio.settings.toggle", "top_bar", std::nullopt, was_open ? "closed" : "opened",
                                    app.now() - started, std::nullopt});
}

namespace {

void close_dropdowns(GuiApp& app) {
  app.backend_dropdown_open = false;
  app.output_dropdown_open = false;
  app.sample_rate_dropdown_open = false;
}

// A host missing from the listed hosts is shown by its raw id.
std::string host_label(const GuiApp& app, const std::string& id) {
  for (const auto& entry : app.audio_hosts) {
    if (entry.id == id) return entry.label;
  }
  return id;
}

}  // namespace

void set_audio_host(GuiApp& app, std::optional<std::string> host) {
  const auto started = app.now();
  close_dropdowns(app);
  app.audio_output.host = std::move(host);
  // Device and rate are reset, so refresh_audio_options lists the new host's default device and
  // its rates.
  app.audio_output.device.reset();
  app.audio_output.sample_rate.reset();
  apply_audio_output(app, started, "audio.output.host.set");
}

void set_audio_device(GuiApp& app, std::optional<std::string> device) {
  const auto started = app.now();
  close_dropdowns(app);
  app.audio_output.device = std::move(device);
  // The rate is reset because the old rate was listed for the previous device.
  app.audio_output.sample_rate.reset();
  apply_audio_output(app, started, "audio.output.device.set");
}

void set_output_sample_rate(GuiApp& app, std::optional<std::uint32_t> rate) {
  const auto started = app.now();
  close_dropdowns(app);
  app.audio_output.sample_rate = rate;
  apply_audio_output(app, started, "audio.output.sample_rate.set");
}

void apply_audio_output(GuiApp& app, std::chrono::steady_clock::time_point started, std::string_view action) {
  // Only a loop resumes on the new output; a one-shot ends with the old one.
  std::optional<std::pair<float, float>> loop;
  // The loop span is captured before the player is stopped and playback cleared.
  if (app.waveform.playing && app.loop_enabled && app.play_span) loop = app.play_span;
  if (app.player) {
    audio::player::stop_and_reset_playhead(*app.player);
    app.player.reset();  // closes the old output before the new one opens
  }
  // Cleared now so that a failed rebuild leaves no description of the closed output.
  app.output_status.reset();
  refresh_audio_options(app);
  std::string_view outcome = "success";
  std::optional<std::string> error;
  // On failure the error goes to audio_error, which marks the pill with " !", and into the status;
  // playback state is cleared.
  if (auto made = ensure_audio_player(app); !made) {
    playback::clear_playback(app);
    app.audio_error = made.error();
    app.status = "Audio output unavailable: " + made.error();
    outcome = "error";
    error = made.error();
  } else if (loop) {
    // The loop restarts over the same span on the new player; if that fails, playback is cleared
    // and the error shown.
    if (auto played = playback::play_loaded_sample(app, loop->first, loop->second, std::nullopt)) {
      app.status = "Audio output changed | " + audio_output_status_text(app);
    } else {
      playback::clear_playback(app);
      app.status = "Audio output changed | playback failed: " + played.error();
      outcome = "playback_error";
      error = played.error();
    }
  } else {
    playback::clear_playback(app);
    app.status = "Audio output changed | " + audio_output_status_text(app);
  }
  // Settings are saved whatever the outcome, so the chosen output is kept even when it could not
  // open.
  app.persist_settings("audio.output.persist", started);
  logging::emit_action_debug_event({action, "audio_settings", std::nullopt, outcome, app.now() - started, error});
}

std::string rate_label(std::uint32_t rate) {
  if (rate < 1000) return fmt::format("{} Hz", rate);
  // 48000 divides by 1000 and gives a whole number; 44100 leaves 100, so it takes the one-decimal
  // form.
  if (rate % 1000 == 0) return fmt::format("{} kHz", rate / 1000);
  return fmt::format("{:.1f} kHz", static_cast<float>(rate) / 1000.0f);
}

std::string audio_output_format_label(const GuiApp& app) {
  std::string label = "Audio";
  // The open output's real rate is preferred over the configured one.
  if (app.output_status) {
    label = rate_label(app.output_status->sample_rate);
  } else if (app.audio_output.sample_rate) {
    label = rate_label(*app.audio_output.sample_rate);
  }
  if (app.audio_error) label += " !";
  return label;
}

std::string audio_output_status_text(const GuiApp& app) {
  if (!app.output_status) return app.audio_error.value_or("Audio output idle");
  const auto& open = *app.output_status;
  std::string host = host_label(app, open.host_name);
  // When the configured host resolves to another label than the host in use, both are named, as "A
  // selected | using B".
  if (app.audio_output.host) {
    const std::string configured = host_label(app, *app.audio_output.host);
    if (configured != host) host = fmt::format("{} selected | using {}", configured, host);
  }
  return fmt::format("{} | {} | {}", host, open.device_name, rate_label(open.sample_rate));
}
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
  // The failure text goes to both audio_error, which adds " !" to the pill, and the status.
  app.audio_error = cleared.error();
  app.status = cleared.error();
  logging::emit_action_debug_event({"settings.cache.clear_rebuildable", "settings", std::nullopt, "failed",
                                    app.now() - started, cleared.error()});
}

}  // namespace ombrel::gui_app::audio_settings
