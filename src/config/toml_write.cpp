/*
 * Builds config.toml text from the settings record in two stages. First, the serialize functions
 * fill a TomlTable tree of ordered key/value pairs through the field writers and the put helpers.
 * Then emit_table walks that tree, writing each table's plain pairs before its sections, so the
 * order of put calls fixes the order of keys within each table. Keys and strings are quoted only
 * as far as needed, and arrays or tables that are not sections are written inline. A path that is
 * not valid UTF-8 ends serialization with kPathNotUtf8 before any text is emitted.
 */
#include "config/toml_write.h"

#include <algorithm>

#include <fmt/format.h>

#include "config/document.h"
#include "support/text.h"

namespace ombrel::config {

namespace {

// Control means bytes below 0x20 and DEL (0x7F); tab counts as well, so a tab always pushes the
// text into the escaped basic form.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A basic string when no escape is needed, else a literal string when it can
// hold the text, else a basic string with escapes.
std::string format_string(std::string_view text) {
  // Example: `say "hi"` needs escaping but has no control byte or single quote, so it is written
  // as the literal 'say "hi"'. `it's "x"` also has a single quote, so it becomes the escaped basic
  // string "it's \"x\"".
  bool needs_escape = false;
  bool has_control = false;
  bool has_single_quote = false;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_control(c)) has_control = true;
    if (ch == '\'') has_single_quote = true;
    if (ch == '"' || ch == '\\' || is_control(c)) needs_escape = true;
  }
  if (!needs_escape) return fmt::format("\"{}\"", text);
  if (!has_control && !has_single_quote) return fmt::format("'{}'", text);
  std::string out = "\"";
  for (const char ch : text) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (is_control(static_cast<unsigned char>(ch))) {
          out += fmt::format("\\u{:04X}", static_cast<unsigned char>(ch));
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

// A key stays bare only when it is nonempty and made wholly of ASCII letters, digits, `_` and `-`;
// anything else, such as `a.b`, goes through format_string and is quoted as "a.b" so it stays a
// single key.
std::string format_key(std::string_view key) {
  const bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-';
  });
  return bare ? std::string(key) : format_string(key);
}

// An empty array, or one holding any non-table element, is written inline; only a nonempty
// all-table array is written as repeated `[[...]]` sections.
bool is_array_of_tables(const TomlValue& v) {
  const auto* array = std::get_if<TomlArray>(&v.value);
  if (array == nullptr || array->empty()) return false;
  return std::all_of(array->begin(), array->end(), [](const TomlValue& element) {
    return std::holds_alternative<TomlTable>(element.value);
  });
}

bool is_section(const TomlValue& v) {
  return std::holds_alternative<TomlTable>(v.value) || is_array_of_tables(v);
}

// Arrays of one element stay on one line, as `[2]`; longer arrays put one element per line with a
// four-space indent and a trailing comma. Tables nested inside inline values stay inline, as `{ a
// = 1, b = 2 }`, because this visitor recurses into itself rather than into emit_table.
std::string format_inline(const TomlValue& v) {
  struct Visitor {
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(std::int64_t i) const { return fmt::format("{}", i); }
    std::string operator()(double d) const { return format_float(d); }
    std::string operator()(const std::string& s) const { return format_string(s); }
    std::string operator()(const TomlArray& a) const {
      if (a.empty()) return "[]";
      if (a.size() == 1) return fmt::format("[{}]", format_inline(a.front()));
      std::string out = "[\n";
      for (const TomlValue& element : a) out += fmt::format("    {},\n", format_inline(element));
      out += "]";
      return out;
    }
    std::string operator()(const TomlTable& t) const {
      if (t.empty()) return "{}";
      std::string out = "{ ";
      for (std::size_t i = 0; i < t.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("{} = {}", format_key(t[i].key), format_inline(t[i].value));
      }
      out += " }";
      return out;
    }
  };
  return std::visit(Visitor{}, v.value);
}

// The table's plain values, then its sections, each after one blank line.
void emit_table(std::string& out, const std::string& path, const TomlTable& table) {
  // The two passes keep plain pairs above every sub-header, since a pair written after `[x]` would
  // belong to x. Header paths join formatted keys with dots, so root key audio_write_format
  // holding the table sample_rate gives [audio_write_format.sample_rate]. Each element of an array
  // of tables repeats its `[[header]]`, and every header is preceded by a blank line.
  for (const TomlEntry& e : table) {
    if (!is_section(e.value)) {
      out += fmt::format("{} = {}\n", format_key(e.key), format_inline(e.value));
    }
  }
  for (const TomlEntry& e : table) {
    if (!is_section(e.value)) continue;
    const std::string header = path.empty() ? format_key(e.key) : path + "." + format_key(e.key);
    if (const auto* sub = std::get_if<TomlTable>(&e.value.value)) {
      out += fmt::format("\n[{}]\n", header);
      emit_table(out, header, *sub);
    } else {
      for (const TomlValue& element : std::get<TomlArray>(e.value.value)) {
        out += fmt::format("\n[[{}]]\n", header);
        emit_table(out, header, std::get<TomlTable>(element.value));
      }
    }
  }
}

