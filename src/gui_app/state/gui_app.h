// `GuiApp`: the one application state record of the main window. The launch
// builds it once with `load_default_state` and hands it to the runtime, which
// owns it on the UI thread; `update` and the handlers mutate it in place and
// the views read it. It is never copied: background jobs get copies of what
// they need and answer with messages.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "audio/host/host.h"
#include "audio/output/choices.h"
#include "audio/output/stream.h"
#include "audio/player/helpers.h"
#include "config/settings.h"
#include "gui_app/context_menu/target.h"
#include "gui_app/folder_browser/state.h"
#include "gui_app/jobs/normalize_records.h"
#include "gui_app/job_status.h"
#include "gui_app/messages/messages.h"
#include "gui_app/metadata_tags/tag_cache.h"
#include "gui_app/metadata_tags/tag_queue.h"
#include "gui_app/metadata_tags/tag_store.h"
#include "gui_app/state/desktop.h"
#include "gui_app/state/scroll_position.h"
#include "gui_app/state/update_context.h"
#include "gui_app/waveform/state.h"
#include "gui_runtime/native_plume/generic_runtime/folder_picker.h"
#include "support/channel.h"

namespace ombrel::gui_app {

using jobs::NormalizeProgress;
using FolderPicker = corvane::gui_runtime::native_plume::generic_runtime::folder_picker::FolderPicker;

// Bookkeeping of the background sample load.
struct SampleLoadState {
  enum class Phase : std::uint8_t { Idle, Loading };
  Phase state = Phase::Idle;
  std::uint64_t current_id = 0;  // the load in flight, meaningful while Loading
  std::uint64_t next_id = 1;     // the id the next load takes
  friend bool operator==(const SampleLoadState&, const SampleLoadState&) = default;
};

// Files dragged over the window from outside.
struct ExternalDragHover {
  std::string path;
  bool is_wav = false;
  friend bool operator==(const ExternalDragHover&, const ExternalDragHover&) = default;
};

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// What start-up reads from the machine: the audio back end and the clock.
// The defaults are PortAudio and the steady clock; tests pass a fake host
// and a scripted clock.
struct StartupEnvironment {
  audio::host::AudioBackend* audio_backend = nullptr;  // none: PortAudio
  SteadyClock clock;                                   // none: the steady clock
};

struct GuiApp {
  // The job-message channel's sender end; everything else takes its start
  // value.
  explicit GuiApp(support::Sender<GuiMessage> sender) : job_messages(std::move(sender)) {}
  GuiApp(GuiApp&&) noexcept = default;
  GuiApp& operator=(GuiApp&&) noexcept = default;
  GuiApp(const GuiApp&) = delete;
  GuiApp& operator=(const GuiApp&) = delete;

  // Sample loading and background jobs
  SampleLoadState sample_load;
  support::Sender<GuiMessage> job_messages;
  std::optional<support::Receiver<GuiMessage>> job_receiver;
  std::uint64_t next_job_id = 1;
  std::optional<JobStatus> job;  // the running folder scan
  std::optional<NormalizeProgress> normalize_job;
  std::optional<std::string> loading_label;
  float load_progress = 0.0f;
  float load_progress_shown = 0.0f;
  float spinner_phase = 0.0f;

  // Audio
  std::optional<audio::player::AudioPlayer> player;
  config::AudioOutputConfig audio_output;
  std::optional<audio::output::OutputInfo> output_status;
  std::optional<std::string> audio_error;
  std::vector<audio::output::OutputHostEntry> audio_hosts;
  std::vector<audio::output::OutputDeviceEntry> audio_devices;
  std::vector<std::uint32_t> audio_sample_rates;
  float volume = 1.0f;
  std::optional<std::chrono::steady_clock::time_point> volume_persist_deadline;
  // The last failed settings write; a later tick retries a second after it.
  std::optional<std::chrono::steady_clock::time_point> last_persist_failure;
  bool loop_enabled = false;
  std::optional<std::pair<float, float>> play_span;
  bool audio_settings_open = false;
  bool backend_dropdown_open = false;
  bool output_dropdown_open = false;
  bool sample_rate_dropdown_open = false;

  // Browser, waveform and status
  folder_browser::FolderBrowserState browser;
  waveform::WaveformState waveform;
  std::string status;
  config::AppSettings settings;  // as last written
  float folder_pane_width = 260.0f;
  std::optional<std::pair<float, float>> folder_pane_resize;
  std::optional<context_menu::ContextMenuTarget> context_menu;
  std::optional<ExternalDragHover> external_drag_hover;
  bool job_details_open = false;
  bool sample_name_mode = false;
  // The clipboard and the file manager the commands use.
  DesktopServices desktop;

  // Tags
  // Revisioned: the memoized tag lists key on their revisions.
  metadata_tags::TagDictionary tag_dictionary;
  metadata_tags::TagCache tag_cache;
  // The serial writer of the tag changes, made on first use; closed at exit.
  std::shared_ptr<metadata_tags::TagWriteQueue> tag_writer;
  std::string tag_entry;
  std::vector<std::string> staged_tags;
  std::optional<std::string> tag_awaiting_category;
  std::optional<std::string> tag_completion_anchor;
  std::uint64_t tag_completion_index = 0;
  std::optional<std::string> focused_tag;
  std::optional<std::string> dragged_tag;
  std::optional<std::string> tag_drop_category;
  // Empty: every group unfolded.
  std::unordered_set<std::string> collapsed_tag_categories;
  bool tag_library_open = false;
  // The folder tree's and the tag library's scroll positions, as their
  // containers reported them: the views build only the rows they show.
  ScrollPosition folder_tree_scroll;
  ScrollPosition tag_library_scroll;

  // Where the player is made from and what "now" is, kept from start-up.
  audio::host::AudioBackend* audio_backend = nullptr;
  SteadyClock clock;

  std::chrono::steady_clock::time_point now() const { return clock ? clock() : std::chrono::steady_clock::now(); }

  // The window's folder picker; none: an add-source request counts as
  // cancelled.
  std::unique_ptr<FolderPicker> picker;
  // The number the next folder scan request takes.
  std::uint64_t next_scan_request = 1;

  FolderPicker* folder_picker() { return picker.get(); }
  // The folder browser's drag hooks (its message dispatcher calls them).
  void move_dragged_samples(const folder_browser::PathKey& target, UpdateContext& context);
  void begin_sample_drag(UpdateContext& context);
  // The dragged files' keys as the paths a collection drop assigns (the
  // listed rows' own paths), then the assignment itself.
  std::vector<std::filesystem::path> resolve_sample_sources(std::vector<folder_browser::PathKey> keys) const;
  void assign_selection_to_collection(std::uint8_t index, std::vector<std::filesystem::path> paths,
                                      std::string_view origin);

  // Refills the tag cache from one source's database.
  std::expected<void, std::string> reload_source_tags(const std::filesystem::path& root);
  // Saves the settings with the source list; a failure shows in the status.
  void persist_settings(std::string_view action, std::chrono::steady_clock::time_point started);
};

inline constexpr std::string_view kStartupStatus = "Select a sample to load";
inline constexpr std::string_view kLaunchTarget = "ombrel::gui_app::launch";

// Builds the state from the settings, the source list and every source's
// tags; opens the audio output when it can. The only error is the
// configuration's: "load app configuration: {}".
std::expected<GuiApp, std::string> load_default_state(StartupEnvironment environment = {});

// Takes the next job id (saturating at the largest value).
std::uint64_t take_job_id(GuiApp& app);

}  // namespace ombrel::gui_app
