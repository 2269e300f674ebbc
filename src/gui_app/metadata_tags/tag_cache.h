// The tags of every sample file, kept in the application state so the
// interface never queries a database while the user works.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ombrel::gui_app::metadata_tags {

// Full path text of a sample (the source root joined with the row's path,
// lossy UTF-8) to its tag texts; only tagged samples have an entry.
using SampleTagCache = std::unordered_map<std::string, std::vector<std::string>>;

// Inserts or replaces the entries of the source's tagged samples; never
// removes one. A source without a database has no tags and is no error; any
// other failure gives the database error's text and inserts nothing.
std::optional<std::string> load_source_tag_cache(const std::filesystem::path& root, SampleTagCache& cache);

}  // namespace ombrel::gui_app::metadata_tags