// Appends without looking up an existing key, so write order equals call order and nothing is
// replaced.
void put(TomlTable& table, std::string_view key, TomlValue value) {
  table.push_back(TomlEntry{std::string(key), std::move(value)});
}

// An absent optional leaves no key at all in the table.
void put_text(TomlTable& table, std::string_view key, const std::optional<std::string>& text) {
  if (text) put(table, key, TomlValue{*text});
}

void put_u32(TomlTable& table, std::string_view key, const std::optional<std::uint32_t>& value) {
  if (value) write_toml_u32_field(table, key, *value);
}

// The present ones of the four device keys that output and input share.
template <class DeviceConfig>
void put_device_keys(TomlTable& table, const DeviceConfig& config) {
  put_text(table, "host", config.host);
  put_text(table, "device", config.device);
  put_u32(table, "sample_rate", config.sample_rate);
  put_u32(table, "buffer_size", config.buffer_size);
}

// Paths are written as the UTF-8 text of their native form.
bool put_path(TomlTable& table, std::string_view key, const std::filesystem::path& path) {
  // The native byte string is checked and stored as it is; false makes the caller abandon the
  // whole serialization.
  if (!support::is_valid_utf8(path.native())) return false;
  put(table, key, TomlValue{path.native()});
  return true;
}

}  // namespace

void write_toml_bool_field(TomlTable& table, std::string_view key, bool value) {
  put(table, key, TomlValue{value});
}

// Widening is exact: the double holds the float's own value, so 0.1f is stored as
// 0.100000001490116..., not as 0.1.
void write_toml_float_field(TomlTable& table, std::string_view key, float value) {
  put(table, key, TomlValue{static_cast<double>(value)});
}

// Every uint32_t value, up to 4294967295, fits in int64_t without loss.
void write_toml_u32_field(TomlTable& table, std::string_view key, std::uint32_t value) {
  put(table, key, TomlValue{static_cast<std::int64_t>(value)});
}

void write_waveform_channel_view_field(TomlTable& table, std::string_view key,
                                       WaveformChannelView value) {
  put(table, key, TomlValue{std::string(written_form(value))});
}

void write_tooltip_mode_field(TomlTable& table, std::string_view key, TooltipMode value) {
  put(table, key, TomlValue{std::string(written_form(value))});
}

// Every field is written, none optional, in the order of the calls below.
TomlTable serialize_analysis_settings_toml(const AnalysisSettings& s) {
  TomlTable t;
  write_toml_float_field(t, "max_analysis_duration_seconds", s.max_analysis_duration_seconds);
  write_toml_bool_field(t, "limit_similarity_prep_duration", s.limit_similarity_prep_duration);
  write_toml_float_field(t, "long_sample_threshold_seconds", s.long_sample_threshold_seconds);
  write_toml_u32_field(t, "analysis_worker_count", s.analysis_worker_count);
  write_toml_bool_field(t, "fast_similarity_prep", s.fast_similarity_prep);
  write_toml_u32_field(t, "fast_similarity_prep_sample_rate", s.fast_similarity_prep_sample_rate);
  return t;
}

TomlTable serialize_interaction_options_toml(const InteractionOptions& o) {
  TomlTable t;
  write_toml_bool_field(t, "invert_waveform_scroll", o.invert_waveform_scroll);
  write_toml_float_field(t, "waveform_scroll_speed", o.waveform_scroll_speed);
  write_toml_float_field(t, "wheel_zoom_factor", o.wheel_zoom_factor);
  write_toml_float_field(t, "keyboard_zoom_factor", o.keyboard_zoom_factor);
  write_toml_bool_field(t, "anti_clip_fade_enabled", o.anti_clip_fade_enabled);
  write_toml_float_field(t, "anti_clip_fade_ms", o.anti_clip_fade_ms);
  write_toml_bool_field(t, "auto_edge_fades_on_selection_exports",
                        o.auto_edge_fades_on_selection_exports);
  write_toml_bool_field(t, "destructive_yolo_mode", o.destructive_yolo_mode);
  write_waveform_channel_view_field(t, "waveform_channel_view", o.waveform_channel_view);
  write_toml_bool_field(t, "bpm_snap_enabled", o.bpm_snap_enabled);
  write_toml_bool_field(t, "relative_bpm_grid_enabled", o.relative_bpm_grid_enabled);
  write_toml_bool_field(t, "bpm_lock_enabled", o.bpm_lock_enabled);
  write_toml_bool_field(t, "bpm_stretch_enabled", o.bpm_stretch_enabled);
  write_toml_float_field(t, "bpm_value", o.bpm_value);
  write_toml_bool_field(t, "transient_snap_enabled", o.transient_snap_enabled);
  write_toml_bool_field(t, "transient_markers_enabled", o.transient_markers_enabled);
  write_toml_bool_field(t, "input_monitoring_enabled", o.input_monitoring_enabled);
  write_toml_bool_field(t, "normalized_audition_enabled", o.normalized_audition_enabled);
  write_toml_bool_field(t, "advance_after_rating", o.advance_after_rating);
  write_tooltip_mode_field(t, "tooltip_mode", o.tooltip_mode);
  write_toml_bool_field(t, "loop_lock_enabled", o.loop_lock_enabled);
  return t;
}

