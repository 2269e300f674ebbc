// The source database file of a source folder and the opens by role.
//
// A source database is never kept open between uses: each unit of work opens
// a SourceDb with a role, uses it and drops it, which closes the connection.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

#include "sample_sources/db/errors.h"
#include "sqlite/connection.h"

namespace ombrel_library::sample_sources::db {

inline constexpr std::string_view kSourceDbFileName = ".ombrel.db";
inline constexpr std::string_view kLegacySourceDbFileName = ".ombrel_samples.db";

enum class SourceDbRole : std::uint8_t { UiRead = 0, JobWorker = 1, UserMetadataWrite = 2, Maintenance = 3 };

// "ui_read", "job_worker", "user_metadata_write", "maintenance".
std::string_view source_db_role_label(SourceDbRole role);

struct SourceDb {
  std::filesystem::path db_path;      // the file that was opened
  std::filesystem::path source_root;  // the root as the caller gave it
  sqlite::Connection connection;      // with its cache of up to 16 statements
  std::string_view role_label;
};

// The one entry point of other subsystems: UiRead opens read-only (the flag is
// not used); the other roles open read-write, Maintenance also purging rows
// whose key is not a valid relative path.
std::expected<SourceDb, SourceDbError> open_source_db_for_role(const std::filesystem::path& root,
                                                               bool allow_user_library_write, SourceDbRole role);

std::expected<SourceDb, SourceDbError> open_source_db_writable(const std::filesystem::path& root,
                                                               bool allow_user_library_write, bool purge_invalid_paths,
                                                               std::string_view role_label);
std::expected<SourceDb, SourceDbError> open_source_db_read_only(const std::filesystem::path& root, SourceDbRole role);

// The pragmas of a freshly opened connection, then the optional extension.
std::expected<void, SourceDbError> open_source_db_read_write_connection(sqlite::Connection& connection);
std::expected<void, SourceDbError> open_source_db_read_only_connection(sqlite::Connection& connection);

// The exact pragma batches.
extern const std::string_view kReadWritePragmaBatch;
extern const std::string_view kWalPragmaBatch;
extern const std::string_view kReadOnlyPragmaBatch;

// `<root>/.ombrel.db` when it is a regular file; else the legacy file when
// that is one; else `<root>/.ombrel.db`.
std::filesystem::path source_db_file_path(const std::filesystem::path& root);

// Moves a legacy database (and its -wal and -shm files) to the current name
// when no current database exists. Always returns `<root>/.ombrel.db`.
std::expected<std::filesystem::path, SourceDbError> migrate_legacy_source_db_file(const std::filesystem::path& root);

// Creates the folder of the database file when it does not exist.
std::expected<void, SourceDbError> ensure_db_parent_dir(const std::filesystem::path& db_path);

// True for a folder whose first component below the home folder is one of
// the user's personal library folders (Music, Downloads, Documents, ...).
bool is_user_library_like_path(const std::filesystem::path& root);

// OMBREL_ALLOW_USER_LIBRARY_DB_WRITE as a boolean flag.
bool is_user_library_db_write_allowed();

}  // namespace ombrel_library::sample_sources::db
