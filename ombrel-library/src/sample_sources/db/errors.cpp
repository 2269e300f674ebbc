/*
 * Builds SourceDbError values, renders their message text and maps SQLite layer errors onto them.
 * Each factory starts from a default error, sets the kind and fills only the fields that kind's
 * message reads (path, to_path, io_error or sqlite); the other fields keep their defaults.
 * source_db_error_display switches on the kind and reads those same fields, so a factory and its
 * display case must stay in step.
 */
#include "sample_sources/db/errors.h"

namespace ombrel_library::sample_sources::db {

namespace {
// Every other field keeps its default: an empty path, a zero error_code and a default-constructed
// sqlite::Error.
SourceDbError make(SourceDbErrorKind kind) {
  SourceDbError e;
  e.kind = kind;
  return e;
}
SourceDbError with_path(SourceDbErrorKind kind, std::filesystem::path path) {
  SourceDbError e = make(kind);
  e.path = std::move(path);
  return e;
}
}  // namespace

SourceDbError SourceDbError::source_not_directory(std::filesystem::path root) {
  return with_path(SourceDbErrorKind::SourceNotDirectory, std::move(root));
}
SourceDbError SourceDbError::query_failed(sqlite::Error error) {
  SourceDbError e = make(SourceDbErrorKind::QueryFailed);
  e.sqlite = std::move(error);
  return e;
}
SourceDbError SourceDbError::write_failed(std::filesystem::path path, std::error_code error) {
  SourceDbError e = with_path(SourceDbErrorKind::WriteFailed, std::move(path));
  e.io_error = error;
  return e;
}
SourceDbError SourceDbError::path_not_relative(std::filesystem::path path) {
  return with_path(SourceDbErrorKind::PathNotRelative, std::move(path));
}
SourceDbError SourceDbError::invalid_relative_components(std::filesystem::path path) {
  return with_path(SourceDbErrorKind::InvalidRelativeComponents, std::move(path));
}
SourceDbError SourceDbError::busy() { return make(SourceDbErrorKind::Busy); }
SourceDbError SourceDbError::unexpected_result() { return make(SourceDbErrorKind::UnexpectedResult); }
SourceDbError SourceDbError::empty_tag_label() { return make(SourceDbErrorKind::EmptyTagLabel); }
SourceDbError SourceDbError::read_only_missing_file(std::filesystem::path db_path) {
  return with_path(SourceDbErrorKind::ReadOnlyMissingFile, std::move(db_path));
}
SourceDbError SourceDbError::migration_failed(std::filesystem::path from, std::filesystem::path to,
                                              std::error_code error) {
  // The from path is stored in `path` and the target in `to_path`, and the display names both in
  // that order.
  SourceDbError e = with_path(SourceDbErrorKind::MigrationFailed, std::move(from));
  e.to_path = std::move(to);
  e.io_error = error;
  return e;
}
SourceDbError SourceDbError::user_library_refused(std::filesystem::path root) {
  return with_path(SourceDbErrorKind::UserLibraryRefused, std::move(root));
}

std::string source_db_error_display(const SourceDbError& e) {
  switch (e.kind) {
    case SourceDbErrorKind::SourceNotDirectory:
      return "Source folder is not a directory: " + e.path.string();
    case SourceDbErrorKind::QueryFailed:
      return "Database query failed: " + e.sqlite.display();
    case SourceDbErrorKind::WriteFailed:
      return "Could not write to " + e.path.string() + ": " + e.io_error.message();
    case SourceDbErrorKind::PathNotRelative:
      return "Path must be relative to the source root: " + e.path.string();
    case SourceDbErrorKind::InvalidRelativeComponents:
      return "Path contains invalid relative components: " + e.path.string();
    case SourceDbErrorKind::Busy:
      return "Database is busy, please retry";
    case SourceDbErrorKind::UnexpectedResult:
      return "SQLite returned an unexpected result";
    case SourceDbErrorKind::EmptyTagLabel:
      return "Tag label cannot be empty";
    case SourceDbErrorKind::ReadOnlyMissingFile:
      return "Read-only source DB mode requires an existing database file: " + e.path.string();
    case SourceDbErrorKind::MigrationFailed:
      return "Could not migrate source database from " + e.path.string() + " to " + e.to_path.string() + ": " +
             e.io_error.message();
    case SourceDbErrorKind::UserLibraryRefused:
      return "Refusing to write `.ombrel.db` in user-library-like path: " + e.path.string() +
             "; set OMBREL_ALLOW_USER_LIBRARY_DB_WRITE=1 to allow this";
  }
  // Reached only for a kind value outside the listed enumerators, such as one cast from an
  // integer, and it then yields an empty message.
  return {};
}

SourceDbError map_sqlite_error(const sqlite::Error& error) {
  // Only the exact primary code 5 maps to Busy. An extended busy code keeps 5 in its low byte but
  // has higher bits set, such as 5 + 256 = 261, so it falls through to QueryFailed.
  switch (error.kind) {
    case sqlite::ErrorKind::Sqlite:
      if (error.extended_code == 5) return SourceDbError::busy();  // SQLITE_BUSY, no extended bits
      break;
    case sqlite::ErrorKind::InvalidParameterName:
    case sqlite::ErrorKind::StatementNotReadOnly:
    case sqlite::ErrorKind::MultipleStatements:
      // These errors come from the layer itself, about the statement's shape, and they all become
      // UnexpectedResult without their details.
      return SourceDbError::unexpected_result();
    default:
      break;
  }
  // Every other kind, including a non-busy SQLite code, keeps the full layer error so the display
  // can show its text.
  return SourceDbError::query_failed(error);
}

}  // namespace ombrel_library::sample_sources::db
