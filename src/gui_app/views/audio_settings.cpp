/*
 * Builds the audio settings panel as an element tree from a snapshot copied out of the application
 * state. take_audio_settings_snapshot copies the lists, the stored choices and the three open
 * flags, and every shown-text and option builder reads only that snapshot. audio_settings_view
 * puts the status line, an optional error line, three dropdown rows and the maintenance button
 * into a fixed 360 x 344 panel that fillers centre. When any open flag is set, it stacks a hidden
 * full-size dismiss button and one floating menu over that content, with the menu's y taken from
 * audio_menu_y so it sits under its toggle.
 */
#include "gui_app/views/audio_settings.h"

#include <fmt/format.h>
#include <memory>
#include <utility>

#include "gui_app/audio_settings/handlers.h"
#include "gui_app/child_lists/child_lists.h"
#include "gui_app/elements/constructors.h"
#include "gui_app/elements/view_helpers.h"

namespace ombrel::gui_app::views {

namespace ce = corvane::gui::element;
namespace m = messages;
using ce::Length;
using child_lists::collect_children;
using child_lists::collect_three_children;
using child_lists::collect_two_children;
using dropdown::DropdownOption;
using dropdown::DropdownSpec;
using elements::sized;

namespace {

// Used as the panel's height (kPanelWidth is its width) and again as the fixed height of the row
// that centres the panel.
constexpr float kPanelSize = 344.0f;
constexpr float kPanelWidth = 360.0f;
// The same x is passed to build_dropdown_menu for every menu, whichever row opened it; only the y
// differs.
constexpr float kMenuX = 8.0f;
// Backend, Output, Sample Rate.
constexpr std::size_t kBackendRow = 0;
// These indices pick audio_menu_y's table entries, so each must equal its row's place among the
// three dropdown rows pushed in audio_settings_view.
constexpr std::size_t kOutputRow = 1;
constexpr std::size_t kSampleRateRow = 2;

// Appends " (default)" only for an entry flagged as the default: "Speakers" becomes "Speakers
// (default)". Any other text is returned unchanged.
std::string with_default_mark(const std::string& text, bool is_default) {
  return is_default ? fmt::format("{} (default)", text) : text;
}

// The row titles use accent 1 and the error line uses accent 4, both on surface 0. The label fills
// the width at the given fixed height.
Element styled_label(std::string text, std::uint8_t accent, float height) {
  Element e = elements::new_text_label_owned(std::move(text));
  e.style = elements::surface_style(0, accent);
  return sized(std::move(e), Length::fill(1.0f), Length::fixed(height));
}

}  // namespace

// The status text is computed by audio_output_status_text and every other field is copied. A field
// added to the snapshot must be set here, or it keeps its default: false, empty or nullopt.
AudioSettingsSnapshot take_audio_settings_snapshot(const GuiApp& app) {
  AudioSettingsSnapshot s;
  s.status = audio_settings::audio_output_status_text(app);
  s.hosts = app.audio_hosts;
  s.devices = app.audio_devices;
  s.sample_rates = app.audio_sample_rates;
  s.error = app.audio_error;
  s.host = app.audio_output.host;
  s.device = app.audio_output.device;
  s.sample_rate = app.audio_output.sample_rate;
  s.buffer_size = app.audio_output.buffer_size;
  s.backend_open = app.backend_dropdown_open;
  s.output_open = app.output_dropdown_open;
  s.sample_rate_open = app.sample_rate_dropdown_open;
  return s;
}

// The stored id is matched against the hosts' ids, but the first match's label is what is
// returned, with its default mark.
std::string backend_shown_text(const AudioSettingsSnapshot& s) {
  if (!s.host) return "System default";
  for (const auto& entry : s.hosts) {
    if (entry.id == *s.host) return with_default_mark(entry.label, entry.is_default);
  }
  return *s.host;
}

// Devices are matched and shown by name, so a listed device's text differs from the stored one
// only by the " (default)" mark.
std::string output_device_shown_text(const AudioSettingsSnapshot& s) {
  if (!s.device) return "Host default";
  for (const auto& entry : s.devices) {
    if (entry.name == *s.device) return with_default_mark(entry.name, entry.is_default);
  }
  return *s.device;
}

// No list lookup is done, so a stored rate missing from sample_rates still gets its formatted
// label.
std::string sample_rate_shown_text(const AudioSettingsSnapshot& s) {
  if (!s.sample_rate) return "Device default";
  return audio_settings::rate_label(*s.sample_rate);
}

// Reserves one slot beyond the hosts for the leading default entry. A host option is marked
// selected when a host is stored and equals its id, so duplicate ids would each be marked.
std::vector<DropdownOption> build_backend_options(const AudioSettingsSnapshot& s) {
  std::vector<DropdownOption> options;
  options.reserve(s.hosts.size() + 1);
  // Choosing this entry sends SetAudioHost with nullopt, which is what clears a stored host back
  // to the system default.
  options.push_back({"System default", m::SetAudioHost{std::nullopt}, !s.host.has_value()});
  for (const auto& entry : s.hosts) {
    options.push_back({with_default_mark(entry.label, entry.is_default), m::SetAudioHost{entry.id},
                       s.host && *s.host == entry.id});
  }
  return options;
}

namespace {

// Rows only, without the default entry; build_output_device_options puts "Host default" in front
// of them.
std::vector<DropdownOption> collect_output_device_rows(const AudioSettingsSnapshot& s) {
  std::vector<DropdownOption> rows;
  rows.reserve(s.devices.size());
  for (const auto& entry : s.devices) {
    rows.push_back({with_default_mark(entry.name, entry.is_default), m::SetAudioDevice{entry.name},
                    s.device && *s.device == entry.name});
  }
  return rows;
}

// Each rate's option sends SetSampleRate with that exact rate and is marked when it equals the
// stored rate.
std::vector<DropdownOption> format_sample_rate_options(const AudioSettingsSnapshot& s) {
  std::vector<DropdownOption> rows;
  rows.reserve(s.sample_rates.size());
  for (const std::uint32_t rate : s.sample_rates) {
    rows.push_back({audio_settings::rate_label(rate), m::SetSampleRate{rate}, s.sample_rate && *s.sample_rate == rate});
  }
  return rows;
}

// Moves `first` and then each element of `rest`, in order, into a new vector. `rest` is taken by
// value, so the caller's temporary is consumed.
std::vector<DropdownOption> after_first(DropdownOption first, std::vector<DropdownOption> rest) {
  std::vector<DropdownOption> options;
  options.reserve(rest.size() + 1);
  options.push_back(std::move(first));
  for (DropdownOption& o : rest) options.push_back(std::move(o));
  return options;
}

}  // namespace

// "Host default" is selected only when no device is stored, and choosing it sends SetAudioDevice
// with nullopt.
std::vector<DropdownOption> build_output_device_options(const AudioSettingsSnapshot& s) {
  return after_first({"Host default", m::SetAudioDevice{std::nullopt}, !s.device.has_value()},
                     collect_output_device_rows(s));
}

std::vector<DropdownOption> build_sample_rate_options(const AudioSettingsSnapshot& s) {
  return after_first({"Device default", m::SetSampleRate{std::nullopt}, !s.sample_rate.has_value()},
                     format_sample_rate_options(s));
}

// Entries step by 52 (a 45 px row plus 7 px of spacing), and the error table is 27 higher (the 20
// px error line plus its spacing). For example, row 1 without an error gives 83 + 52 = 135, and
// with an error gives 162.
float audio_menu_y(std::size_t row, bool has_error) {
  // Just below each toggle; the panel's rows are fixed, so are these.
  constexpr float kWithError[] = {110.0f, 162.0f, 214.0f};
  constexpr float kWithoutError[] = {83.0f, 135.0f, 187.0f};
  // Any row past 2 is treated as the Sample Rate row instead of indexing past the three-entry
  // tables.
  const std::size_t i = row < 3 ? row : 2;
  return has_error ? kWithError[i] : kWithoutError[i];
}

// The 18 px label and the 3 px gap leave 24 of the fixed 45 for the control. The 45 must stay in
// step with audio_menu_y's 52 step.
Element build_settings_row(std::string_view label, Element control) {
  Element row = child_lists::column_of(
      collect_two_children(styled_label(std::string(label), 1, 18.0f), std::move(control)), 3.0f);
  return sized(std::move(row), Length::fill(1.0f), Length::fixed(45.0f));
}

// Takes the snapshot by value; its texts and lists are moved or copied into the elements, so the
// tree needs nothing of the state.
Element audio_settings_view(AudioSettingsSnapshot s) {
  const bool has_error = s.error.has_value();
  std::vector<Element> lines;
  // Always the first line and 20 px high, which both of audio_menu_y's tables assume.
  Element detail = sized(elements::new_text_label_owned(s.status), Length::fill(1.0f), Length::fixed(20.0f));
  lines.push_back(ce::set_element_id_str(std::move(detail), "audio-settings-detail"));
  // Pushed only when an error exists. That is the case has_error tracks, and it shifts every menu
  // down by this line plus its spacing.
  if (s.error) lines.push_back(ce::set_element_id_str(styled_label(*s.error, 4, 20.0f), "audio-settings-error"));
  lines.push_back(build_settings_row(
      "Backend", dropdown::dropdown_view(DropdownSpec{backend_shown_text(s), build_backend_options(s),
                                                      m::ToggleBackendDropdown{}, s.backend_open})));
  lines.push_back(build_settings_row(
      "Output", dropdown::dropdown_view(DropdownSpec{output_device_shown_text(s), build_output_device_options(s),
                                                     m::ToggleOutputDeviceDropdown{}, s.output_open})));
  lines.push_back(build_settings_row(
      "Sample Rate", dropdown::dropdown_view(DropdownSpec{sample_rate_shown_text(s), build_sample_rate_options(s),
                                                          m::ToggleSampleRateDropdown{}, s.sample_rate_open})));
  // The maintenance section comes after the three dropdown rows, so it has no effect on where
  // their menus are placed.
  Element button = elements::new_styled_text_button("Clear Rebuildable Caches", m::ClearRebuildableCaches{});
  button = ce::set_element_id_str(std::move(button), "settings-clear-rebuildable-caches");
  button = sized(std::move(button), Length::fill(1.0f), Length::fixed(24.0f));
  Element maintenance = child_lists::column_of(
      collect_two_children(styled_label("Maintenance", 1, 20.0f), std::move(button)), 3.0f);
  lines.push_back(sized(std::move(maintenance), Length::fill(1.0f), Length::fixed(45.0f)));

  // The 7 px spacing between lines is part of audio_menu_y's 52 px step; changing it moves the
  // toggles away from their menus.
  Element panel = child_lists::column_of(collect_children(std::move(lines)), 7.0f);
  panel = ce::set_element_id_str(std::move(panel), "audio-settings-window");
  panel.style = elements::surface_style(2, 0);
  panel.padding = ce::Edges{8.0f, 8.0f, 8.0f, 8.0f};
  panel = sized(std::move(panel), Length::fixed(kPanelWidth), Length::fixed(kPanelSize));

  // Fill-width fillers on both sides centre the panel horizontally, and the column below does the
  // same vertically. In the 368 x 352 window this leaves 4 px around the panel.
  Element centred = child_lists::row_of(
      collect_three_children(elements::new_pointer_filler(Length::fill(1.0f), Length::automatic()), std::move(panel),
                             elements::new_pointer_filler(Length::fill(1.0f), Length::automatic())),
      4.0f);
  centred = sized(std::move(centred), Length::fill(1.0f), Length::fixed(kPanelSize));
  Element content = child_lists::column_of(
      collect_three_children(elements::new_pointer_filler(Length::automatic(), Length::fill(1.0f)), std::move(centred),
                             elements::new_pointer_filler(Length::automatic(), Length::fill(1.0f))),
      4.0f);
  content = sized(std::move(content), Length::fill(1.0f), Length::fill(1.0f));

  // With every dropdown closed, the plain content is returned with no dismiss layer or menu.
  if (!s.backend_open && !s.output_open && !s.sample_rate_open) return content;

  // This full-size button sits between the content and the menu and sends CloseAudioDropdowns. It
  // is hidden, so it draws nothing over the panel.
  Element dismiss = elements::new_styled_text_button("", m::CloseAudioDropdowns{});
  dismiss = ce::set_element_id_str(std::move(dismiss), "audio-backend-dropdown-dismiss");
  dismiss.hidden = true;
  dismiss = sized(std::move(dismiss), Length::fill(1.0f), Length::fill(1.0f));

  // With several flags set the output menu wins, then the sample rate.
  std::size_t row = kBackendRow;
  // Only one menu is built even if several flags are set. The backend list is the fallback when
  // neither of the other two flags is set.
  std::vector<DropdownOption> options;
  if (s.output_open) {
    row = kOutputRow;
    options = build_output_device_options(s);
  } else if (s.sample_rate_open) {
    row = kSampleRateRow;
    options = build_sample_rate_options(s);
  } else {
    options = build_backend_options(s);
  }
  Element menu = dropdown::build_dropdown_menu(kMenuX, audio_menu_y(row, has_error), true, std::move(options), true);
  // Stacked in this order: content, then the dismiss layer, then the menu, so the menu comes after
  // the layer that closes it.
  Element layers = child_lists::stack_of(collect_three_children(std::move(content), std::move(dismiss), std::move(menu)));
  return sized(std::move(layers), Length::fill(1.0f), Length::fill(1.0f));
}

}  // namespace ombrel::gui_app::views
