/*
 * Converts parsed document values into AppSettings and its nested records, and reports the first
 * value that does not fit as a message. Scalar, enumeration, list and map readers each return the
 * value or an error text. A record is described by a constant array of Field entries, each pairing
 * a key with a lambda that reads one value and stores it into one member. read_entries walks a
 * table's pairs in their given order and dispatches each pair by key, and read_record also accepts
 * a positional array. parse_settings_toml sorts the root entries by key before passing them to
 * read_settings_entries, which starts from default_app_settings().
 */
#include "config/settings_read.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "support/json.h"

namespace ombrel::config {

namespace {

using support::json::duplicate_field;
using support::json::elements_in_sequence;
using support::json::invalid_length;
using support::json::invalid_type;
using support::json::invalid_value;
using support::json::unknown_variant;

// Every reader yields either its value or the first error message met; Status is the same shape
// with no value, for steps that only write into a record.
template <class T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

// Limits are widened to 64 bits so they can be compared directly with a DocInteger's unsigned
// magnitude, whose sign is held separately.
constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kU16Max = std::numeric_limits<std::uint16_t>::max();

// ---- values ---------------------------------------------------------------

Result<bool> read_bool(const DocValue& v) {
  if (v.is(DocKind::Boolean)) return std::get<bool>(v.value);
  return std::unexpected(invalid_type(describe(v), "a boolean"));
}

Result<std::uint32_t> read_u32(const DocValue& v) {
  if (const DocInteger* i = v.integer()) {
    // Any integer with the negative flag, or one above 4294967295, is an invalid value; a float or
    // string is an invalid type instead, because integer() yields nothing for them.
    if (i->negative || i->magnitude > kU32Max) {
      return std::unexpected(invalid_value(describe(v), "u32"));
    }
    return static_cast<std::uint32_t>(i->magnitude);
  }
  return std::unexpected(invalid_type(describe(v), "u32"));
}

// Rounds to the nearest 32-bit float. A value beyond the 32-bit range rounds
// to an infinity; the cast alone would be undefined there.
float narrow_to_f32(double d) {
  // Largest finite float, about 3.4028235e38; finite doubles above it would be undefined to cast.
  constexpr double kMax = std::numeric_limits<float>::max();
  // Halfway between the largest float and 2^128: from here on the nearest
  // representable value (ties to even) is the infinity.
  constexpr double kOverflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
  // Only finite out-of-range values take this branch; NaN, infinities and in-range values go
  // straight to the cast. Example: 3.4028235e38 lies above kMax but below kOverflow, so it becomes
  // float max; 3.5e38 becomes infinity.
  if (std::isfinite(d) && std::fabs(d) > kMax) {
    const float limit = std::fabs(d) >= kOverflow ? std::numeric_limits<float>::infinity()
                                                  : std::numeric_limits<float>::max();
    return d < 0 ? -limit : limit;
  }
  return static_cast<float>(d);
}

Result<float> read_f32(const DocValue& v) {
  if (const DocInteger* i = v.integer()) {
    // The magnitude is converted first and the sign applied afterwards, so -5 gives -5.0f;
    // magnitudes above 2^24 round to the nearest float (16777217 gives 16777216).
    const float f = static_cast<float>(i->magnitude);
    return i->negative ? -f : f;
  }
  if (v.is(DocKind::Float)) return narrow_to_f32(std::get<double>(v.value));
  return std::unexpected(invalid_type(describe(v), "f32"));
}

Result<std::string> read_text(const DocValue& v) {
  if (const std::string* s = v.string()) return *s;
  return std::unexpected(invalid_type(describe(v), "a string"));
}

// A path is taken as written: no separator is converted.
Result<std::filesystem::path> read_path(const DocValue& v) {
  if (const std::string* s = v.string()) return std::filesystem::path(*s);
  return std::unexpected(invalid_type(describe(v), "path string"));
}

// Null (JSON only) means absent; anything else is read by the inner reader.
template <auto Reader>
auto read_optional(const DocValue& v)
    -> Result<std::optional<typename decltype(Reader(v))::value_type>> {
  // Null gives nullopt; an error from the inner reader is passed on unchanged, so the message
  // names what the inner reader expected.
  if (v.is(DocKind::Null)) return std::nullopt;
  auto inner = Reader(v);
  if (!inner) return std::unexpected(std::move(inner.error()));
  return std::optional(std::move(*inner));
}

// ---- enumerations ---------------------------------------------------------

// The written form of an enumeration value and the payload that came with
// it: none for a bare string, the value of the single key of a table.
struct EnumForm {
  // Points into the string or key of the DocValue that was split, so an EnumForm must not outlive
  // that value.
  std::string_view form;
  const DocValue* payload = nullptr;
};

// A bare string yields its text with no payload; a table yields its only key and that key's value.
// An empty table or one with two keys fails as "map with a single key" before any name is checked.
Result<EnumForm> split_enum(const DocValue& v) {
  if (const std::string* s = v.string()) return EnumForm{*s, nullptr};
  if (const DocTable* t = v.table()) {
    if (t->size() != 1) return std::unexpected(invalid_value("map", "map with a single key"));
    return EnumForm{t->front().key, &t->front().value};
  }
  return std::unexpected(invalid_type(describe(v), "string or map"));
}

template <class E, std::size_t N>
Result<E> match_form(std::string_view form, const std::array<E, N>& values) {
  for (const E value : values) {
    if (written_form(value) == form) return value;
  }
  std::vector<std::string_view> forms;
  for (const E value : values) forms.push_back(written_form(value));
  return std::unexpected(unknown_variant(form, forms));
}

// A value that carries nothing takes no payload, a null or an empty table.
Status check_unit_payload(const DocValue* payload) {
  // A missing payload (bare string), a null or an empty table count as no payload; {"stable": 1}
  // fails here with an invalid type.
  if (payload == nullptr || payload->is(DocKind::Null)) return {};
  if (const DocTable* t = payload->table(); t != nullptr && t->empty()) return {};
  return std::unexpected(invalid_type(describe(*payload), "unit"));
}

template <class E, std::size_t N>
Result<E> read_unit_enum(const DocValue& v, const std::array<E, N>& values) {
  // The order of checks decides the message: a bad shape first, then an unknown name, then a bad
  // payload. So {"beta": 1} reports the unknown variant, not the payload.
  auto split = split_enum(v);
  if (!split) return std::unexpected(std::move(split.error()));
  auto value = match_form(split->form, values);
  if (!value) return value;
  if (auto unit = check_unit_payload(split->payload); !unit) {
    return std::unexpected(std::move(unit.error()));
  }
  return value;
}

// The accepted values of each enumeration; their order is the order of the forms listed when a
// name is unknown.
constexpr std::array kUpdateChannels{UpdateChannel::stable, UpdateChannel::nightly};
constexpr std::array kSampleFormats{AudioWriteSampleFormat::pcm16, AudioWriteSampleFormat::pcm24,
                                    AudioWriteSampleFormat::float32};
constexpr std::array kChannelBehaviors{AudioWriteChannelBehavior::preserve_mono_stereo};
constexpr std::array kDithers{AudioWriteDither::none};
constexpr std::array kChannelViews{WaveformChannelView::Mono, WaveformChannelView::SplitStereo};
constexpr std::array kTooltipModes{TooltipMode::Off, TooltipMode::Regular, TooltipMode::Extended};
constexpr std::array kColors{DropTargetColor::mint,  DropTargetColor::ice,    DropTargetColor::copper,
                             DropTargetColor::fog,   DropTargetColor::amber,  DropTargetColor::rose,
                             DropTargetColor::spruce, DropTargetColor::clay};

Result<UpdateChannel> read_update_channel(const DocValue& v) {
  return read_unit_enum(v, kUpdateChannels);
}
Result<AudioWriteSampleFormat> read_sample_format(const DocValue& v) {
  return read_unit_enum(v, kSampleFormats);
}
Result<AudioWriteChannelBehavior> read_channel_behavior(const DocValue& v) {
  return read_unit_enum(v, kChannelBehaviors);
}
Result<AudioWriteDither> read_dither(const DocValue& v) { return read_unit_enum(v, kDithers); }
Result<WaveformChannelView> read_waveform_channel_view(const DocValue& v) {
  return read_unit_enum(v, kChannelViews);
}
Result<TooltipMode> read_tooltip_mode(const DocValue& v) { return read_unit_enum(v, kTooltipModes); }

// A colour is stricter than the other enumerations: its payload may only be
// absent or null, so in config.toml a colour is always a bare string.
Result<DropTargetColor> read_color(const DocValue& v) {
  // Same steps as read_unit_enum except the payload test. For example, {"mint": {}} fails here,
  // while {"stable": {}} passes for an update channel.
  auto split = split_enum(v);
  if (!split) return std::unexpected(std::move(split.error()));
  auto value = match_form(split->form, kColors);
  if (!value) return value;
  if (split->payload != nullptr && !split->payload->is(DocKind::Null)) {
    return std::unexpected(invalid_type(describe(*split->payload), "unit"));
  }
  return value;
}

Result<AudioWriteSampleRate> read_sample_rate(const DocValue& v) {
  auto split = split_enum(v);
  if (!split) return std::unexpected(std::move(split.error()));
  // "source" takes no payload. "hz" needs an integer payload: {"hz": 48000} gives rate(48000), a
  // bare "hz" has no payload and fails, and {"hz": -1} fails in read_u32.
  if (split->form == "source") {
    if (auto unit = check_unit_payload(split->payload); !unit) {
      return std::unexpected(std::move(unit.error()));
    }
    return AudioWriteSampleRate::source();
  }
  if (split->form != "hz") {
    constexpr std::array<std::string_view, 2> kForms{"source", "hz"};
    return std::unexpected(unknown_variant(split->form, kForms));
  }
  if (split->payload == nullptr) {
    return std::unexpected(invalid_type("unit variant", "newtype variant"));
  }
  auto rate = read_u32(*split->payload);
  if (!rate) return std::unexpected(std::move(rate.error()));
  return AudioWriteSampleRate::rate(*rate);
}

// ---- two-shaped values, lists and maps -------------------------------------

constexpr std::string_view kDropTargetMismatch =
    "data did not match any variant of untagged enum DropTargetEntry";
// Fixed messages for values that fit none of a field's accepted shapes; they carry no detail about
// which shape came closest.
constexpr std::string_view kChannelsMismatch =
    "data did not match any variant of untagged enum InputChannels";

// A DropTargetConfig from a table or a two-element array; nullopt when the
// value has neither shape (the reason is not reported).
std::optional<DropTargetConfig> try_drop_target_config(const DocValue& v) {
  // Table form: pairs with keys other than path and color are ignored, a repeated path or color
  // rejects the value, and path is required while color may be missing.
  DropTargetConfig config;
  if (const DocTable* t = v.table()) {
    bool path_seen = false;
    bool color_seen = false;
    for (const DocEntry& e : *t) {
      if (e.key == "path") {
        if (path_seen) return std::nullopt;
        path_seen = true;
        auto path = read_path(e.value);
        if (!path) return std::nullopt;
        config.path = std::move(*path);
      } else if (e.key == "color") {
        if (color_seen) return std::nullopt;
        color_seen = true;
        // A null color leaves the target without a color; any other value must be a bare colour
        // name.
        auto color = read_optional<read_color>(e.value);
        if (!color) return std::nullopt;
        config.color = *color;
      }
    }
    if (!path_seen) return std::nullopt;
    return config;
  }
  // Array form takes exactly [path, color]; an array of any other length fits no shape.
  if (const DocArray* a = v.array(); a != nullptr && a->size() == 2) {
    auto path = read_path((*a)[0]);
    auto color = read_optional<read_color>((*a)[1]);
    if (!path || !color) return std::nullopt;
    return DropTargetConfig{std::move(*path), *color};
  }
  return std::nullopt;
}

Result<std::vector<DropTargetConfig>> read_drop_targets(const DocValue& v) {
  // A null list reads as no drop targets, like an empty array.
  if (v.is(DocKind::Null)) return std::vector<DropTargetConfig>{};
  const DocArray* a = v.array();
  if (a == nullptr) return std::unexpected(invalid_type(describe(v), "a sequence"));
  std::vector<DropTargetConfig> targets;
  targets.reserve(a->size());
  for (const DocValue& element : *a) {
    // A bare string is a path with no colour and is tried before the table and array shapes.
    if (const std::string* s = element.string()) {
      targets.push_back(DropTargetConfig{std::filesystem::path(*s), std::nullopt});
    } else if (auto config = try_drop_target_config(element)) {
      targets.push_back(std::move(*config));
    } else {
      // One element that fits no shape fails the whole list, and the elements already read are
      // discarded.
      return std::unexpected(std::string(kDropTargetMismatch));
    }
  }
  return targets;
}

// Accepts only an integer from 0 to 65535; every other value gives nullopt, so the caller decides
// on the message.
std::optional<std::uint16_t> as_channel(const DocValue& v) {
  const DocInteger* i = v.integer();
  if (i == nullptr || i->negative || i->magnitude > kU16Max) return std::nullopt;
  return static_cast<std::uint16_t>(i->magnitude);
}

Result<std::vector<std::uint16_t>> read_channels(const DocValue& v) {
  // One integer becomes a one-element list: 2 gives {2}, [1, 2] gives {1, 2}, and [] gives an
  // empty list. 70000, -1 or a list holding a string all give the InputChannels mismatch.
  if (auto one = as_channel(v)) return std::vector<std::uint16_t>{*one};
  if (const DocArray* a = v.array()) {
    std::vector<std::uint16_t> channels;
    channels.reserve(a->size());
    for (const DocValue& element : *a) {
      auto channel = as_channel(element);
      if (!channel) return std::unexpected(std::string(kChannelsMismatch));
      channels.push_back(*channel);
    }
    return channels;
  }
  return std::unexpected(std::string(kChannelsMismatch));
}

// A later pair with an equal tag text (JSON only) replaces the earlier one.
Result<std::map<std::string, std::string>> read_tag_dictionary(const DocValue& v) {
  // Each value must be a string, and it is stored under its key; the std::map keeps the pairs
  // sorted by key whatever order they came in.
  const DocTable* t = v.table();
  if (t == nullptr) return std::unexpected(invalid_type(describe(v), "a map"));
  std::map<std::string, std::string> dictionary;
  for (const DocEntry& e : *t) {
    auto category = read_text(e.value);
    if (!category) return std::unexpected(std::move(category.error()));
    dictionary.insert_or_assign(e.key, std::move(*category));
  }
  return dictionary;
}

// ---- records ----------------------------------------------------------------

template <class R>
struct Field {
  // Compared byte for byte with each document key.
  std::string_view key;
  // Reads one value and, only when the read succeeds, writes it into the matching member of the
  // record.
  Status (*read)(const DocValue&, R&);
};

template <class T, class U>
Status store(Result<T> result, U& target) {
  if (!result) return std::unexpected(std::move(result.error()));
  target = std::move(*result);
  return {};
}

// A field whose key is the member's own name, read by `reader`.
#define OMBREL_FIELD(Record, member, reader)                                             \
  Field<Record> {                                                                        \
    #member, [](const DocValue& v, Record& r) -> Status { return store(reader(v), r.member); } \
  }

// Pairs in the order given; keys that name no field are skipped with their
// value; a field met twice fails.
template <class R>
Status read_entries(const DocTable& entries, std::span<const Field<R>> fields, R& out) {
  // seen runs parallel to fields, indexed by a field's position, and tracks which fields have
  // already been read from this table.
  std::vector<bool> seen(fields.size(), false);
  for (const DocEntry& e : entries) {
    const auto it = std::find_if(fields.begin(), fields.end(),
                                 [&](const Field<R>& f) { return f.key == e.key; });
    if (it == fields.end()) continue;
    const auto index = static_cast<std::size_t>(it - fields.begin());
    // The duplicate check comes before reading, so a repeated key reports "duplicate field" even
    // when its second value is also bad.
    if (seen[index]) return std::unexpected(duplicate_field(e.key));
    seen[index] = true;
    // Reading stops at the first failing field; fields read before it are already written into
    // out.
    if (auto status = it->read(e.value, out); !status) return status;
  }
  return {};
}

// A record from a table (by key) or an array (by position, missing trailing
// fields at their defaults); `out` starts at the record's defaults.
template <class R>
Result<R> read_record(const DocValue& v, std::string_view name, std::span<const Field<R>> fields) {
  R out{};
  if (const DocTable* t = v.table()) {
    if (auto status = read_entries(*t, fields, out); !status) {
      return std::unexpected(std::move(status.error()));
    }
    return out;
  }
  if (const DocArray* a = v.array()) {
    // Positions map to fields in the order of the field array, so reordering a k*Fields array
    // changes how arrays are read. More elements than fields fails, for example three values for
    // FeatureFlags with its single field.
    if (a->size() > fields.size()) {
      return std::unexpected(invalid_length(a->size(), elements_in_sequence(fields.size())));
    }
    for (std::size_t i = 0; i < a->size(); ++i) {
      if (auto status = fields[i].read((*a)[i], out); !status) {
        return std::unexpected(std::move(status.error()));
      }
    }
    return out;
  }
  // Neither a table nor an array; the message names the record, as in "struct AnalysisSettings".
  return std::unexpected(invalid_type(describe(v), std::string("struct ").append(name)));
}

// Every field array gives the positional order used when a record is written as an array.
const std::array kFeatureFlagsFields{
    OMBREL_FIELD(FeatureFlags, autoplay_selection, read_bool),
};

const std::array kAnalysisFields{
    OMBREL_FIELD(AnalysisSettings, max_analysis_duration_seconds, read_f32),
    OMBREL_FIELD(AnalysisSettings, limit_similarity_prep_duration, read_bool),
    OMBREL_FIELD(AnalysisSettings, long_sample_threshold_seconds, read_f32),
    OMBREL_FIELD(AnalysisSettings, analysis_worker_count, read_u32),
    OMBREL_FIELD(AnalysisSettings, fast_similarity_prep, read_bool),
    OMBREL_FIELD(AnalysisSettings, fast_similarity_prep_sample_rate, read_u32),
};

const std::array kUpdateFields{
    OMBREL_FIELD(UpdateSettings, channel, read_update_channel),
    OMBREL_FIELD(UpdateSettings, check_on_startup, read_bool),
    OMBREL_FIELD(UpdateSettings, last_seen_nightly_published_at, read_optional<read_text>),
};

const std::array kAudioOutputFields{
    OMBREL_FIELD(AudioOutputConfig, host, read_optional<read_text>),
    OMBREL_FIELD(AudioOutputConfig, device, read_optional<read_text>),
    OMBREL_FIELD(AudioOutputConfig, sample_rate, read_optional<read_u32>),
    OMBREL_FIELD(AudioOutputConfig, buffer_size, read_optional<read_u32>),
};

const std::array kAudioInputFields{
    OMBREL_FIELD(AudioInputConfig, host, read_optional<read_text>),
    OMBREL_FIELD(AudioInputConfig, device, read_optional<read_text>),
    OMBREL_FIELD(AudioInputConfig, sample_rate, read_optional<read_u32>),
    OMBREL_FIELD(AudioInputConfig, buffer_size, read_optional<read_u32>),
    OMBREL_FIELD(AudioInputConfig, channels, read_channels),
};

const std::array kAudioWriteFormatFields{
    OMBREL_FIELD(AudioWriteFormatConfig, sample_rate, read_sample_rate),
    OMBREL_FIELD(AudioWriteFormatConfig, sample_format, read_sample_format),
    OMBREL_FIELD(AudioWriteFormatConfig, channel_behavior, read_channel_behavior),
    OMBREL_FIELD(AudioWriteFormatConfig, dither, read_dither),
};

const std::array kInteractionFields{
    OMBREL_FIELD(InteractionOptions, invert_waveform_scroll, read_bool),
    OMBREL_FIELD(InteractionOptions, waveform_scroll_speed, read_f32),
    OMBREL_FIELD(InteractionOptions, wheel_zoom_factor, read_f32),
    OMBREL_FIELD(InteractionOptions, keyboard_zoom_factor, read_f32),
    OMBREL_FIELD(InteractionOptions, anti_clip_fade_enabled, read_bool),
    OMBREL_FIELD(InteractionOptions, anti_clip_fade_ms, read_f32),
    OMBREL_FIELD(InteractionOptions, auto_edge_fades_on_selection_exports, read_bool),
    OMBREL_FIELD(InteractionOptions, destructive_yolo_mode, read_bool),
    OMBREL_FIELD(InteractionOptions, waveform_channel_view, read_waveform_channel_view),
    OMBREL_FIELD(InteractionOptions, bpm_snap_enabled, read_bool),
    OMBREL_FIELD(InteractionOptions, relative_bpm_grid_enabled, read_bool),
    OMBREL_FIELD(InteractionOptions, bpm_lock_enabled, read_bool),
    OMBREL_FIELD(InteractionOptions, bpm_stretch_enabled, read_bool),
    OMBREL_FIELD(InteractionOptions, bpm_value, read_f32),
    OMBREL_FIELD(InteractionOptions, transient_snap_enabled, read_bool),
    OMBREL_FIELD(InteractionOptions, transient_markers_enabled, read_bool),
    OMBREL_FIELD(InteractionOptions, input_monitoring_enabled, read_bool),
    OMBREL_FIELD(InteractionOptions, normalized_audition_enabled, read_bool),
    OMBREL_FIELD(InteractionOptions, advance_after_rating, read_bool),
    OMBREL_FIELD(InteractionOptions, tooltip_mode, read_tooltip_mode),
    OMBREL_FIELD(InteractionOptions, loop_lock_enabled, read_bool),
};

Result<FeatureFlags> read_feature_flags(const DocValue& v) {
  return read_record<FeatureFlags>(v, "FeatureFlags", kFeatureFlagsFields);
}
Result<UpdateSettings> read_update_settings(const DocValue& v) {
  return read_record<UpdateSettings>(v, "UpdateSettings", kUpdateFields);
}
Result<AudioOutputConfig> read_audio_output(const DocValue& v) {
  return read_record<AudioOutputConfig>(v, "AudioOutputConfig", kAudioOutputFields);
}
Result<AudioInputConfig> read_audio_input(const DocValue& v) {
  return read_record<AudioInputConfig>(v, "AudioInputConfig", kAudioInputFields);
}
Result<AudioWriteFormatConfig> read_audio_write_format(const DocValue& v) {
  return read_record<AudioWriteFormatConfig>(v, "AudioWriteFormatConfig", kAudioWriteFormatFields);
}

// Top-level keys of the settings record. The nested records pass through read_record again, and
// analysis and controls use the two readers exported by the header.
const std::array kSettingsFields{
    OMBREL_FIELD(AppSettings, feature_flags, read_feature_flags),
    OMBREL_FIELD(AppSettings, analysis, read_analysis_settings),
    OMBREL_FIELD(AppSettings, updates, read_update_settings),
    OMBREL_FIELD(AppSettings, job_message_queue_capacity, read_u32),
    OMBREL_FIELD(AppSettings, app_data_dir, read_optional<read_path>),
    OMBREL_FIELD(AppSettings, trash_folder, read_optional<read_path>),
    OMBREL_FIELD(AppSettings, drop_targets, read_drop_targets),
    OMBREL_FIELD(AppSettings, last_selected_source, read_optional<read_text>),
    OMBREL_FIELD(AppSettings, upper_folder_pane_source, read_optional<read_text>),
    OMBREL_FIELD(AppSettings, lower_folder_pane_source, read_optional<read_text>),
    OMBREL_FIELD(AppSettings, active_folder_pane, read_optional<read_text>),
    OMBREL_FIELD(AppSettings, audio_output, read_audio_output),
    OMBREL_FIELD(AppSettings, audio_input, read_audio_input),
    OMBREL_FIELD(AppSettings, audio_write_format, read_audio_write_format),
    OMBREL_FIELD(AppSettings, volume, read_f32),
    OMBREL_FIELD(AppSettings, controls, deserialize_interaction_options),
    OMBREL_FIELD(AppSettings, default_identifier, read_text),
    OMBREL_FIELD(AppSettings, tag_dictionary, read_tag_dictionary),
};

#undef OMBREL_FIELD

}  // namespace

std::expected<AnalysisSettings, std::string> read_analysis_settings(const DocValue& value) {
  return read_record<AnalysisSettings>(value, "AnalysisSettings", kAnalysisFields);
}

std::expected<InteractionOptions, std::string> deserialize_interaction_options(
    const DocValue& value) {
  return read_record<InteractionOptions>(value, "InteractionOptions", kInteractionFields);
}

std::expected<AppSettings, std::string> read_settings_entries(const DocTable& entries) {
  // Top-level keys that are absent keep the values from default_app_settings(); nested records
  // that are present start from their own R{}.
  AppSettings settings = default_app_settings();
  if (auto status = read_entries<AppSettings>(entries, kSettingsFields, settings); !status) {
    return std::unexpected(std::move(status.error()));
  }
  return settings;
}

std::expected<AppSettings, std::string> parse_settings_toml(const DocTable& root) {
  // Sorts a copy, leaving the caller's root table unchanged. The stable sort keeps pairs with
  // equal keys in their original order, and sorting makes the first bad value in key byte order
  // the one reported.
  DocTable entries = root;
  std::stable_sort(entries.begin(), entries.end(),
                   [](const DocEntry& a, const DocEntry& b) { return a.key < b.key; });
  return read_settings_entries(entries);
}

}  // namespace ombrel::config
