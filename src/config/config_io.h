// Loading and saving the configuration: config.toml (read, normalised, written
// atomically through a temporary file and one rename), the relocation to the
// folder named by `app_data_dir`, and the source list kept in the library
// database beside it. The one-time migration of config.json is in
// legacy_migration.h.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "config/config_error.h"
#include "config/settings.h"

namespace ombrel::config {

inline constexpr std::string_view kConfigFileName = "config.toml";
inline constexpr int kTemporaryNameAttempts = 5;

// <application directory>/config.toml, resolved anew on every call.
std::expected<std::filesystem::path, ConfigError> config_file_path();

// The settings and the source list. Reads config.toml (or migrates
// config.json once when config.toml is missing), follows an absolute
// `app_data_dir` to its folder (a relative one is kept as written but not
// used, with a warning), and takes the source list from the library database
// unless a config.json was just migrated into the current one.
std::expected<AppConfig, ConfigError> load_config();

// One settings file, read and normalised; a missing file gives the defaults.
std::expected<AppSettings, ConfigError> read_config_file(const std::filesystem::path& path);

// The bounds applied to every record read from a file: at most 64 analysis
// workers, a job message queue of 32..4096, a volume of 0..1 (NaN becomes the
// default 1.0, so it never reaches the mixer).
void normalize_loaded_settings(AppSettings& settings);

// Writes the settings to config.toml and then the source list to the library
// database. A library failure leaves the new config.toml in place.
std::expected<void, ConfigError> save_config(const AppConfig& config);
std::expected<void, ConfigError> save_config_to(const AppConfig& config, const std::filesystem::path& path);

// Six random bytes for a temporary file name.
using RandomBytes = std::function<std::expected<std::array<std::uint8_t, 6>, IoError>()>;
std::expected<std::array<std::uint8_t, 6>, IoError> os_random_bytes();

// Writes the document to "<name>.tmp-<12 hex digits>" beside `path` (created
// exclusively, written, flushed to disk), then renames it over `path`. The
// old file stays whole until the rename, which replaces it in one step.
std::expected<void, ConfigError> save_config_atomic(const AppSettings& settings, const std::filesystem::path& path);
std::expected<void, ConfigError> save_config_atomic_with(const AppSettings& settings, const std::filesystem::path& path,
                                                         const RandomBytes& random);

// rename(2) of `from` over `to`: atomic, `to` is never removed first.
std::expected<void, IoError> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Equal component by component as written: separators doubled or trailing
// and "." components do not matter; nothing is resolved or case-folded.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The largest settings file read: far beyond any real one.
inline constexpr std::uint64_t kMaxConfigFileBytes = 16 * 1024 * 1024;

// The whole file, which must be a regular file (links followed) of at most
// kMaxConfigFileBytes: a device, FIFO or socket fails at once with "not a
// regular file" (a folder with the system's "Is a directory"), a bigger file
// with "larger than 16 MiB".
std::expected<std::string, IoError> read_file_bytes(const std::filesystem::path& path);

// True when the path's metadata can be read.
bool path_exists(const std::filesystem::path& path);

// The text of the first UTF-8 fault of `bytes`, or empty when they are valid.
std::string utf8_fault(std::string_view bytes);

}  // namespace ombrel::config
