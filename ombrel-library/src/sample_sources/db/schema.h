// The format of a source database (`.ombrel.db`): seventeen tables, seventeen
// indexes and the schema version 4 in `user_version`.
#pragma once

#include <expected>
#include <string_view>

#include "sample_sources/db/errors.h"
#include "sqlite/connection.h"

namespace ombrel_library::sample_sources::db {

inline constexpr std::int64_t kSourceDbSchemaVersion = 4;

// Creates every table (and the eight indexes that follow their tables).
extern const std::string_view kSourceDbCreateBatch;
// The nine indexes that name columns older files gain only by migration.
extern const std::string_view kSourceDbIndexBatch;

// Brings the file to the current format inside a read-write open: at version
// 4 only the late columns are checked; any other version runs the creation
// batch, the migrations and the index batch and then writes version 4. Runs
// in autocommit, the version last, so a failure half-way leaves the old
// version and the next open repeats the sequence. With `purge_invalid_paths`
// rows whose key is not a valid relative path are deleted at the end.
std::expected<void, SourceDbError> ensure_source_db_schema(sqlite::Connection& connection, bool purge_invalid_paths);

}  // namespace ombrel_library::sample_sources::db
