// The stored source list and the known-source mapping beside it: for every
// root that was ever saved, the id it had at the last save.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sample_sources/library/errors.h"
#include "sample_sources/sample_source.h"

namespace ombrel_library::sample_sources::library {

inline constexpr std::string_view kKnownSourcesKey = "known_sources_v1";

struct KnownSourceMapping {
  std::string root;  // normalised root text
  std::string source_id;

  friend bool operator==(const KnownSourceMapping&, const KnownSourceMapping&) = default;
};

// The path as text, with what text cannot hold replaced by U+FFFD.
std::string library_path_text(const std::filesystem::path& path);

// The root with doubled and trailing separators and single-dot components
// (after the first) removed, as text; ".." stays.
std::string normalized_root_text(const std::filesystem::path& root);

// The mapping list parsed from its stored JSON text.
std::expected<std::vector<KnownSourceMapping>, support::json::Error> parse_known_source_mappings(
    std::string_view text);
// The compact JSON text of a mapping list (entries in the given order).
std::expected<std::string, support::json::Error> write_known_source_mappings(
    std::span<const KnownSourceMapping> mappings);

// Sets the id of the first entry whose root equals the source's normalised
// root, or appends a new entry.
void upsert_known_source_mapping(std::vector<KnownSourceMapping>& mappings, const SampleSource& source);

// The queries, each on an open connection of the library operation frame.
std::expected<std::vector<SampleSource>, LibraryError> load_library_sources(LibraryDb& db);
std::expected<void, LibraryError> replace_library_state(LibraryDb& db, std::span<const SampleSource> sources);
std::expected<std::vector<KnownSourceMapping>, LibraryError> read_known_source_mappings(LibraryDb& db);

}  // namespace ombrel_library::sample_sources::library
