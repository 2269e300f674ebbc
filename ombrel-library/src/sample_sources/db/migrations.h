// The upgrade steps of a source database. Every step looks at the columns a
// table actually has (never at the version number) and can run again on a
// file that already has its effect. A step that adds a column and fills it
// runs in one savepoint, so a file holds both or neither; the other
// statements run in autocommit.
#pragma once

#include <expected>
#include <set>
#include <string>
#include <string_view>

#include "sample_sources/db/errors.h"
#include "sqlite/connection.h"

namespace ombrel_library::sample_sources::db {

using ColumnSet = std::set<std::string, std::less<>>;

struct ColumnSpec {
  std::string_view table;
  std::string_view column;
  std::string_view declaration;
};

// The column names of a fixed table (empty when the table does not exist).
std::expected<ColumnSet, SourceDbError> source_table_columns(sqlite::Connection& connection, std::string_view table);
// "ALTER TABLE t ADD COLUMN c decl" unless `columns` holds the column.
std::expected<void, SourceDbError> add_column_if_missing(sqlite::Connection& connection, const ColumnSet& columns,
                                                         const ColumnSpec& spec);

// The whole sequence for a file whose version is not current.
std::expected<void, SourceDbError> migrate_source_db_schema(sqlite::Connection& connection);
// The short check for a file at the current version; it also fills the
// extension of rows an upgrade cut off by an earlier build left empty.
std::expected<void, SourceDbError> ensure_current_columns(sqlite::Connection& connection);
// Deletes every `wav_files` row whose key is not a valid relative path.
std::expected<void, SourceDbError> remove_invalid_wav_paths(sqlite::Connection& connection);
// Copies the texts of `sound_type` and `user_tag` into the tag catalogue.
std::expected<void, SourceDbError> migrate_tag_catalog(sqlite::Connection& connection);
// Whether `wav_files` has the `collection` column.
std::expected<bool, SourceDbError> has_collection_column(sqlite::Connection& connection);

}  // namespace ombrel_library::sample_sources::db
