// The error of loading, saving and migrating the configuration.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app_dirs/resolution.h"
#include "sample_sources/library/errors.h"
#include "support/json.h"

namespace ombrel::config {

// An operating-system error, with a text of our own where the failure is not
// one of the system's (then `code` still tells its kind).
struct IoError {
  std::error_code code;
  std::string text;  // empty: the system's text for `code`

  static IoError of(std::error_code code) { return {code, {}}; }
  static IoError from_errno(int err) { return {std::error_code(err, std::generic_category()), {}}; }
  std::string display() const { return text.empty() ? code.message() : text; }
};

struct ConfigError {
  enum class Kind {
    CreateDir,
    Read,
    Write,
    Parse,
    LegacyParse,
    Serialize,
    LegacyMigration,
    LegacyBackup,
    NoConfigDir,
    InvalidProfile,
    Library,
  };
  Kind kind = Kind::NoConfigDir;
  std::filesystem::path path;    // the directory or file concerned; the legacy file
  std::filesystem::path backup;  // LegacyBackup
  IoError io;                    // CreateDir, Read, Write, LegacyBackup
  std::string message;           // Parse, Serialize: the reader's or writer's text; InvalidProfile: the name
  support::json::Error json;     // LegacyParse
  std::shared_ptr<const ConfigError> inner;                      // LegacyMigration
  ombrel_library::sample_sources::library::LibraryError library;  // Library

  static ConfigError create_dir(std::filesystem::path dir, IoError io);
  static ConfigError read(std::filesystem::path file, IoError io);
  static ConfigError write(std::filesystem::path file, IoError io);
  static ConfigError parse(std::filesystem::path file, std::string message);
  static ConfigError legacy_parse(std::filesystem::path file, support::json::Error error);
  static ConfigError serialize(std::filesystem::path file, std::string message);
  static ConfigError legacy_migration(std::filesystem::path legacy, ConfigError inner);
  static ConfigError legacy_backup(std::filesystem::path legacy, std::filesystem::path backup, IoError io);
  static ConfigError no_config_dir();
  static ConfigError invalid_profile(std::string name);
  static ConfigError library_error(ombrel_library::sample_sources::library::LibraryError error);
  static ConfigError from_app_dirs(const ombrel_library::app_dirs::AppDirsError& error);

  std::string display() const;
};

}  // namespace ombrel::config