std::expected<std::string, std::string> serialize_settings_toml(const AppSettings& s) {
  // This is the only failure. It returns at the first bad path and drops the partly built tree.
  const auto path_error = [] { return std::unexpected(std::string(kPathNotUtf8)); };
  TomlTable root;

  TomlTable feature_flags;
  write_toml_bool_field(feature_flags, "autoplay_selection", s.feature_flags.autoplay_selection);
  put(root, "feature_flags", TomlValue{std::move(feature_flags)});

  put(root, "analysis", TomlValue{serialize_analysis_settings_toml(s.analysis)});

  TomlTable updates;
  put(updates, "channel", TomlValue{std::string(written_form(s.updates.channel))});
  write_toml_bool_field(updates, "check_on_startup", s.updates.check_on_startup);
  put_text(updates, "last_seen_nightly_published_at", s.updates.last_seen_nightly_published_at);
  put(root, "updates", TomlValue{std::move(updates)});

  // Although these root values are put after several sections, emit_table writes all plain root
  // pairs first, so they appear above the first header.
  write_toml_u32_field(root, "job_message_queue_capacity", s.job_message_queue_capacity);
  if (s.app_data_dir && !put_path(root, "app_data_dir", *s.app_data_dir)) return path_error();
  if (s.trash_folder && !put_path(root, "trash_folder", *s.trash_folder)) return path_error();

  // Each target needs a UTF-8 path; color is added only when set. An empty list is not a section
  // and comes out as `drop_targets = []`.
  TomlArray drop_targets;
  for (const DropTargetConfig& target : s.drop_targets) {
    TomlTable entry;
    if (!put_path(entry, "path", target.path)) return path_error();
    if (target.color) put(entry, "color", TomlValue{std::string(written_form(*target.color))});
    drop_targets.push_back(TomlValue{std::move(entry)});
  }
  put(root, "drop_targets", TomlValue{std::move(drop_targets)});

  put_text(root, "last_selected_source", s.last_selected_source);
  put_text(root, "upper_folder_pane_source", s.upper_folder_pane_source);
  put_text(root, "lower_folder_pane_source", s.lower_folder_pane_source);
  put_text(root, "active_folder_pane", s.active_folder_pane);

  TomlTable output;
  put_device_keys(output, s.audio_output);
  put(root, "audio_output", TomlValue{std::move(output)});

  TomlTable input;
  put_device_keys(input, s.audio_input);
  // Channels are always written, as `[]` when there are none. Being an integer array, they stay
  // among audio_input's plain pairs.
  TomlArray channels;
  for (const std::uint16_t channel : s.audio_input.channels) {
    channels.push_back(TomlValue{static_cast<std::int64_t>(channel)});
  }
  put(input, "channels", TomlValue{std::move(channels)});
  put(root, "audio_input", TomlValue{std::move(input)});

  // A fixed rate is the one-key table {hz = rate}, which the layout turns
  // into the sub-section [audio_write_format.sample_rate].
  TomlTable write_format;
  const AudioWriteFormatConfig& wf = s.audio_write_format;
  if (wf.sample_rate.kind == AudioWriteSampleRate::Kind::hz) {
    TomlTable rate;
    write_toml_u32_field(rate, "hz", wf.sample_rate.hz);
    put(write_format, "sample_rate", TomlValue{std::move(rate)});
  } else {
    // Any other kind is written as the string "source", a plain pair rather than a sub-section.
    put(write_format, "sample_rate", TomlValue{std::string("source")});
  }
  put(write_format, "sample_format", TomlValue{std::string(written_form(wf.sample_format))});
  put(write_format, "channel_behavior", TomlValue{std::string(written_form(wf.channel_behavior))});
  put(write_format, "dither", TomlValue{std::string(written_form(wf.dither))});
  put(root, "audio_write_format", TomlValue{std::move(write_format)});

  write_toml_float_field(root, "volume", s.volume);
  put(root, "controls", TomlValue{serialize_interaction_options_toml(s.controls)});
  put(root, "default_identifier", TomlValue{s.default_identifier});

  TomlTable dictionary;
  // Pairs follow the dictionary's own iteration order; tags that are not bare keys get quoted by
  // format_key.
  for (const auto& [tag, category] : s.tag_dictionary) put(dictionary, tag, TomlValue{category});
  put(root, "tag_dictionary", TomlValue{std::move(dictionary)});

  std::string out;
  // The empty path makes each root section's header just its own formatted key.
  emit_table(out, "", root);
  return out;
}

}  // namespace ombrel::config
