// Our own TOML writer for config.toml. The settings are always written whole,
// from the record, in one fixed layout: root values first, then one section
// per nested record in field order, drop targets as an array of tables.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/settings.h"

namespace ombrel::config {

struct TomlValue;
struct TomlEntry;
using TomlArray = std::vector<TomlValue>;
// Pairs in the order they are to be written.
using TomlTable = std::vector<TomlEntry>;

// A value of the document under construction.
struct TomlValue {
  std::variant<bool, std::int64_t, double, std::string, TomlArray, TomlTable> value;
};

struct TomlEntry {
  std::string key;
  TomlValue value;
};

// The text of the writer's only failure: a path without a UTF-8 form.
inline constexpr std::string_view kPathNotUtf8 = "path contains invalid UTF-8 characters";

// Field writers: each adds one key with its value to the table under
// construction. A 32-bit float is widened to 64 bits.
void write_toml_bool_field(TomlTable& table, std::string_view key, bool value);
void write_toml_float_field(TomlTable& table, std::string_view key, float value);
void write_toml_u32_field(TomlTable& table, std::string_view key, std::uint32_t value);
void write_waveform_channel_view_field(TomlTable& table, std::string_view key,
                                       WaveformChannelView value);
void write_tooltip_mode_field(TomlTable& table, std::string_view key, TooltipMode value);

// The tables put under `analysis` and `controls`: every key, in field order.
TomlTable serialize_analysis_settings_toml(const AnalysisSettings& settings);
TomlTable serialize_interaction_options_toml(const InteractionOptions& options);

// The whole config.toml text for the record, or kPathNotUtf8 when one of its
// paths is not valid UTF-8 (then no text is produced).
std::expected<std::string, std::string> serialize_settings_toml(const AppSettings& settings);

}  // namespace ombrel::config
