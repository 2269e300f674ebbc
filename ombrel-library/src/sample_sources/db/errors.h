// The error of every source database operation, with its display texts, and
// the mapping of SQLite layer errors onto it.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "sqlite/error.h"

namespace ombrel_library::sample_sources::db {

enum class SourceDbErrorKind {
  SourceNotDirectory,
  QueryFailed,
  WriteFailed,
  PathNotRelative,
  InvalidRelativeComponents,
  Busy,
  UnexpectedResult,
  EmptyTagLabel,
  ReadOnlyMissingFile,
  MigrationFailed,
  UserLibraryRefused,
};

struct SourceDbError {
  SourceDbErrorKind kind = SourceDbErrorKind::QueryFailed;
  // SourceNotDirectory, UserLibraryRefused: the root; WriteFailed: the path
  // written; PathNotRelative, InvalidRelativeComponents: the path checked;
  // ReadOnlyMissingFile: the database path; MigrationFailed: the from path.
  std::filesystem::path path;
  std::filesystem::path to_path;  // MigrationFailed: the target
  std::error_code io_error;       // WriteFailed, MigrationFailed
  sqlite::Error sqlite;           // QueryFailed

  static SourceDbError source_not_directory(std::filesystem::path root);
  static SourceDbError query_failed(sqlite::Error error);
  static SourceDbError write_failed(std::filesystem::path path, std::error_code error);
  static SourceDbError path_not_relative(std::filesystem::path path);
  static SourceDbError invalid_relative_components(std::filesystem::path path);
  static SourceDbError busy();
  static SourceDbError unexpected_result();
  static SourceDbError empty_tag_label();
  static SourceDbError read_only_missing_file(std::filesystem::path db_path);
  static SourceDbError migration_failed(std::filesystem::path from, std::filesystem::path to, std::error_code error);
  static SourceDbError user_library_refused(std::filesystem::path root);
};

// The message text of the error.
std::string source_db_error_display(const SourceDbError& error);

// Busy for SQLITE_BUSY exactly; UnexpectedResult for the layer's own
// parameter-name, read-only and multiple-statement errors; QueryFailed for
// everything else.
SourceDbError map_sqlite_error(const sqlite::Error& error);

}  // namespace ombrel_library::sample_sources::db
