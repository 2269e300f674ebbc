/*
 * Loads at most one SQLite run-time extension, named by an environment variable, into a
 * connection. load_sqlite_extension_with checks, in order, the value, the opt-in flag, the
 * application directory from the injected resolver, the extension folder under it, the canonical
 * path's containment, the file type and its owner; each refusal logs a warning and returns
 * success. Only then is C-interface loading switched on for one sqlite3_load_extension call and
 * switched off again. load_sqlite_extension supplies the resolver from app_dirs.
 */
#include "sqlite_ext/load.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "app_dirs/resolution.h"
#include "sample_sources/db/text.h"
#include "support/slog.h"
#include "support/utf8_text.h"

namespace ombrel_library::sqlite_ext {

namespace {

constexpr const char* kExtVar = "OMBREL_SQLITE_EXT";
constexpr const char* kEnableVar = "OMBREL_SQLITE_EXT_ENABLE";
constexpr const char* kUnsafeVar = "OMBREL_SQLITE_EXT_UNSAFE";

std::string_view trim(std::string_view s) { return sample_sources::db::trim_unicode_white_space(s); }

void warn(std::string message, std::string_view path) {
  slog::warn(kTarget, message, {{"path", path}});
}

// `child` lies below `parent` (component by component, both canonical).
bool lies_under(const std::filesystem::path& child, const std::filesystem::path& parent) {
  // Compares whole components, so with parent /a/b the child /a/b/c.so passes while /a/bc and /a/b
  // itself fail; the child needs at least one component beyond the parent.
  auto c = child.begin();
  for (auto p = parent.begin(); p != parent.end(); ++p, ++c) {
    if (p->empty()) continue;  // trailing separator of the folder
    if (c == child.end() || *c != *p) return false;
  }
  return c != child.end();
}

}  // namespace

bool read_env_flag(const char* name) {
  const char* raw = std::getenv(name);
  if (!raw) return false;
  const std::string_view value(raw);
  if (!support::utf8::is_valid(value)) return false;
  // Trimmed first, then only ASCII letters are lowered, so " TRUE " reads as "true"; anything
  // else, e.g. "2", is false.
  std::string v(trim(value));
  for (char& c : v) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return v == "1" || v == "on" || v == "yes" || v == "true";
}

std::expected<void, std::string> check_extension_owner(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return std::unexpected("Failed to read SQLite extension owner: " + std::error_code(errno, std::system_category()).message());
  }
  // The file must belong to the effective user ID, not the real one.
  if (st.st_uid != ::geteuid()) return std::unexpected(std::string("SQLite extension must be owned by the current user"));
  return {};
}

bool extension_loading_enabled(sqlite::Connection& connection) {
  int on = 0;
  // A first argument of -1 queries the setting without changing it.
  sqlite3_db_config(connection.handle(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, -1, &on);
  return on != 0;
}

std::expected<void, sqlite::Error> load_sqlite_extension_with(sqlite::Connection& connection,
                                                              const AppDirResolver& resolve_app_dir) {
  const char* raw = std::getenv(kExtVar);
  // Unset, invalid UTF-8 or blank values mean no extension is configured and return without any
  // warning.
  if (!raw) return {};
  const std::string as_read(raw);
  if (!support::utf8::is_valid(as_read)) return {};
  const std::string value(trim(as_read));
  if (value.empty()) return {};

  if (!read_env_flag(kEnableVar)) {
    warn(std::string(kExtVar) + " ignored because " + kEnableVar +
             " is not set; refusing to load arbitrary SQLite extensions without explicit opt-in.",
         as_read);
    return {};
  }
  // Only a warning: the unsafe flag relaxes none of the checks below.
  if (read_env_flag(kUnsafeVar)) {
    warn(std::string(kUnsafeVar) +
             " ignored because unsafe SQLite extension loading is disabled at compile time. Build with the "
             "sqlite-ext-unsafe option to allow it.",
         as_read);
  }

  auto app_dir = resolve_app_dir();
  if (!app_dir) {
    warn("SQLite extension load skipped: " + app_dir.error(), as_read);
    return {};
  }
  const std::filesystem::path folder = *app_dir / kExtensionDirName;
  std::error_code ec;
  // The folder is created first so that canonical, which fails on a missing path, can resolve it.
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    warn("SQLite extension load skipped: Failed to create SQLite extension directory " + folder.string() + ": " +
             ec.message(),
         as_read);
    return {};
  }
  const std::filesystem::path canonical_folder = std::filesystem::canonical(folder, ec);
  if (ec) {
    warn("SQLite extension load skipped: Failed to resolve SQLite extension directory " + folder.string() + ": " +
             ec.message(),
         as_read);
    return {};
  }
  const std::filesystem::path given(value);
  // A relative value is taken against the folder; an absolute one must still land inside it.
  // canonical resolves symlinks and "..", so a link or "../x.so" leading out is refused by
  // lies_under.
  const std::filesystem::path requested = given.is_absolute() ? given : canonical_folder / given;
  const std::filesystem::path canonical = std::filesystem::canonical(requested, ec);
  if (ec) {
    warn("SQLite extension load skipped: Failed to resolve SQLite extension path " + requested.string() + ": " +
             ec.message(),
         as_read);
    return {};
  }
  if (!lies_under(canonical, canonical_folder)) {
    warn("SQLite extension load skipped: SQLite extension must live under " + canonical_folder.string(), as_read);
    return {};
  }
  const std::string shown = canonical.string();
  struct stat st {};
  // Uses the resolved path, so the type and owner checks describe the file that will be loaded.
  if (::stat(canonical.c_str(), &st) != 0) {
    warn("SQLite extension load blocked: Failed to read SQLite extension metadata for " + shown + ": " +
             std::error_code(errno, std::system_category()).message(),
         shown);
    return {};
  }
  // Directories, FIFOs, sockets and devices are refused: opening a FIFO would
  // block every connection that tries the load.
  if (!S_ISREG(st.st_mode)) {
    warn("SQLite extension load blocked: SQLite extension path is not a regular file", shown);
    return {};
  }
  if (auto owner = check_extension_owner(canonical); !owner) {
    warn("SQLite extension load blocked: " + owner.error(), shown);
    return {};
  }

  sqlite3* db = connection.handle();
  int rc = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
  // A failure here returns at once, since loading was not switched on.
  if (rc != SQLITE_OK) return std::unexpected(sqlite::sqlite_error(rc, sqlite3_errmsg(db)));
  char* message = nullptr;
  // A null entry point lets SQLite derive the init function's name from the file name; the error
  // text it allocates is freed with sqlite3_free below.
  rc = sqlite3_load_extension(db, canonical.c_str(), nullptr, &message);
  std::expected<void, sqlite::Error> result;
  if (rc != SQLITE_OK) result = std::unexpected(sqlite::sqlite_error(rc, message ? message : ""));
  sqlite3_free(message);
  (void)sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  return result;
}

std::expected<void, sqlite::Error> load_sqlite_extension(sqlite::Connection& connection) {
  return load_sqlite_extension_with(connection, []() -> std::expected<std::filesystem::path, std::string> {
    auto dir = app_dirs::resolve_app_dir();
    if (!dir) return std::unexpected(app_dirs::fmt_app_dirs_error(dir.error()));
    return std::move(*dir);
  });
}

}  // namespace ombrel_library::sqlite_ext
