// Reading the legacy config.json: one JSON object holding the source list
// under `sources` and the settings keys beside it. Its members go through the
// same settings reader as config.toml, in file order; JSON adds null (absent
// where a value is optional) and keys written twice.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "support/json.h"

namespace ombrel::config {

// The settings from the members of the top-level object other than
// `sources`, in file order. Members that are no settings key are skipped.
std::expected<AppSettings, std::string> read_legacy_settings(
    const support::json::Object& members);

// The `sources` list at the reader: an array of source entries, each an
// object with `id` and `root` (both required, each at most once, other keys
// skipped) or an array of exactly those two values.
std::expected<std::vector<ombrel_library::sample_sources::SampleSource>, support::json::Error>
read_source_entries(support::json::Reader& reader);

// The whole legacy document. Failures of the file as a whole come first, in
// file order (syntax, a bad or repeated `sources`, text after the object),
// then a missing `sources`, then the first failing settings member; the last
// two are placed at the end of the object.
std::expected<AppConfig, support::json::Error> parse_legacy_config(std::string_view text);

}  // namespace ombrel::config
