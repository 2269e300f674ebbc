#include "config/config_error.h"

#include <fmt/format.h>

namespace ombrel::config {

namespace {
ConfigError with(ConfigError::Kind kind) {
  ConfigError e;
  e.kind = kind;
  return e;
}
}  // namespace

ConfigError ConfigError::create_dir(std::filesystem::path dir, IoError io) {
  auto e = with(Kind::CreateDir);
  e.path = std::move(dir);
  e.io = std::move(io);
  return e;
}

ConfigError ConfigError::read(std::filesystem::path file, IoError io) {
  auto e = with(Kind::Read);
  e.path = std::move(file);
  e.io = std::move(io);
  return e;
}

ConfigError ConfigError::write(std::filesystem::path file, IoError io) {
  auto e = with(Kind::Write);
  e.path = std::move(file);
  e.io = std::move(io);
  return e;
}

ConfigError ConfigError::parse(std::filesystem::path file, std::string message) {
  auto e = with(Kind::Parse);
  e.path = std::move(file);
  e.message = std::move(message);
  return e;
}

ConfigError ConfigError::legacy_parse(std::filesystem::path file, support::json::Error error) {
  auto e = with(Kind::LegacyParse);
  e.path = std::move(file);
  e.json = std::move(error);
  return e;
}

ConfigError ConfigError::serialize(std::filesystem::path file, std::string message) {
  auto e = with(Kind::Serialize);
  e.path = std::move(file);
  e.message = std::move(message);
  return e;
}

ConfigError ConfigError::legacy_migration(std::filesystem::path legacy, ConfigError inner) {
  auto e = with(Kind::LegacyMigration);
  e.path = std::move(legacy);
  e.inner = std::make_shared<const ConfigError>(std::move(inner));
  return e;
}

ConfigError ConfigError::legacy_backup(std::filesystem::path legacy, std::filesystem::path backup, IoError io) {
  auto e = with(Kind::LegacyBackup);
  e.path = std::move(legacy);
  e.backup = std::move(backup);
  e.io = std::move(io);
  return e;
}

ConfigError ConfigError::no_config_dir() { return with(Kind::NoConfigDir); }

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

ConfigError ConfigError::from_app_dirs(const ombrel_library::app_dirs::AppDirsError& error) {
  using K = ombrel_library::app_dirs::AppDirsError::Kind;
  switch (error.kind) {
    case K::NoBaseConfigDir: return no_config_dir();
    case K::InvalidProfileName: return invalid_profile(error.name);
    case K::CreateDir: return create_dir(error.path, IoError::of(error.io));
  }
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
      return fmt::format("Failed to migrate legacy config from {}: {}", path.string(),
                         inner ? inner->display() : std::string());
    case Kind::LegacyBackup:
      return fmt::format("Failed to back up legacy config {} to {}: {}", path.string(), backup.string(),
                         io.display());
    case Kind::NoConfigDir: return "No suitable config directory found";
    case Kind::InvalidProfile: return fmt::format("Invalid config persistence profile '{}'", message);
    case Kind::Library: return fmt::format("Library database error: {}", library.display());
  }
  return {};
}

}  // namespace ombrel::config
