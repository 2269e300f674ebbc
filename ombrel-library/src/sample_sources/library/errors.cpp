/*
 * Builds LibraryError values and turns them into user-facing text. Each factory sets the kind plus
 * only the fields that kind uses, leaving the rest default-constructed, and display() reads back
 * just those fields when it formats the message for that kind.
 */
#include "sample_sources/library/errors.h"

#include <fmt/format.h>

namespace ombrel_library::sample_sources::library {

// Designated initializers value-initialize every member not named, so path, io, name, sqlite and
// json stay at their defaults here.
LibraryError LibraryError::no_config_dir() { return LibraryError{.kind = Kind::NoConfigDir}; }

LibraryError LibraryError::create_dir(std::filesystem::path path, std::error_code io) {
  return LibraryError{.kind = Kind::CreateDir, .path = std::move(path), .io = io};
}

LibraryError LibraryError::invalid_profile(std::string name) {
  return LibraryError{.kind = Kind::InvalidProfile, .name = std::move(name)};
}

LibraryError LibraryError::query_failed(sqlite::Error error) {
  return LibraryError{.kind = Kind::QueryFailed, .sqlite = std::move(error)};
}

LibraryError LibraryError::metadata_parse(support::json::Error error) {
  return LibraryError{.kind = Kind::MetadataParse, .json = std::move(error)};
}

LibraryError LibraryError::metadata_key_parse(std::string key, support::json::Error error) {
  return LibraryError{.kind = Kind::MetadataKeyParse, .name = std::move(key), .json = std::move(error)};
}

// Copies the name, path or error code out of the directory error and rebuilds it through this
// type's own factories, so only library wording ever reaches display().
LibraryError LibraryError::from_app_dirs(const app_dirs::AppDirsError& error) {
  using K = app_dirs::AppDirsError::Kind;
  switch (error.kind) {
    case K::NoBaseConfigDir: return no_config_dir();
    case K::InvalidProfileName: return invalid_profile(error.name);
    case K::CreateDir: return create_dir(error.path, error.io);
  }
  // Reached only when the kind holds a value outside the three enumerators handled above.
  return no_config_dir();
}

std::string LibraryError::display() const {
  switch (kind) {
    case Kind::NoConfigDir: return "No suitable config directory available for library database";
    case Kind::CreateDir: return fmt::format("Could not create library directory {}: {}", path.string(), io.message());
    case Kind::InvalidProfile: return fmt::format("Invalid library persistence profile '{}'", name);
    case Kind::QueryFailed: return fmt::format("Library database query failed: {}", sqlite.display());
    case Kind::MetadataParse: return fmt::format("Library metadata parse failed: {}", json.display());
    case Kind::MetadataKeyParse: return fmt::format("Library metadata key '{}' parse failed: {}", name, json.display());
  }
  // Likewise reached only for a kind outside the six enumerators, and yields an empty text.
  return {};
}

}  // namespace ombrel_library::sample_sources::library
