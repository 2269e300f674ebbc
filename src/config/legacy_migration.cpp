/*
 * Carries out the one-time migration of config.json. load_legacy_config reads and parses the file,
 * then stores the sources in the library database, writes the normalised settings atomically to
 * config.toml, and finally renames config.json to its backup name. Each step runs only after the
 * previous one succeeds, so a failure before the rename leaves config.json for the next start.
 */
#include "config/legacy_migration.h"

#include <cerrno>
#include <cstdio>

#include "app_dirs/resolution.h"
#include "config/config_io.h"
#include "config/legacy_json.h"
#include "sample_sources/library/library.h"

namespace ombrel::config {

namespace fs = std::filesystem;

std::expected<fs::path, ConfigError> legacy_config_path() {
  auto dir = ombrel_library::app_dirs::resolve_app_dir();
  if (!dir) return std::unexpected(ConfigError::from_app_dirs(dir.error()));
  return *dir / kLegacyConfigFileName;
}

fs::path legacy_backup_path(const fs::path& legacy) {
  fs::path backup = legacy;
  // For example, "config.json" has its ".json" replaced by ".json.bak", which gives
  // "config.json.bak".
  backup.replace_extension("json.bak");
  return backup;
}

std::expected<LegacyLoad, ConfigError> load_legacy_config(const fs::path& legacy, const fs::path& settings_path) {
  // Without a legacy file there is nothing to migrate: the result is the defaults with no sources,
  // and migrated is false.
  if (!path_exists(legacy)) return LegacyLoad{AppConfig{{}, default_app_settings()}, false};

  auto text = read_file_bytes(legacy);
  if (!text) return std::unexpected(ConfigError::legacy_migration(legacy, ConfigError::read(legacy, text.error())));
  auto parsed = parse_legacy_config(*text);
  if (!parsed) {
    return std::unexpected(ConfigError::legacy_migration(legacy, ConfigError::legacy_parse(legacy, parsed.error())));
  }

  // The sources first: should anything later fail, config.json stays and the
  // next start migrates again.
  if (auto r = ombrel_library::sample_sources::library::save_library_state(parsed->sources); !r) {
    return std::unexpected(ConfigError::library_error(std::move(r.error())));
  }
  // The settings are copied out here because parsed->sources is moved into the result at the end.
  AppSettings settings = clone_settings(*parsed);
  normalize_loaded_settings(settings);
  if (auto r = save_config_atomic(settings, settings_path); !r) return std::unexpected(r.error());

  const fs::path backup = legacy_backup_path(legacy);
  // An older backup is removed before the rename. A failure here or in the rename is a backup
  // error, raised after the sources and config.toml have already been written.
  if (path_exists(backup)) {
    std::error_code ec;
    fs::remove(backup, ec);
    if (ec) return std::unexpected(ConfigError::legacy_backup(legacy, backup, IoError::of(ec)));
  }
  if (std::rename(legacy.c_str(), backup.c_str()) != 0) {
    return std::unexpected(ConfigError::legacy_backup(legacy, backup, IoError::from_errno(errno)));
  }
  return LegacyLoad{AppConfig{std::move(parsed->sources), std::move(settings)}, true};
}

}  // namespace ombrel::config
