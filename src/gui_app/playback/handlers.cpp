/*
 * Drives sample playback from the GUI state. play_loaded_sample is the single place that
 * configures the player and starts a one-shot range or a loop; the play, stop and loop-toggle
 * handlers build on it and record the result in app.status and an action event.
 * apply_playback_tick runs every frame. It reads the player's error, activity and progress, moves
 * the playhead, restarts a loop that has dropped out, and clears the state when a one-shot ends;
 * it also advances the spinner and the load progress and saves the volume. app.play_span holds the
 * range last started, and the toggle and loop recovery restart from it.
 */
#include "gui_app/playback/handlers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "gui_app/audio_settings/audio_output.h"
#include "gui_app/folder_browser/reveal.h"
#include "gui_app/sample_load/handlers.h"
#include "gui_app/settings/persist.h"
#include "logging/contract.h"

namespace ombrel::gui_app::playback {

namespace player = audio::player;

namespace {

constexpr std::string_view kPane = "transport";
// For this long after a start, playback counts as active even if the player does not report
// playing yet, so the first ticks do not treat a fresh start as finished.
constexpr std::chrono::nanoseconds kStartGrace = std::chrono::milliseconds(120);

// Clamps to [0, 1]; NaN fails the > test and becomes 0.
float unit(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }

// The play range when it has a length (in f32), else none.
std::optional<std::pair<float, float>> nonzero_play_range(const waveform::WaveformState& state) {
  if (!state.play_range) return std::nullopt;
  const float a = static_cast<float>(state.play_range->start);
  const float b = static_cast<float>(state.play_range->end);
  // Only an exactly zero length is dropped, so a reversed range passes through unchanged.
  if (b - a == 0.0f) return std::nullopt;
  return std::pair{a, b};
}

void event(std::string_view action, std::optional<std::string_view> source, std::string_view outcome,
           std::chrono::steady_clock::time_point started, std::optional<std::string_view> error = std::nullopt) {
  logging::emit_action_event(action, kPane, source, outcome, started, error);
}

// Where the running playback is: the player's position, else the last shown
// playhead, else the span's start.
float current_position(GuiApp& app, float span_start) {
  if (app.player) {
    if (auto v = player::playback_progress(*app.player)) return *v;
  }
  return app.waveform.playhead.value_or(span_start);
}

void update_playhead(GuiApp& app) {
  if (auto v = player::playback_progress(*app.player)) {
    app.waveform.playhead = unit(*v);
    app.waveform.pointer_ratio = unit(*v);
  }
}

void recover_loop(GuiApp& app, std::chrono::steady_clock::time_point started) {
  // The reason names which of the two tick conditions failed; both lead to the same restart.
  const std::string_view reason = app.player->looping ? "loop_source_inactive" : "player_not_looping";
  std::expected<void, std::string> restarted = std::unexpected(std::string("No active playback span to loop"));
  if (app.play_span) {
    const auto [a, b] = *app.play_span;
    // The restart begins at the current position, so a loop that dropped out resumes near where it
    // was. Without a span, the preset error stands.
    restarted = play_loaded_sample(app, a, b, current_position(app, a));
  }
  if (restarted) {
    event("playback.loop.recover", std::nullopt, reason, started);
    return;
  }
  // A failed restart also turns looping off, so the next tick does not try again.
  app.loop_enabled = false;
  clear_playback(app);
  app.status = "Loop playback stopped: " + restarted.error();
  event("playback.loop.recover", std::nullopt, "error", started, restarted.error());
}

}  // namespace

void clear_playback(GuiApp& app) {
  app.waveform.playing = false;
  app.waveform.playhead.reset();
  app.play_span.reset();
}

std::expected<void, std::string> play_loaded_sample(GuiApp& app, float start, float end,
                                                    std::optional<float> playhead) {
  if (!app.player) {
    if (auto made = audio_settings::ensure_audio_player(app); !made) return made;
    // This second check covers a creation that reports success but leaves app.player empty.
    if (!app.player) return std::unexpected(std::string("audio player did not initialize"));
  }
  const auto& loaded = app.waveform.loaded;
  // Precondition: a loaded sample with non-empty bytes and a path.
  if (!loaded || !loaded->bytes || loaded->bytes->empty() || loaded->path.empty()) {
    return std::unexpected(std::string("Select a sample to load"));
  }
  const float s = unit(start);
  float range_start = s;
  // The range never runs backwards: end is clamped to [s, 1], so start 0.4 with end 0.1 gives the
  // empty range 0.4..0.4.
  float range_end = std::clamp(end, s, 1.0f);
  float head = s;
  // std::clamp passes a NaN end through unchanged, so it is set to the start here.
  if (std::isnan(end)) range_end = s;
  // In loop mode, start and end are ignored: the loop covers the waveform's play range, or the
  // whole file, and only the playhead is taken. Example: play range 0.2..0.6 with playhead 0.8
  // gives head 0.2, while playhead 0.3 stays 0.3.
  if (app.loop_enabled) {
    const auto region = nonzero_play_range(app.waveform).value_or(std::pair{0.0f, 1.0f});
    range_start = unit(region.first);
    range_end = std::min(std::max(range_start, region.second), 1.0f);
    head = unit(playhead.value_or(s));
    if (head < range_start || head > range_end) head = range_start;
  }
  auto& p = *app.player;
  player::set_playback_volume(p, app.volume);
  app.output_status = p.output.info();
  // A zero sample rate is replaced by 1.0 so the length passed below, frames divided by rate, has
  // no division by zero.
  const double rate = loaded->sample_rate == 0 ? 1.0 : static_cast<double>(loaded->sample_rate);
  player::set_player_audio(p, loaded->bytes, static_cast<float>(static_cast<double>(loaded->frames) / rate));
  // Volume, audio and envelope are all set before the play call, so the start already uses them.
  player::sync_playback_envelope(p, app.waveform.edit_selection);
  auto started = app.loop_enabled ? player::play_loop_audition(p, range_start, range_end, head)
                                  : player::play_range(p, range_start, range_end);
  // On failure, nothing in app.waveform or app.play_span has been changed yet.
  if (!started) return started;
  app.waveform.playing = true;
  app.waveform.playhead = head;
  app.waveform.markers[0] = head;
  app.waveform.pointer_ratio = head;
  app.play_span = std::pair{range_start, range_end};
  return {};
}

void play_selected_sample(GuiApp& app, UpdateContext& context) {
  const auto started = std::chrono::steady_clock::now();
  const auto& focused = app.browser.focused_file;
  const bool loaded_focused =
      focused && app.waveform.loaded && std::filesystem::path(*focused) == app.waveform.loaded->path;
  // A focused file other than the loaded one is queued for loading instead of played, and this
  // call plays nothing.
  if (focused && !loaded_focused) {
    const std::string name = folder_browser::pathbuf_display_name(std::filesystem::path(*focused));
    event("playback.play_selected_sample", name, "load_queued", started);
    sample_load::select_sample_path(app, *focused, context);
    return;
  }
  // Plays the play range when it has a length, else the whole file.
  const auto range = nonzero_play_range(app.waveform).value_or(std::pair{0.0f, 1.0f});
  if (auto played = play_loaded_sample(app, range.first, range.second, std::nullopt)) {
    const std::string label = waveform::describe_loaded_sample(app.waveform);
    app.status = "Playing " + label;
    event("playback.play_selected_sample", label, "success", started);
  } else {
    app.status = "Playback unavailable: " + played.error();
    event("playback.play_selected_sample", std::nullopt, "error", started, played.error());
  }
}

void stop_transport(GuiApp& app) {
  const auto started = std::chrono::steady_clock::now();
  if (app.player) player::stop_and_reset_playhead(*app.player);
  clear_playback(app);
  const std::string label = waveform::describe_loaded_sample(app.waveform);
  app.status = "Stopped " + label;
  event("playback.stop", label, "success", started);
}

void toggle_loop(GuiApp& app) {
  const auto started = std::chrono::steady_clock::now();
  // The flag is flipped before the restart, so play_loaded_sample already runs in the new mode.
  app.loop_enabled = !app.loop_enabled;
  if (app.waveform.playing && app.play_span) {
    const auto [a, b] = *app.play_span;
    const float p = current_position(app, a);
    // Turning the loop on loops from the current position. Turning it off plays once from the
    // position, clamped into the old span, to the span's end: span 0.2..0.6 at 0.45 gives
    // 0.45..0.6.
    auto retarget = app.loop_enabled ? play_loaded_sample(app, a, b, p)
                                     : play_loaded_sample(app, std::clamp(p, std::min(a, b), b), b, std::nullopt);
    if (!retarget) {
      // Whichever way the toggle went, a failure leaves the loop off and the running playback as
      // it was.
      app.loop_enabled = false;
      app.status = "Loop toggle failed: " + retarget.error();
      event("playback.loop.toggle", std::nullopt, "error", started, retarget.error());
      return;
    }
  }
  app.status = app.loop_enabled ? "Loop playback enabled" : "Loop playback disabled";
  event("playback.loop.toggle", std::nullopt, "success", started);
}

void apply_playback_tick(GuiApp& app) {
  const auto started = std::chrono::steady_clock::now();
  waveform::apply_waveform_canvas_action(
      app.waveform, {.kind = static_cast<std::uint8_t>(waveform::WaveformMessageKind::TickExtractionFlash)});
  if (app.player) {
    if (auto error = player::take_last_playback_error(*app.player)) {
      // A player error clears playing and the playhead, but not app.play_span.
      app.waveform.playing = false;
      app.waveform.playhead.reset();
      app.status = "Playback stopped: " + *error;
      event("playback.progress", std::nullopt, "error", started, *error);
    } else {
      bool active = player::is_playing(*app.player);
      if (auto elapsed = player::playback_elapsed(*app.player)) {
        // An elapsed time within [0, kStartGrace] counts as active even when is_playing says no.
        active = active || (elapsed->count() >= 0 && *elapsed <= kStartGrace);
      }
      if (app.loop_enabled && app.waveform.playing) {
        if (active && app.player->looping) {
          update_playhead(app);
        } else {
          // The loop is on and shown as playing, but the player is inactive or not looping, so the
          // loop is restarted.
          recover_loop(app, started);
        }
      } else if (active) {
        update_playhead(app);
      } else if (app.waveform.playing) {
        clear_playback(app);
        event("playback.progress", std::nullopt, "completed", started);
      }
    }
  }
  // While either job runs, the spinner phase steps forward each tick and wraps within [0, 1).
  if (app.job || app.normalize_job) app.spinner_phase = std::fmod(app.spinner_phase + 0.035f, 1.0f);
  if (app.loading_label) {
    const float d = app.load_progress - app.load_progress_shown;
    // The shown progress only rises, by at most 0.03 per tick, toward load_progress; a lower
    // target leaves it where it is.
    if (d > 0.0f) app.load_progress_shown += std::min(d, 0.03f);
  }
  settings::persist_volume_when_due(app);
}

}  // namespace ombrel::gui_app::playback
