/*
 * Builds ConfigError values and renders them as text. Each factory sets the kind, the path where
 * one applies, and the one payload field that kind uses, leaving the other fields at their
 * defaults. display reads only the fields that match the kind. from_app_dirs turns a
 * directory-resolution error into the matching kind.
 */
#include "config/config_error.h"

#include <fmt/format.h>

namespace ombrel::config {

namespace {
// Common base of the factories: a ConfigError with only kind and path set; path stays empty for
// kinds that concern no file.
ConfigError with(ConfigError::Kind kind, std::filesystem::path path = {}) {
  ConfigError e;
  e.kind = kind;
  e.path = std::move(path);
  return e;
}

// A file or directory operation that failed with `io`.
ConfigError io_failure(ConfigError::Kind kind, std::filesystem::path path, IoError io) {
  auto e = with(kind, std::move(path));
  e.io = std::move(io);
  return e;
}

// A reader's or writer's own text about `path`.
ConfigError with_message(ConfigError::Kind kind, std::filesystem::path path, std::string message) {
  auto e = with(kind, std::move(path));
  e.message = std::move(message);
  return e;
}
}  // namespace

ConfigError ConfigError::create_dir(std::filesystem::path dir, IoError io) {
  return io_failure(Kind::CreateDir, std::move(dir), std::move(io));
}

ConfigError ConfigError::read(std::filesystem::path file, IoError io) {
  return io_failure(Kind::Read, std::move(file), std::move(io));
}

ConfigError ConfigError::write(std::filesystem::path file, IoError io) {
  return io_failure(Kind::Write, std::move(file), std::move(io));
}

ConfigError ConfigError::parse(std::filesystem::path file, std::string message) {
  return with_message(Kind::Parse, std::move(file), std::move(message));
}

ConfigError ConfigError::legacy_parse(std::filesystem::path file, support::json::Error error) {
  auto e = with(Kind::LegacyParse, std::move(file));
  e.json = std::move(error);
  return e;
}

ConfigError ConfigError::serialize(std::filesystem::path file, std::string message) {
  return with_message(Kind::Serialize, std::move(file), std::move(message));
}

// The wrapped error is held through a shared pointer because a ConfigError cannot contain another
// by value; copies of the outer error share it.
ConfigError ConfigError::legacy_migration(std::filesystem::path legacy, ConfigError inner) {
  auto e = with(Kind::LegacyMigration, std::move(legacy));
  e.inner = std::make_shared<const ConfigError>(std::move(inner));
  return e;
}

// path holds the legacy file and backup holds the destination, so display can name both.
ConfigError ConfigError::legacy_backup(std::filesystem::path legacy, std::filesystem::path backup, IoError io) {
  auto e = io_failure(Kind::LegacyBackup, std::move(legacy), std::move(io));
  e.backup = std::move(backup);
  return e;
}

ConfigError ConfigError::no_config_dir() { return with(Kind::NoConfigDir); }

// The profile name is stored in message, and display quotes it.
ConfigError ConfigError::invalid_profile(std::string name) {
  auto e = with(Kind::InvalidProfile);
  e.message = std::move(name);
  return e;
}

ConfigError ConfigError::library_error(ombrel_library::sample_sources::library::LibraryError error) {
  auto e = with(Kind::Library);
  e.library = std::move(error);
  return e;
}

// Maps each directory-resolution kind to its counterpart; a failed creation keeps the
// operating-system code with the system's own text.
ConfigError ConfigError::from_app_dirs(const ombrel_library::app_dirs::AppDirsError& error) {
  using K = ombrel_library::app_dirs::AppDirsError::Kind;
  switch (error.kind) {
    case K::NoBaseConfigDir: return no_config_dir();
    case K::InvalidProfileName: return invalid_profile(error.name);
    case K::CreateDir: return create_dir(error.path, IoError::of(error.io));
  }
  // Reached only for a kind value outside the enumerators.
  return no_config_dir();
}

std::string ConfigError::display() const {
  switch (kind) {
    case Kind::CreateDir: return fmt::format("Unable to create config directory {}: {}", path.string(), io.display());
    case Kind::Read: return fmt::format("Failed to read {}: {}", path.string(), io.display());
    case Kind::Write: return fmt::format("Failed to write {}: {}", path.string(), io.display());
    case Kind::Parse: return fmt::format("Invalid config at {}: {}", path.string(), message);
    case Kind::LegacyParse: return fmt::format("Invalid legacy config at {}: {}", path.string(), json.display());
    case Kind::Serialize: return fmt::format("Failed to serialize config to TOML at {}: {}", path.string(), message);
    case Kind::LegacyMigration:
      // Renders the wrapped error recursively, or an empty cause when none is set.
      return fmt::format("Failed to migrate legacy config from {}: {}", path.string(),
                         inner ? inner->display() : std::string());
    case Kind::LegacyBackup:
      return fmt::format("Failed to back up legacy config {} to {}: {}", path.string(), backup.string(),
                         io.display());
    case Kind::NoConfigDir: return "No suitable config directory found";
    case Kind::InvalidProfile: return fmt::format("Invalid config persistence profile '{}'", message);
    case Kind::Library: return fmt::format("Library database error: {}", library.display());
  }
  // Reached only when kind holds a value outside the enumerators.
  return {};
}

}  // namespace ombrel::config
