// The one-time migration of the legacy config.json: its sources go to the
// library database, its settings to config.toml, and the file itself is
// renamed to config.json.bak.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "config/config_error.h"
#include "config/settings.h"

namespace ombrel::config {

inline constexpr std::string_view kLegacyConfigFileName = "config.json";

// <application directory>/config.json, resolved anew on every call.
std::expected<std::filesystem::path, ConfigError> legacy_config_path();
// config.json.bak beside the legacy file.
std::filesystem::path legacy_backup_path(const std::filesystem::path& legacy);

struct LegacyLoad {
  AppConfig config;
  bool migrated = false;  // false: there was no legacy file (defaults, no sources)
};

// Migrates `legacy` when it exists: stores its sources, writes its normalised
// settings to `settings_path`, replaces an older backup by the legacy file.
std::expected<LegacyLoad, ConfigError> load_legacy_config(const std::filesystem::path& legacy,
                                                          const std::filesystem::path& settings_path);

}  // namespace ombrel::config
