// The persisted settings record and every record and enumeration nested in it,
// with their defaults. The record is what config.toml holds; the source list
// travels beside it in AppConfig but is stored in the library database.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sample_sources/sample_source.h"

namespace ombrel::config {

// Enumerations. Values are declared in their written order, so the ordinal
// of each value is its position in the written-form lists below.

enum class DropTargetColor : std::uint8_t { mint, ice, copper, fog, amber, rose, spruce, clay };
enum class UpdateChannel : std::uint8_t { stable, nightly };
enum class AudioWriteSampleFormat : std::uint8_t { pcm16, pcm24, float32 };
enum class AudioWriteChannelBehavior : std::uint8_t { preserve_mono_stereo };
enum class AudioWriteDither : std::uint8_t { none };
enum class WaveformChannelView : std::uint8_t { Mono, SplitStereo };
enum class TooltipMode : std::uint8_t { Off, Regular, Extended };

// Keep the source's sample rate, or write at a fixed rate in hertz.
struct AudioWriteSampleRate {
  enum class Kind : std::uint8_t { source, hz };
  Kind kind = Kind::source;
  std::uint32_t hz = 0;  // meaningful only for Kind::hz

  static AudioWriteSampleRate source() { return {}; }
  static AudioWriteSampleRate rate(std::uint32_t value) { return {Kind::hz, value}; }
  friend bool operator==(const AudioWriteSampleRate& a, const AudioWriteSampleRate& b) {
    return a.kind == b.kind && (a.kind == Kind::source || a.hz == b.hz);
  }
};

// The exact text each value is written and read as.
std::string_view written_form(DropTargetColor value);
std::string_view written_form(UpdateChannel value);
std::string_view written_form(AudioWriteSampleFormat value);
std::string_view written_form(AudioWriteChannelBehavior value);
std::string_view written_form(AudioWriteDither value);
std::string_view written_form(WaveformChannelView value);
std::string_view written_form(TooltipMode value);

struct FeatureFlags {
  bool autoplay_selection = true;
  friend bool operator==(const FeatureFlags&, const FeatureFlags&) = default;
};

// Defaulted equality compares floats by value: a record holding a NaN is not
// equal to itself.
struct AnalysisSettings {
  float max_analysis_duration_seconds = 300.0f;
  bool limit_similarity_prep_duration = true;
  float long_sample_threshold_seconds = 30.0f;
  std::uint32_t analysis_worker_count = 0;
  bool fast_similarity_prep = false;
  std::uint32_t fast_similarity_prep_sample_rate = 8000;
  friend bool operator==(const AnalysisSettings&, const AnalysisSettings&) = default;
};

struct UpdateSettings {
  UpdateChannel channel = UpdateChannel::stable;
  bool check_on_startup = true;
  std::optional<std::string> last_seen_nightly_published_at;
  friend bool operator==(const UpdateSettings&, const UpdateSettings&) = default;
};

struct DropTargetConfig {
  std::filesystem::path path;
  std::optional<DropTargetColor> color;
  friend bool operator==(const DropTargetConfig&, const DropTargetConfig&) = default;
};

struct AudioOutputConfig {
  std::optional<std::string> host;
  std::optional<std::string> device;
  std::optional<std::uint32_t> sample_rate;
  std::optional<std::uint32_t> buffer_size;
  friend bool operator==(const AudioOutputConfig&, const AudioOutputConfig&) = default;
};

struct AudioInputConfig {
  std::optional<std::string> host;
  std::optional<std::string> device;
  std::optional<std::uint32_t> sample_rate;
  std::optional<std::uint32_t> buffer_size;
  std::vector<std::uint16_t> channels;
  friend bool operator==(const AudioInputConfig&, const AudioInputConfig&) = default;
};

struct AudioWriteFormatConfig {
  AudioWriteSampleRate sample_rate = AudioWriteSampleRate::source();
  AudioWriteSampleFormat sample_format = AudioWriteSampleFormat::float32;
  AudioWriteChannelBehavior channel_behavior = AudioWriteChannelBehavior::preserve_mono_stereo;
  AudioWriteDither dither = AudioWriteDither::none;
  friend bool operator==(const AudioWriteFormatConfig&, const AudioWriteFormatConfig&) = default;
};

struct InteractionOptions {
  bool invert_waveform_scroll = true;
  float waveform_scroll_speed = 1.2f;
  float wheel_zoom_factor = 0.96f;
  float keyboard_zoom_factor = 0.9f;
  bool anti_clip_fade_enabled = true;
  float anti_clip_fade_ms = 2.0f;
  bool auto_edge_fades_on_selection_exports = true;
  bool destructive_yolo_mode = true;
  WaveformChannelView waveform_channel_view = WaveformChannelView::Mono;
  bool bpm_snap_enabled = false;
  bool relative_bpm_grid_enabled = false;
  bool bpm_lock_enabled = false;
  bool bpm_stretch_enabled = false;
  float bpm_value = 142.0f;
  bool transient_snap_enabled = false;
  bool transient_markers_enabled = true;
  bool input_monitoring_enabled = true;
  bool normalized_audition_enabled = false;
  bool advance_after_rating = true;
  TooltipMode tooltip_mode = TooltipMode::Regular;
  bool loop_lock_enabled = false;
  friend bool operator==(const InteractionOptions&, const InteractionOptions&) = default;
};

// Fields in declaration order: the order the writer emits them and the order
// of the values when a record is given as an array.
struct AppSettings {
  FeatureFlags feature_flags;
  AnalysisSettings analysis;
  UpdateSettings updates;
  std::uint32_t job_message_queue_capacity = 256;
  std::optional<std::filesystem::path> app_data_dir;
  std::optional<std::filesystem::path> trash_folder;
  std::vector<DropTargetConfig> drop_targets;
  std::optional<std::string> last_selected_source;
  std::optional<std::string> upper_folder_pane_source;
  std::optional<std::string> lower_folder_pane_source;
  std::optional<std::string> active_folder_pane;
  AudioOutputConfig audio_output;
  AudioInputConfig audio_input;
  AudioWriteFormatConfig audio_write_format;
  float volume = 1.0f;
  InteractionOptions controls;
  std::string default_identifier = "tessil";
  // Tag text to its category key; std::map over std::string orders by bytes.
  std::map<std::string, std::string> tag_dictionary;
  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// The loaded configuration: the ordered source list and the settings.
struct AppConfig {
  std::vector<ombrel_library::sample_sources::SampleSource> sources;
  AppSettings settings;
  friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

AppSettings default_app_settings();

// An independent deep copy of the settings part of a configuration.
AppSettings clone_settings(const AppConfig& config);

}  // namespace ombrel::config
