#include "sample_sources/library/schema_defs.h"

#include <array>
#include <set>
#include <span>
#include <string>
#include <system_error>

#include "app_dirs/resolution.h"
#include "sample_sources/db/open.h"
#include "sample_sources/library/schema_checks.h"
#include "sqlite_ext/load.h"
#include "support/slog.h"

namespace ombrel_library::sample_sources::library {

namespace fs = std::filesystem;

namespace {

// SQLITE_OPEN_NOMUTEX: the connection is only ever used by the thread holding
// the library lock.
constexpr int kOpenNoMutex = 0x00008000;

// Connection settings, run on every open before any table is touched; the whitespace between
// statements is ignored by SQLite.
constexpr std::string_view kSettingsBatchText =
    "PRAGMA journal_mode=WAL;\n"
    "                 PRAGMA synchronous = NORMAL;\n"
    "                 PRAGMA foreign_keys=ON;\n"
    "                 PRAGMA busy_timeout=5000;\n"
    "                 PRAGMA temp_store=MEMORY;\n"
    "                 PRAGMA cache_size=-64000;\n"
    "                 PRAGMA mmap_size=268435456;";
// Pins the exact length of the text, so any edit to the settings fails to compile until this count
// is updated too.
static_assert(kSettingsBatchText.size() == 285);

// Each table's statements are a macro of adjacent string literals, so the same text is joined into
// the schema batch at compile time and also used alone further down.
#define OMBREL_METADATA_TABLE \
  "CREATE TABLE IF NOT EXISTS metadata (\n    key TEXT PRIMARY KEY,\n    value TEXT NOT NULL\n);\n"
#define OMBREL_SOURCES_TABLE                                                                        \
  "CREATE TABLE IF NOT EXISTS sources (\n    id TEXT PRIMARY KEY,\n    root TEXT NOT NULL,\n"     \
  "    sort_order INTEGER NOT NULL\n);\n"
#define OMBREL_ANALYSIS_JOBS_TABLE                                                                  \
  "CREATE TABLE IF NOT EXISTS analysis_jobs (\n    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"         \
  "    sample_id TEXT NOT NULL,\n    job_type TEXT NOT NULL,\n    content_hash TEXT,\n"            \
  "    status TEXT NOT NULL,\n    attempts INTEGER NOT NULL DEFAULT 0,\n"                          \
  "    created_at INTEGER NOT NULL,\n    last_error TEXT,\n    UNIQUE(sample_id, job_type)\n);\n" \
  "CREATE INDEX IF NOT EXISTS idx_analysis_jobs_status_created_id\n"                               \
  "    ON analysis_jobs (status, created_at, id);\n"                                                \
  "CREATE INDEX IF NOT EXISTS idx_analysis_jobs_status_sample_id\n"                                \
  "    ON analysis_jobs (status, sample_id);\n"
#define OMBREL_SAMPLES_TABLE                                                                        \
  "CREATE TABLE IF NOT EXISTS samples (\n    sample_id TEXT PRIMARY KEY,\n"                         \
  "    content_hash TEXT NOT NULL,\n    size INTEGER NOT NULL,\n    mtime_ns INTEGER NOT NULL,\n"  \
  "    duration_seconds REAL,\n    sr_used INTEGER,\n    analysis_version TEXT,\n    bpm REAL,\n"  \
  "    long_sample_mark INTEGER\n);\n"
#define OMBREL_ANALYSIS_FEATURES_TABLE                                                              \
  "CREATE TABLE IF NOT EXISTS analysis_features (\n    sample_id TEXT PRIMARY KEY,\n"               \
  "    content_hash TEXT NOT NULL,\n    features BLOB\n);\n"
#define OMBREL_FEATURES_TABLE                                                                       \
  "CREATE TABLE IF NOT EXISTS features (\n    sample_id TEXT PRIMARY KEY,\n"                        \
  "    feat_version INTEGER NOT NULL,\n    vec_blob BLOB NOT NULL,\n    light_dsp_blob BLOB,\n"    \
  "    rms REAL,\n    computed_at INTEGER NOT NULL\n) WITHOUT ROWID;\n"
#define OMBREL_LAYOUT_UMAP_TABLE                                                                    \
  "CREATE TABLE IF NOT EXISTS layout_umap (\n    sample_id TEXT PRIMARY KEY,\n"                     \
  "    model_id TEXT NOT NULL,\n    umap_version TEXT NOT NULL,\n    x REAL NOT NULL,\n"           \
  "    y REAL NOT NULL,\n    created_at INTEGER NOT NULL,\n"                                       \
  "    FOREIGN KEY(sample_id) REFERENCES samples(sample_id) ON DELETE CASCADE\n) WITHOUT ROWID;\n" \
  "CREATE INDEX IF NOT EXISTS idx_layout_umap_model_version\n"                                     \
  "    ON layout_umap (model_id, umap_version);\n"                                                 \
  "CREATE INDEX IF NOT EXISTS idx_layout_umap_xy ON layout_umap (x, y);\n"
#define OMBREL_HDBSCAN_CLUSTERS_TABLE                                                               \
  "CREATE TABLE IF NOT EXISTS hdbscan_clusters (\n    sample_id TEXT NOT NULL,\n"                   \
  "    model_id TEXT NOT NULL,\n    method TEXT NOT NULL,\n    umap_version TEXT NOT NULL,\n"      \
  "    cluster_id INTEGER NOT NULL,\n    created_at INTEGER NOT NULL,\n"                           \
  "    PRIMARY KEY (sample_id, model_id, method, umap_version),\n"                                 \
  "    FOREIGN KEY(sample_id) REFERENCES samples(sample_id) ON DELETE CASCADE\n) WITHOUT ROWID;\n" \
  "CREATE INDEX IF NOT EXISTS idx_hdbscan_clusters_set\n"                                          \
  "    ON hdbscan_clusters (model_id, method, umap_version);\n"                                    \
  "CREATE INDEX IF NOT EXISTS idx_hdbscan_clusters_cluster_id ON hdbscan_clusters (cluster_id);\n"
// Shared by the current table, the legacy table and the rebuild, so all three leave the same index
// behind.
#define OMBREL_EMBEDDINGS_INDEX "CREATE INDEX IF NOT EXISTS idx_embeddings_model_id ON embeddings (model_id);\n"
// The current column list, shared by the table definition and the rebuild's embeddings_new, so
// both end with the same shape.
#define OMBREL_EMBEDDINGS_COLUMNS                                                                   \
  "    sample_id TEXT PRIMARY KEY,\n    model_id TEXT NOT NULL,\n    dim INTEGER NOT NULL,\n"      \
  "    dtype TEXT NOT NULL,\n    l2_normed INTEGER NOT NULL,\n    vec BLOB NOT NULL,\n"            \
  "    created_at INTEGER NOT NULL\n"
#define OMBREL_EMBEDDINGS_TABLE \
  "CREATE TABLE IF NOT EXISTS embeddings (\n" OMBREL_EMBEDDINGS_COLUMNS ") WITHOUT ROWID;\n" OMBREL_EMBEDDINGS_INDEX
#define OMBREL_ANALYSIS_CACHE_TABLES                                                                \
  "CREATE TABLE IF NOT EXISTS analysis_cache_features (\n    content_hash TEXT PRIMARY KEY,\n"      \
  "    analysis_version TEXT NOT NULL,\n    feat_version INTEGER NOT NULL,\n"                      \
  "    vec_blob BLOB NOT NULL,\n    light_dsp_blob BLOB,\n    rms REAL,\n"                         \
  "    computed_at INTEGER NOT NULL,\n    duration_seconds REAL NOT NULL,\n"                       \
  "    sr_used INTEGER NOT NULL\n) WITHOUT ROWID;\n"                                                \
  "CREATE TABLE IF NOT EXISTS analysis_cache_embeddings (\n    content_hash TEXT NOT NULL,\n"       \
  "    analysis_version TEXT NOT NULL,\n    model_id TEXT NOT NULL,\n    dim INTEGER NOT NULL,\n"  \
  "    dtype TEXT NOT NULL,\n    l2_normed INTEGER NOT NULL,\n    vec BLOB NOT NULL,\n"            \
  "    created_at INTEGER NOT NULL,\n    PRIMARY KEY (content_hash, model_id)\n) WITHOUT ROWID;\n" \
  "CREATE INDEX IF NOT EXISTS idx_cache_embeddings_model_id\n"                                     \
  "    ON analysis_cache_embeddings (model_id);\n"
#define OMBREL_ANN_INDEX_META_TABLE                                                                 \
  "CREATE TABLE IF NOT EXISTS ann_index_meta (\n    model_id TEXT PRIMARY KEY,\n"                   \
  "    index_path TEXT NOT NULL,\n    count INTEGER NOT NULL,\n    params_json TEXT NOT NULL,\n"   \
  "    updated_at INTEGER NOT NULL\n) WITHOUT ROWID;\n"

// Adjacent literals join into one batch; every statement uses IF NOT EXISTS, so running it on each
// open creates only what is missing and never changes an existing table.
constexpr std::string_view kSchemaBatchText =
    OMBREL_METADATA_TABLE OMBREL_SOURCES_TABLE OMBREL_ANALYSIS_JOBS_TABLE OMBREL_SAMPLES_TABLE
        OMBREL_ANALYSIS_FEATURES_TABLE OMBREL_FEATURES_TABLE OMBREL_LAYOUT_UMAP_TABLE OMBREL_HDBSCAN_CLUSTERS_TABLE
            OMBREL_EMBEDDINGS_TABLE OMBREL_ANALYSIS_CACHE_TABLES OMBREL_ANN_INDEX_META_TABLE;

// The same texts as in the batch, for steps that create one table on its own when it is absent.
constexpr std::string_view kFeaturesTable = OMBREL_FEATURES_TABLE;
constexpr std::string_view kLayoutUmapTable = OMBREL_LAYOUT_UMAP_TABLE;
constexpr std::string_view kHdbscanClustersTable = OMBREL_HDBSCAN_CLUSTERS_TABLE;
constexpr std::string_view kAnnIndexMetaTable = OMBREL_ANN_INDEX_META_TABLE;

// The older shape of `embeddings`, without `created_at`; the probe below then
// adds the column.
constexpr std::string_view kLegacyEmbeddingsTable =
    "CREATE TABLE IF NOT EXISTS embeddings (\n    sample_id TEXT PRIMARY KEY,\n    model_id TEXT NOT NULL,\n"
    "    dim INTEGER NOT NULL,\n    dtype TEXT NOT NULL,\n    l2_normed INTEGER NOT NULL,\n"
    "    vec BLOB NOT NULL\n) WITHOUT ROWID;\n" OMBREL_EMBEDDINGS_INDEX;

// Rebuilds an `embeddings` table of another shape with the current columns;
// the old `vec_blob` becomes `vec`, the new columns take their defaults.
constexpr std::string_view kEmbeddingsRebuild =
    "BEGIN;\n"
    "CREATE TABLE embeddings_new (\n" OMBREL_EMBEDDINGS_COLUMNS ") WITHOUT ROWID;\n"
    "INSERT INTO embeddings_new (sample_id, model_id, dim, dtype, l2_normed, vec, created_at)\n"
    "    SELECT sample_id, model_id, dim, 'f32', 1, vec_blob, 0 FROM embeddings;\n"
    "DROP TABLE embeddings;\n"
    "ALTER TABLE embeddings_new RENAME TO embeddings;\n" OMBREL_EMBEDDINGS_INDEX
    "COMMIT;";

#undef OMBREL_METADATA_TABLE
#undef OMBREL_SOURCES_TABLE
#undef OMBREL_ANALYSIS_JOBS_TABLE
#undef OMBREL_SAMPLES_TABLE
#undef OMBREL_ANALYSIS_FEATURES_TABLE
#undef OMBREL_FEATURES_TABLE
#undef OMBREL_LAYOUT_UMAP_TABLE
#undef OMBREL_HDBSCAN_CLUSTERS_TABLE
#undef OMBREL_EMBEDDINGS_INDEX
#undef OMBREL_EMBEDDINGS_COLUMNS
#undef OMBREL_EMBEDDINGS_TABLE
#undef OMBREL_ANALYSIS_CACHE_TABLES
#undef OMBREL_ANN_INDEX_META_TABLE

// Wraps a SQLite error as QueryFailed; every failure path below goes through it.
std::unexpected<LibraryError> failed(const sqlite::Error& e) { return std::unexpected(LibraryError::query_failed(e)); }

// Runs a whole batch of statements, keeping SQLite's own error inside the returned LibraryError.
std::expected<void, LibraryError> run(LibraryDb& db, std::string_view sql) {
  if (auto r = db.connection.execute_batch(sql); !r) return failed(r.error());
  return {};
}

// Runs the statements of `missing` (in order) that add a column the table
// lacks, all inside one transaction that is begun and committed even when
// nothing is missing. Rolled back on any failure.
struct AddColumn {
  // The column name looked up in the table's current column set.
  std::string_view column;
  // The statement run only when that column is absent.
  std::string_view sql;
};

// Example: with columns {light_dsp_blob} and the feature steps, only the rms ALTER runs, then the
// transaction commits.
std::expected<void, LibraryError> add_missing_columns(LibraryDb& db, const std::set<std::string>& columns,
                                                      std::span<const AddColumn> steps) {
  // Begun before any check, so a call where every column is present still runs an empty BEGIN and
  // COMMIT; callers that probe first avoid that.
  auto tx = sqlite::Transaction::begin(db.connection);
  if (!tx) return failed(tx.error());
  for (const auto& step : steps) {
    // Present columns are skipped, so running the migration again adds nothing twice.
    if (columns.contains(std::string(step.column))) continue;
    if (auto r = db.connection.execute_batch(step.sql); !r) return failed(r.error());  // rolled back by tx
  }
  // The added columns persist only once this commit succeeds; a failed commit is returned as
  // QueryFailed.
  if (auto r = tx->commit(); !r) return failed(r.error());
  return {};
}

// Probes first and runs the definition, indexes included, only when the table is absent; an
// existing table of any shape is left as it is and its index statements are not run.
std::expected<void, LibraryError> create_unless_exists(LibraryDb& db, std::string_view table,
                                                       std::string_view definition) {
  auto exists = library_table_exists(db, table);
  if (!exists) return std::unexpected(exists.error());
  if (*exists) return {};
  return run(db, definition);
}

// std::set<std::string> uses std::less<std::string>, which is not transparent, so contains needs a
// std::string built from the view.
bool has(const std::set<std::string>& columns, std::string_view name) { return columns.contains(std::string(name)); }

}  // namespace

// Non-constexpr views of the internal texts; open_library_db below runs them through these names.
const std::string_view kLibrarySettingsBatch = kSettingsBatchText;
const std::string_view kLibrarySchemaBatch = kSchemaBatchText;

// Adds content_hash to an analysis_jobs table that lacks it. The early return skips the
// transaction when the column is there; when called from open_library_db the schema batch has
// already run, so the table exists here.
std::expected<void, LibraryError> migrate_library_job_columns(LibraryDb& db) {
  auto columns = library_table_columns(db, "analysis_jobs");
  if (!columns) return std::unexpected(columns.error());
  if (has(*columns, "content_hash")) return {};
  static constexpr AddColumn kSteps[] = {{"content_hash", "ALTER TABLE analysis_jobs ADD COLUMN content_hash TEXT"}};
  return add_missing_columns(db, *columns, kSteps);
}

std::expected<void, LibraryError> migrate_library_sample_columns(LibraryDb& db) {
  auto columns = library_table_columns(db, "samples");
  if (!columns) return std::unexpected(columns.error());
  // Added in this order when absent; e.g. a table holding only duration_seconds and sr_used of
  // these gets analysis_version, then bpm, in one transaction.
  static constexpr AddColumn kSteps[] = {
      {"duration_seconds", "ALTER TABLE samples ADD COLUMN duration_seconds REAL"},
      {"sr_used", "ALTER TABLE samples ADD COLUMN sr_used INTEGER"},
      {"analysis_version", "ALTER TABLE samples ADD COLUMN analysis_version TEXT"},
      {"bpm", "ALTER TABLE samples ADD COLUMN bpm REAL"},
  };
  // The && stops the lookups at the first missing column; only when all four are present is the
  // transaction skipped.
  bool all_present = true;
  for (const auto& step : kSteps) all_present = all_present && has(*columns, step.column);
  if (all_present) return {};
  return add_missing_columns(db, *columns, kSteps);
}

// Brings features and, when it exists, analysis_cache_features up to the columns light_dsp_blob
// and rms, each table in its own transaction.
std::expected<void, LibraryError> migrate_library_feature_columns(LibraryDb& db) {
  auto features = library_table_exists(db, "features");
  if (!features) return std::unexpected(features.error());
  // A missing features table is created from the current definition, which already holds both
  // columns, and the function returns without looking at the cache table.
  if (!*features) return run(db, kFeaturesTable);
  auto columns = library_table_columns(db, "features");
  if (!columns) return std::unexpected(columns.error());
  static constexpr AddColumn kFeatureSteps[] = {
      {"light_dsp_blob", "ALTER TABLE features ADD COLUMN light_dsp_blob BLOB"},
      {"rms", "ALTER TABLE features ADD COLUMN rms REAL"},
  };
  // Unlike the two steps above, this runs its transaction even when both columns already exist.
  if (auto r = add_missing_columns(db, *columns, kFeatureSteps); !r) return r;

  auto cache = library_table_exists(db, "analysis_cache_features");
  if (!cache) return std::unexpected(cache.error());
  // No cache table means nothing more to migrate.
  if (!*cache) return {};
  auto cache_columns = library_table_columns(db, "analysis_cache_features");
  if (!cache_columns) return std::unexpected(cache_columns.error());
  static constexpr AddColumn kCacheSteps[] = {
      {"light_dsp_blob", "ALTER TABLE analysis_cache_features ADD COLUMN light_dsp_blob BLOB"},
      {"rms", "ALTER TABLE analysis_cache_features ADD COLUMN rms REAL"},
  };
  return add_missing_columns(db, *cache_columns, kCacheSteps);
}

// Creates layout_umap with its indexes only when the table is absent; the two functions below do
// the same for their tables.
std::expected<void, LibraryError> ensure_layout_umap_table(LibraryDb& db) {
  return create_unless_exists(db, "layout_umap", kLayoutUmapTable);
}

std::expected<void, LibraryError> ensure_hdbscan_clusters_table(LibraryDb& db) {
  return create_unless_exists(db, "hdbscan_clusters", kHdbscanClustersTable);
}

std::expected<void, LibraryError> ensure_ann_index_meta_table(LibraryDb& db) {
  return create_unless_exists(db, "ann_index_meta", kAnnIndexMetaTable);
}

// Brings embeddings to the current column set: creates it when absent, adds created_at to a table
// already in the current shape, or rebuilds any other shape.
std::expected<void, LibraryError> migrate_library_embeddings(LibraryDb& db) {
  auto exists = library_table_exists(db, "embeddings");
  if (!exists) return std::unexpected(exists.error());
  // Returns right after creating the legacy table; a later call finds the current shape without
  // created_at and takes the ALTER branch.
  if (!*exists) return run(db, kLegacyEmbeddingsTable);
  auto columns = library_table_columns(db, "embeddings");
  if (!columns) return std::unexpected(columns.error());
  // Example: columns {sample_id, model_id, dim, vec_blob} fail this test and go to the rebuild,
  // while {sample_id, model_id, dim, dtype, l2_normed, vec} pass it.
  const bool current_shape =
      has(*columns, "vec") && has(*columns, "l2_normed") && has(*columns, "dtype") && !has(*columns, "vec_blob");
  if (current_shape) {
    if (has(*columns, "created_at")) return {};
    // SQLite accepts ADD COLUMN with NOT NULL only when a non-null default is given; existing rows
    // then read created_at as 0.
    return run(db, "ALTER TABLE embeddings ADD COLUMN created_at INTEGER NOT NULL DEFAULT 0");
  }
  // Example: a row (s1, m1, 128, vec_blob B) becomes (s1, m1, 128, 'f32', 1, B, 0) in
  // embeddings_new, which replaces the old table inside one BEGIN ... COMMIT; a table without
  // vec_blob makes the INSERT fail and takes the path below.
  if (auto r = db.connection.execute_batch(kEmbeddingsRebuild); !r) {
    // Leave no half-done rebuild open on the connection.
    if (!db.connection.is_autocommit()) (void)db.connection.execute_batch("ROLLBACK");
    // The rollback's own result is ignored; the error of the rebuild batch is what the caller
    // gets.
    return failed(r.error());
  }
  return {};
}

// Each call opens a fresh connection and runs the whole settings, schema and migration sequence;
// the first failure is returned and the partly set up LibraryDb goes out of scope with it.
std::expected<LibraryDb, LibraryError> open_library_db() {
  auto app_dir = app_dirs::resolve_app_dir();
  if (!app_dir) return std::unexpected(LibraryError::from_app_dirs(app_dir.error()));
  // The file sits under the resolved app directory; its parent directory is created next.
  const fs::path path = *app_dir / kLibraryDbFileName;
  const fs::path parent = path.parent_path();
  std::error_code ec;
  // create_directories reports no error when the directory already exists, so only a real failure
  // is returned, as CreateDir with the parent path.
  fs::create_directories(parent, ec);
  if (ec) return std::unexpected(LibraryError::create_dir(parent, ec));

  // Read-write with create, so a first run makes an empty database file that the schema batch then
  // fills.
  auto connection = sqlite::Connection::open(path, sqlite::kOpenReadWrite | sqlite::kOpenCreate | kOpenNoMutex);
  if (!connection) return failed(connection.error());
  LibraryDb db{path, std::move(*connection)};

  if (auto r = run(db, kLibrarySettingsBatch); !r) return std::unexpected(r.error());
  if (auto r = run(db, db::kWalPragmaBatch); !r) return std::unexpected(r.error());
  if (auto r = db.connection.pragma_update("wal_autocheckpoint", 4096); !r) return failed(r.error());
  if (auto r = db.connection.pragma_update("journal_size_limit", 67108864); !r) return failed(r.error());
  // A failed extension load is only logged at debug level; opening goes on without the extension.
  if (auto r = sqlite_ext::load_sqlite_extension(db.connection); !r) {
    slog::debug(kSchemaDefsTarget, "SQLite extension not loaded: " + r.error().display(), {});
  }
  // Runs after the settings and the extension load and before the migration steps, which probe the
  // tables it creates.
  if (auto r = run(db, kLibrarySchemaBatch); !r) return std::unexpected(r.error());

  using Step = std::expected<void, LibraryError> (*)(LibraryDb&);
  // The order is fixed; the first failing step stops the open and its error is returned, later
  // steps do not run, and steps that already committed keep their changes.
  static constexpr std::array<Step, 7> kSteps = {
      migrate_library_job_columns,   migrate_library_sample_columns, migrate_library_feature_columns,
      ensure_layout_umap_table,      ensure_hdbscan_clusters_table,  migrate_library_embeddings,
      ensure_ann_index_meta_table,
  };
  for (Step step : kSteps) {
    if (auto r = step(db); !r) return std::unexpected(r.error());
  }
  // The caller's body receives this connection with every setting and migration applied.
  return db;
}

}  // namespace ombrel_library::sample_sources::library
