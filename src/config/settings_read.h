// Reading the settings record from document values. Lenient about what it
// does not know (unknown keys are skipped, missing keys take their defaults),
// strict about what it knows: the first value of the wrong kind or out of
// range fails the whole reading with one message, and no partial record is
// returned. Both config.toml and the legacy config.json are read through here.
#pragma once

#include <expected>
#include <string>

#include "config/document.h"
#include "config/settings.h"

namespace ombrel::config {

// Reads the top-level entries in the order given. A key of the record given
// twice fails with "duplicate field `{}`" (only the JSON side can repeat one).
std::expected<AppSettings, std::string> read_settings_entries(const DocTable& entries);

// Reads the root table of a parsed config.toml: its entries in ascending byte
// order of their keys, so of several bad values the one whose key sorts first
// is reported.
std::expected<AppSettings, std::string> parse_settings_toml(const DocTable& root);

// The readers of the two tuning records, as the settings reader uses them
// under `analysis` and `controls`.
std::expected<AnalysisSettings, std::string> read_analysis_settings(const DocValue& value);
std::expected<InteractionOptions, std::string> deserialize_interaction_options(
    const DocValue& value);

}  // namespace ombrel::config
