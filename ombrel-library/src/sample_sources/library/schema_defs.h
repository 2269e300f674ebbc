// Opening `library.db`: connection settings, the schema and the column
// migrations that bring an older file up to date on every open. The file has
// no schema version; the probes decide.
#pragma once

#include <expected>
#include <string_view>

#include "sample_sources/library/errors.h"

namespace ombrel_library::sample_sources::library {

inline constexpr std::string_view kLibraryDbFileName = "library.db";
inline constexpr std::string_view kSchemaDefsTarget = "ombrel_library::sample_sources::library::schema_defs";

// The connection settings, run as one batch on every open.
extern const std::string_view kLibrarySettingsBatch;
// Every table and index, all "IF NOT EXISTS", run as one batch on every open.
extern const std::string_view kLibrarySchemaBatch;

// Opens `library.db` in the application directory as resolved now (creating
// directory and file when missing), applies the settings, the WAL limits, the
// optional extension, the schema and the migrations. Call it with the library
// lock held.
std::expected<LibraryDb, LibraryError> open_library_db();

// The migration steps of the open, in the order it runs them.
std::expected<void, LibraryError> migrate_library_job_columns(LibraryDb& db);
std::expected<void, LibraryError> migrate_library_sample_columns(LibraryDb& db);
std::expected<void, LibraryError> migrate_library_feature_columns(LibraryDb& db);
std::expected<void, LibraryError> ensure_layout_umap_table(LibraryDb& db);
std::expected<void, LibraryError> ensure_hdbscan_clusters_table(LibraryDb& db);
std::expected<void, LibraryError> migrate_library_embeddings(LibraryDb& db);
std::expected<void, LibraryError> ensure_ann_index_meta_table(LibraryDb& db);

}  // namespace ombrel_library::sample_sources::library
