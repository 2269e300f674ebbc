/*
 * Builds the output player from the configured output and fills the host, device and rate lists of
 * the audio settings window. Both go through audio_backend_of, so a backend given at start-up
 * replaces PortAudio for players and listings alike. The host and device used for listing are
 * chosen in order: the configured value, then the entry marked default, then the first entry.
 */
#include "gui_app/audio_settings/audio_output.h"

#include <optional>
#include <utility>

namespace ombrel::gui_app::audio_settings {

namespace out = audio::output;

audio::host::AudioBackend& audio_backend_of(GuiApp& app) {
  return app.audio_backend ? *app.audio_backend : audio::host::portaudio_backend();
}

std::expected<void, std::string> ensure_audio_player(GuiApp& app) {
  auto& backend = audio_backend_of(app);
  // With a clock in the state, the player gets the file decoder opener and that clock; otherwise
  // the two-argument overload is used.
  auto made = app.clock ? audio::player::create_audio_player(backend, app.audio_output,
                                                             audio::player::file_decoder_opener(), app.clock)
                        : audio::player::create_audio_player(backend, app.audio_output);
  if (!made) return std::unexpected(std::move(made.error()));
  // The volume is set on the new player before it takes the slot, so it starts at the app's level.
  audio::player::set_playback_volume(*made, app.volume);
  app.output_status = made->output.info();
  app.audio_error.reset();
  app.player.reset();  // the old output closes before the new one takes the slot
  app.player.emplace(std::move(*made));
  return {};
}

namespace {

// A configured value wins even when it is absent from the list. With hosts [a, b(default)] and
// nothing configured, b is chosen; with no default, a is chosen; an empty list gives nullopt.
template <class Entry>
std::optional<std::string> chosen(const std::optional<std::string>& configured, const std::vector<Entry>& entries,
                                  std::string Entry::*name) {
  if (configured) return configured;
  for (const auto& entry : entries) {
    if (entry.is_default) return entry.*name;
  }
  if (!entries.empty()) return entries.front().*name;
  return std::nullopt;
}

}  // namespace

void refresh_audio_options(GuiApp& app) {
  auto& backend = audio_backend_of(app);
  std::optional<std::string> error;
  app.audio_hosts = out::list_output_hosts(backend);
  // The lists are cleared first, so with no host both stay empty.
  app.audio_devices.clear();
  app.audio_sample_rates.clear();
  const auto host = chosen(app.audio_output.host, app.audio_hosts, &out::OutputHostEntry::id);
  if (!host) return;
  if (auto devices = out::list_output_devices(backend, *host)) {
    app.audio_devices = std::move(*devices);
  } else {
    // A device failure leaves the device list empty, so the rates are listed only for a configured
    // device. A later rate error replaces this message.
    error = out::fmt_audio_output_error(devices.error());
  }
  const auto device = chosen(app.audio_output.device, app.audio_devices, &out::OutputDeviceEntry::name);
  if (device) {
    if (auto rates = out::list_output_sample_rates(backend, *host, *device)) {
      app.audio_sample_rates = std::move(*rates);
    } else {
      error = out::fmt_audio_output_error(rates.error());
    }
  }
  if (error) app.audio_error = std::move(error);
}

}  // namespace ombrel::gui_app::audio_settings
