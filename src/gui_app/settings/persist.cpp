/*
 * Builds the configuration written to disk from live application state and writes it, with
 * throttled retries for the delayed volume write. settings_to_save lays the live audio output,
 * volume and tag dictionary over the last saved settings. sources_to_save copies the browser's
 * sources without the built-in asset folder. persist_settings writes both together.
 * persist_volume_when_due is polled on each tick and writes once the volume deadline has passed
 * and any retry delay after a failure has run out.
 */
#include "gui_app/settings/persist.h"

#include <fmt/format.h>

#include <string>

#include "config/asset_paths.h"
#include "config/config_io.h"
#include "logging/contract.h"

namespace ombrel::gui_app::settings {

// Starting from the last written settings keeps every field that is not held live elsewhere in the
// app.
config::AppSettings settings_to_save(const GuiApp& app) {
  config::AppSettings out = app.settings;
  out.audio_output = app.audio_output;
  out.volume = app.volume;
  out.tag_dictionary = app.tag_dictionary.to_map();
  return out;
}

std::vector<ombrel_library::sample_sources::SampleSource> sources_to_save(const GuiApp& app) {
  const auto assets = config::asset_directory();
  std::vector<ombrel_library::sample_sources::SampleSource> out;
  out.reserve(app.browser.sources.size());
  for (const auto& source : app.browser.sources) {
    // Only the built-in source is left out: a configured source that happens
    // to be called "assets" lives elsewhere and is kept.
    if (source.id == folder_browser::kAssetsSourceId && config::same_path(source.root, assets)) continue;
    // Sources are copied in browser order.
    out.push_back({source.id, source.root});
  }
  return out;
}

void persist_settings(GuiApp& app, std::string_view action, std::chrono::steady_clock::time_point started) {
  config::AppConfig config{sources_to_save(app), settings_to_save(app)};
  auto saved = config::save_config(config);
  if (saved) {
    // app.settings is replaced only after a successful write.
    app.settings = std::move(config.settings);
    app.volume_persist_deadline.reset();
    app.last_persist_failure.reset();
    return;
  }
  const std::string error = saved.error().display();
  app.status = fmt::format("Settings not saved: {}", error);
  // persist_volume_when_due measures the retry delay from this failure time.
  app.last_persist_failure = app.now();
  logging::emit_action_debug_event({action, "settings", std::nullopt, "persist_error", app.now() - started, error});
}

bool persist_volume_when_due(GuiApp& app) {
  if (!app.volume_persist_deadline) return false;
  const auto now = app.now();
  if (now < *app.volume_persist_deadline) return false;
  // A write that keeps failing is not retried on every frame.
  if (app.last_persist_failure && now < *app.last_persist_failure + kPersistRetryDelay) return false;
  persist_settings(app, "playback.volume.persist", now);
  // The deadline is cleared only by a successful write, so its absence here means the save
  // succeeded.
  if (!app.volume_persist_deadline) {
    logging::emit_action_debug_event({"playback.volume.set", "transport", std::nullopt, "success", app.now() - now,
                                      std::nullopt});
  }
  // This answers true for any attempted write, including one that failed.
  return true;
}

}  // namespace ombrel::gui_app::settings
