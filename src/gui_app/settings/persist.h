// The settings write: every action that changes persisted state (volume,
// audio output, tag dictionary, the source list) ends with `persist_settings`,
// which writes the settings together with the source list.
#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "gui_app/state/gui_app.h"

namespace ombrel::gui_app::settings {

// The last written settings with the live audio output, volume and tag
// dictionary.
config::AppSettings settings_to_save(const GuiApp& app);

// The browser's sources in browser order, the built-in asset source left out.
std::vector<ombrel_library::sample_sources::SampleSource> sources_to_save(const GuiApp& app);

// Writes both atomically. Success: `settings` becomes what was written, the
// volume deadline and the last failure are cleared. Failure: status
// "Settings not saved: {}", one action event with outcome "persist_error";
// `settings` and the deadline are kept, so the next write still carries every
// live change, and `last_persist_failure` is set.
void persist_settings(GuiApp& app, std::string_view action, std::chrono::steady_clock::time_point started);

// How long a failed write waits before a tick tries again.
inline constexpr std::chrono::seconds kPersistRetryDelay{1};

// The playback tick's step for a changed volume: once the deadline has
// passed (and a second after a failed write), the settings are written; a
// success emits "playback.volume.set". Answers whether a write was tried.
bool persist_volume_when_due(GuiApp& app);

}  // namespace ombrel::gui_app::settings
