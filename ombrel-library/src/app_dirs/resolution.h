// Where the application keeps its files: the base directory, the application
// directory inside it (one per persistence profile) and its fixed
// sub-directories. Nothing is cached: every call resolves afresh (and creates
// the directory it returns), so a later `set_app_data_dir_override` takes
// effect for every later resolution.
//
// Layout under the base directory B:
//   B/.ombrel                      profile Live
//   B/.ombrel/profiles/<name>      any other profile
//   the override path itself       once `set_app_data_dir_override` was called
//   <app dir>/logs, <app dir>/cache, <app dir>/cache/waveforms
//
// B is, first that applies: the thread-scoped base override (tests), the
// automated-test home, OMBREL_CONFIG_HOME, $XDG_CONFIG_HOME when absolute,
// $HOME/.config.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace ombrel_library::app_dirs {

struct PersistenceProfile {
  enum class Kind { Live, Sandbox, AutomatedTests, Custom };
  Kind kind = Kind::Live;
  std::string custom_name;  // only for Custom

  static PersistenceProfile live() { return {Kind::Live, {}}; }
  static PersistenceProfile sandbox() { return {Kind::Sandbox, {}}; }
  static PersistenceProfile automated_tests() { return {Kind::AutomatedTests, {}}; }
  static PersistenceProfile custom(std::string name) { return {Kind::Custom, std::move(name)}; }

  // "live", "sandbox", "automated-tests" or the custom name itself.
  std::string_view name() const;

  bool operator==(const PersistenceProfile&) const = default;
};

// None gives Live; "automated-tests" or "automated" gives AutomatedTests and
// "sandbox" gives Sandbox (ASCII case ignored); any other name is Custom.
PersistenceProfile profile_from_name(std::optional<std::string_view> name);

struct AppDirsError {
  enum class Kind { NoBaseConfigDir, InvalidProfileName, CreateDir };
  Kind kind = Kind::NoBaseConfigDir;
  std::string name;             // InvalidProfileName
  std::filesystem::path path;   // CreateDir
  std::error_code io;           // CreateDir

  static AppDirsError no_base_config_dir() { return {Kind::NoBaseConfigDir, {}, {}, {}}; }
  static AppDirsError invalid_profile_name(std::string name) {
    return {Kind::InvalidProfileName, std::move(name), {}, {}};
  }
  static AppDirsError create_dir(std::filesystem::path path, std::error_code io) {
    return {Kind::CreateDir, {}, std::move(path), io};
  }
};

// The error's display text.
std::string fmt_app_dirs_error(const AppDirsError& error);

struct AppDirs {
  std::filesystem::path base_dir;  // equal to app_dir while the override is set
  std::filesystem::path app_dir;
  PersistenceProfile profile;
};

std::expected<AppDirs, AppDirsError> resolve_app_dirs();
// The override when set, else the `app_dir` of `resolve_app_dirs`.
std::expected<std::filesystem::path, AppDirsError> resolve_app_dir();
// Creates `path` with its missing parents, then makes it the application
// directory for the rest of the process (replacing an earlier one; never cleared).
std::expected<void, AppDirsError> set_app_data_dir_override(const std::filesystem::path& path);
// <app dir>/<name>, created with its missing parents.
std::expected<std::filesystem::path, AppDirsError> ensure_app_subdir(std::string_view name);
std::expected<std::filesystem::path, AppDirsError> resolve_log_dir();
std::expected<std::filesystem::path, AppDirsError> resolve_waveform_cache_dir();
// Empties and recreates <app dir>/cache; returns it, or an error text.
std::expected<std::filesystem::path, std::string> reset_rebuildable_caches();

// Thread-scoped overrides for tests that run in parallel threads. While an
// application-directory or profile override is set on a thread,
// `set_app_data_dir_override` on that thread stores its path in the
// thread-scoped application-directory override instead of the process-wide one.
// The installed application never sets them.
void set_thread_base_dir_override(std::optional<std::filesystem::path> base);
void set_thread_app_dir_override(std::optional<std::filesystem::path> app_dir);
void set_thread_profile_override(std::optional<std::string> profile_name);

// Sets the thread-scoped overrides for a scope and restores the earlier ones
// when it ends.
class ScopedThreadOverrides {
 public:
  ScopedThreadOverrides(std::optional<std::filesystem::path> base, std::optional<std::string> profile_name,
                        std::optional<std::filesystem::path> app_dir = std::nullopt);
  ~ScopedThreadOverrides();
  ScopedThreadOverrides(const ScopedThreadOverrides&) = delete;
  ScopedThreadOverrides& operator=(const ScopedThreadOverrides&) = delete;

 private:
  std::optional<std::filesystem::path> base_, app_dir_;
  std::optional<std::string> profile_;
};

}  // namespace ombrel_library::app_dirs
