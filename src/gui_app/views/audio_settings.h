// The "Audio Engine" window's panel: the output status, the last audio
// error, the Backend, Output and Sample Rate dropdowns and the cache
// maintenance button. It is built from a snapshot of the state that owns
// copies of the lists, so the popup's tree needs nothing of the state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/output/choices.h"
#include "gui/element/element.h"
#include "gui_app/dropdown/dropdown.h"
#include "gui_app/state/gui_app.h"

namespace ombrel::gui_app::views {

using corvane::gui::element::Element;

struct AudioSettingsSnapshot {
  std::string status;
  std::vector<audio::output::OutputHostEntry> hosts;
  std::vector<audio::output::OutputDeviceEntry> devices;
  std::vector<std::uint32_t> sample_rates;
  std::optional<std::string> error;
  std::optional<std::string> host;
  std::optional<std::string> device;
  std::optional<std::uint32_t> sample_rate;
  std::optional<std::uint32_t> buffer_size;  // carried, not shown
  bool backend_open = false;
  bool output_open = false;
  bool sample_rate_open = false;
};

AudioSettingsSnapshot take_audio_settings_snapshot(const GuiApp& app);

// The toggles' texts: the current choice, a stored host or device that is
// no longer listed by its stored text.
std::string backend_shown_text(const AudioSettingsSnapshot& snapshot);
std::string output_device_shown_text(const AudioSettingsSnapshot& snapshot);
std::string sample_rate_shown_text(const AudioSettingsSnapshot& snapshot);

// Each list starts with the default choice (selected when none is stored)
// and follows the snapshot's lists in their order.
std::vector<dropdown::DropdownOption> build_backend_options(const AudioSettingsSnapshot& snapshot);
std::vector<dropdown::DropdownOption> build_output_device_options(const AudioSettingsSnapshot& snapshot);
std::vector<dropdown::DropdownOption> build_sample_rate_options(const AudioSettingsSnapshot& snapshot);

// The menu's y in the window for row 0 (Backend), 1 (Output) or 2 (Sample
// Rate): each row is 45 high plus 7 of spacing after the 20 px detail line
// and, when present, the error line.
float audio_menu_y(std::size_t row, bool has_error);

// Column [label, control], 45 high.
Element build_settings_row(std::string_view label, Element control);

Element audio_settings_view(AudioSettingsSnapshot snapshot);

}  // namespace ombrel::gui_app::views
