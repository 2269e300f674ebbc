/*
 * Builds the start-up application state and defines the few GuiApp members kept out of the header.
 * load_default_state reads the configuration first, and its failure is the only error it returns.
 * It then loads every source's tag database, opens the job channel and fills the state, and sets
 * up audio last. take_job_id hands out ids in increasing order and stops at the largest value.
 */
#include "gui_app/state/gui_app.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "config/asset_paths.h"
#include "config/config_io.h"
#include "gui_app/audio_settings/audio_output.h"
#include "gui_app/settings/persist.h"
#include "logging/contract.h"

namespace ombrel::gui_app {

std::expected<void, std::string> GuiApp::reload_source_tags(const std::filesystem::path& root) {
  metadata_tags::SampleTagCache loaded;
  // Loads into a fresh cache, so a failed load leaves the current tags untouched; only a success
  // reaches the merge.
  if (auto error = metadata_tags::load_source_tag_cache(root, loaded)) return std::unexpected(std::move(*error));
  tag_cache.merge(std::move(loaded));
  return {};
}

void GuiApp::persist_settings(std::string_view action, std::chrono::steady_clock::time_point started) {
  settings::persist_settings(*this, action, started);
}

std::uint64_t take_job_id(GuiApp& app) {
  const std::uint64_t id = app.next_job_id;
  // At the maximum the counter stays put, so every later call returns that same id instead of
  // wrapping to 0.
  if (app.next_job_id != std::numeric_limits<std::uint64_t>::max()) ++app.next_job_id;
  return id;
}

std::expected<GuiApp, std::string> load_default_state(StartupEnvironment environment) {
  SteadyClock clock = environment.clock ? std::move(environment.clock) : SteadyClock(&std::chrono::steady_clock::now);
  // Taken before the configuration read, so the start-up debug event measures the whole load.
  const auto started = clock();

  auto loaded = config::load_config();
  if (!loaded) return std::unexpected(fmt::format("load app configuration: {}", loaded.error().display()));
  config::AppConfig& config = *loaded;

  // A partial cache is never kept: one failing source empties it, and the
  // status names every failure.
  metadata_tags::SampleTagCache tag_cache;
  std::vector<std::string> tag_failures;
  for (const auto& source : config.sources) {
    if (auto error = metadata_tags::load_source_tag_cache(source.root, tag_cache)) {
      tag_failures.push_back(fmt::format("{}: {}", source.root.string(), *error));
    }
  }
  if (!tag_failures.empty()) tag_cache = {};

  auto [sender, receiver] = support::unbounded_channel<GuiMessage>();
  GuiApp app(std::move(sender));
  app.job_receiver.emplace(std::move(receiver));
  app.browser = folder_browser::build_folder_browser_from_sources(config.sources, config::asset_directory());
  app.waveform = waveform::new_empty_waveform_state();
  app.status = std::string(kStartupStatus);
  app.audio_output = config.settings.audio_output;
  app.tag_dictionary = metadata_tags::TagDictionary(config.settings.tag_dictionary);
  // Only the live volume is clamped, e.g. 1.4 becomes 1.0; the settings moved in below keep the
  // raw value.
  app.volume = std::clamp(config.settings.volume, 0.0f, 1.0f);
  app.settings = std::move(config.settings);
  app.tag_cache = metadata_tags::TagCache(std::move(tag_cache));
  app.audio_backend = environment.audio_backend;
  app.clock = std::move(clock);
  // Replaces the start-up text only when some source failed, joining each failure's "root: error"
  // text with "; ".
  if (!tag_failures.empty()) app.status = fmt::format("Tags not loaded: {}", fmt::join(tag_failures, "; "));

  audio_settings::refresh_audio_options(app);
  // An audio failure does not fail start-up: it is kept in audio_error and the state is still
  // returned.
  if (auto made = audio_settings::ensure_audio_player(app); !made) app.audio_error = std::move(made.error());

  logging::emit_action_debug_event(
      {"runtime.startup.load_default_state", "background", "assets", "success", app.now() - started, std::nullopt});
  return app;
}

}  // namespace ombrel::gui_app
