// Optional loading of one SQLite run-time extension into every connection.
//
// Off unless OMBREL_SQLITE_EXT names the extension and OMBREL_SQLITE_EXT_ENABLE
// is true. The file must lie in the folder `sqlite_extensions` of the
// application directory, be a regular file and belong to the effective user.
// Loading is enabled on the connection through the C interface only for the
// one load (the SQL function load_extension() is never enabled).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "sqlite/connection.h"

namespace ombrel_library::sqlite_ext {

inline constexpr std::string_view kTarget = "ombrel_library::sqlite_ext";
inline constexpr std::string_view kExtensionDirName = "sqlite_extensions";

// True when the variable is set, valid UTF-8 and, trimmed and with ASCII
// letters lowered, one of "1", "on", "yes", "true".
bool read_env_flag(const char* name);

// Nothing when the file belongs to the effective user, else the reason.
std::expected<void, std::string> check_extension_owner(const std::filesystem::path& path);

// The application directory, or the display text of why it is unavailable.
using AppDirResolver = std::function<std::expected<std::filesystem::path, std::string>()>;

// Loads the configured extension into `connection`. Refusals are warned
// about and return success; only SQLite's own failure to enable or load is
// returned. Extension loading is switched off again before returning.
std::expected<void, sqlite::Error> load_sqlite_extension(sqlite::Connection& connection);
std::expected<void, sqlite::Error> load_sqlite_extension_with(sqlite::Connection& connection,
                                                              const AppDirResolver& resolve_app_dir);

// Whether extension loading through the C interface is on for the connection.
bool extension_loading_enabled(sqlite::Connection& connection);

}  // namespace ombrel_library::sqlite_ext
