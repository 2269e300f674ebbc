/*
 * Creates and upgrades the tables of a source database. ensure_source_db_schema reads the stored
 * user_version and takes one of two paths. A file already at kSourceDbSchemaVersion only gets its
 * late columns checked. Any other file runs the table batch, the migrations and the index batch,
 * in that order, before the version is written. The two SQL batches are plain constants, so the
 * same text runs on new and old files alike, and mapped turns SQLite failures into SourceDbError
 * on the way out.
 */
#include "sample_sources/db/schema.h"

#include "sample_sources/db/migrations.h"

namespace ombrel_library::sample_sources::db {

// Every statement uses IF NOT EXISTS, so on an older file the tables it already has are left as
// they are, without any newer columns; those columns come from the migrations that run next. The
// tag column of wav_files holds the rating (-3..3) that the write side stores. pending_wav_renames
// repeats the wav_files fields and adds normal_tags as text.
const std::string_view kSourceDbCreateBatch = R"sql(
CREATE TABLE IF NOT EXISTS metadata (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS wav_files (
    path TEXT PRIMARY KEY,
    file_size INTEGER NOT NULL,
    modified_ns INTEGER NOT NULL,
    tag INTEGER NOT NULL DEFAULT 0,
    looped INTEGER NOT NULL DEFAULT 0,
    locked INTEGER NOT NULL DEFAULT 0,
    sound_type TEXT,
    user_tag TEXT,
    tag_named INTEGER NOT NULL DEFAULT 0,
    missing INTEGER NOT NULL DEFAULT 0,
    extension TEXT NOT NULL DEFAULT '',
    last_played_at INTEGER,
    collection INTEGER
);
CREATE TABLE IF NOT EXISTS source_tags (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    normalized_text TEXT NOT NULL UNIQUE,
    display_label TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS wav_file_tags (
    path TEXT NOT NULL,
    tag_id INTEGER NOT NULL,
    PRIMARY KEY (path, tag_id),
    FOREIGN KEY(path) REFERENCES wav_files(path) ON DELETE CASCADE,
    FOREIGN KEY(tag_id) REFERENCES source_tags(id) ON DELETE CASCADE
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS analysis_jobs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sample_id TEXT NOT NULL,
    source_id TEXT NOT NULL DEFAULT '',
    relative_path TEXT NOT NULL DEFAULT '',
    job_type TEXT NOT NULL,
    content_hash TEXT,
    status TEXT NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    running_at INTEGER,
    last_error TEXT,
    UNIQUE(sample_id, job_type)
);
CREATE INDEX IF NOT EXISTS idx_analysis_jobs_status_created_id ON analysis_jobs (status, created_at, id);
CREATE INDEX IF NOT EXISTS idx_analysis_jobs_status_sample_id ON analysis_jobs (status, sample_id);
CREATE TABLE IF NOT EXISTS analysis_job_progress_snapshots (
    job_type TEXT PRIMARY KEY,
    pending INTEGER NOT NULL DEFAULT 0,
    running INTEGER NOT NULL DEFAULT 0,
    done INTEGER NOT NULL DEFAULT 0,
    failed INTEGER NOT NULL DEFAULT 0
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS samples (
    sample_id TEXT PRIMARY KEY,
    content_hash TEXT NOT NULL,
    size INTEGER NOT NULL,
    mtime_ns INTEGER NOT NULL,
    duration_seconds REAL,
    sr_used INTEGER,
    analysis_version TEXT,
    bpm REAL,
    long_sample_mark INTEGER
);
CREATE TABLE IF NOT EXISTS analysis_features (
    sample_id TEXT PRIMARY KEY,
    content_hash TEXT NOT NULL,
    features BLOB
);
CREATE TABLE IF NOT EXISTS features (
    sample_id TEXT PRIMARY KEY,
    feat_version INTEGER NOT NULL,
    vec_blob BLOB NOT NULL,
    light_dsp_blob BLOB,
    rms REAL,
    computed_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS layout_umap (
    sample_id TEXT PRIMARY KEY,
    model_id TEXT NOT NULL,
    umap_version TEXT NOT NULL,
    x REAL NOT NULL,
    y REAL NOT NULL,
    created_at INTEGER NOT NULL,
    FOREIGN KEY(sample_id) REFERENCES samples(sample_id) ON DELETE CASCADE
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_layout_umap_model_version ON layout_umap (model_id, umap_version);
CREATE INDEX IF NOT EXISTS idx_layout_umap_xy ON layout_umap (x, y);
CREATE TABLE IF NOT EXISTS hdbscan_clusters (
    sample_id TEXT NOT NULL,
    model_id TEXT NOT NULL,
    method TEXT NOT NULL,
    umap_version TEXT NOT NULL,
    cluster_id INTEGER NOT NULL,
    created_at INTEGER NOT NULL,
    PRIMARY KEY (sample_id, model_id, method, umap_version),
    FOREIGN KEY(sample_id) REFERENCES samples(sample_id) ON DELETE CASCADE
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_hdbscan_clusters_set ON hdbscan_clusters (model_id, method, umap_version);
CREATE INDEX IF NOT EXISTS idx_hdbscan_clusters_cluster_id ON hdbscan_clusters (cluster_id);
CREATE TABLE IF NOT EXISTS embeddings (
    sample_id TEXT PRIMARY KEY,
    model_id TEXT NOT NULL,
    dim INTEGER NOT NULL,
    dtype TEXT NOT NULL,
    l2_normed INTEGER NOT NULL,
    vec BLOB NOT NULL,
    created_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_embeddings_model_id ON embeddings (model_id);
CREATE TABLE IF NOT EXISTS analysis_cache_features (
    content_hash TEXT PRIMARY KEY,
    analysis_version TEXT NOT NULL,
    feat_version INTEGER NOT NULL,
    vec_blob BLOB NOT NULL,
    light_dsp_blob BLOB,
    rms REAL,
    computed_at INTEGER NOT NULL,
    duration_seconds REAL NOT NULL,
    sr_used INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS analysis_cache_embeddings (
    content_hash TEXT NOT NULL,
    analysis_version TEXT NOT NULL,
    model_id TEXT NOT NULL,
    dim INTEGER NOT NULL,
    dtype TEXT NOT NULL,
    l2_normed INTEGER NOT NULL,
    vec BLOB NOT NULL,
    created_at INTEGER NOT NULL,
    PRIMARY KEY (content_hash, model_id)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_cache_embeddings_model_id ON analysis_cache_embeddings (model_id);
CREATE TABLE IF NOT EXISTS ann_index_meta (
    model_id TEXT PRIMARY KEY,
    index_path TEXT NOT NULL,
    count INTEGER NOT NULL,
    params_json TEXT NOT NULL,
    updated_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS file_ops_journal (
    id TEXT PRIMARY KEY,
    op_type TEXT NOT NULL,
    stage TEXT NOT NULL,
    source_root TEXT,
    source_relative TEXT,
    target_relative TEXT NOT NULL,
    staged_relative TEXT,
    file_size INTEGER,
    modified_ns INTEGER,
    tag INTEGER,
    looped INTEGER,
    locked INTEGER,
    last_played_at INTEGER,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS pending_wav_renames (
    path TEXT PRIMARY KEY,
    file_size INTEGER NOT NULL,
    modified_ns INTEGER NOT NULL,
    content_hash TEXT,
    tag INTEGER NOT NULL,
    looped INTEGER NOT NULL,
    sound_type TEXT,
    locked INTEGER NOT NULL,
    last_played_at INTEGER,
    user_tag TEXT,
    normal_tags TEXT,
    collection INTEGER,
    tag_named INTEGER NOT NULL DEFAULT 0
);
)sql";

// Run only after the migrations. These indexes name columns such as missing, extension, source_id
// and relative_path, which an older file lacks until it is migrated, and creating an index on an
// absent column fails. idx_wav_files_missing is partial and holds only the rows with missing != 0.
const std::string_view kSourceDbIndexBatch = R"sql(
CREATE INDEX IF NOT EXISTS idx_wav_files_missing ON wav_files (path) WHERE missing != 0;
CREATE INDEX IF NOT EXISTS idx_wav_files_extension ON wav_files (extension);
CREATE INDEX IF NOT EXISTS idx_wav_file_tags_tag_id ON wav_file_tags (tag_id);
CREATE INDEX IF NOT EXISTS idx_pending_wav_renames_hash ON pending_wav_renames (content_hash);
CREATE INDEX IF NOT EXISTS idx_pending_wav_renames_facts ON pending_wav_renames (file_size, modified_ns);
CREATE INDEX IF NOT EXISTS idx_analysis_jobs_source_job_status_created ON analysis_jobs (source_id, job_type, status, created_at);
CREATE INDEX IF NOT EXISTS idx_analysis_jobs_job_relative_path_status ON analysis_jobs (job_type, relative_path, status);
CREATE INDEX IF NOT EXISTS idx_analysis_jobs_job_status ON analysis_jobs (job_type, status);
CREATE INDEX IF NOT EXISTS idx_file_ops_journal_stage ON file_ops_journal (stage);
)sql";

namespace {
// Passes success through and turns a SQLite error into a SourceDbError, so each batch call below
// can be checked and returned in one line.
std::expected<void, SourceDbError> mapped(std::expected<void, sqlite::Error> r) {
  if (!r) return std::unexpected(map_sqlite_error(r.error()));
  return {};
}
}  // namespace

std::expected<void, SourceDbError> ensure_source_db_schema(sqlite::Connection& connection, bool purge_invalid_paths) {
  // A fresh file reads 0 here, which is SQLite's default user_version, so it takes the full
  // creation path below.
  auto version = connection.query_int64("PRAGMA user_version");
  if (!version) return std::unexpected(map_sqlite_error(version.error()));

  // The common open: nothing is created or migrated, and only the late columns are checked.
  if (*version == kSourceDbSchemaVersion) {
    if (auto r = ensure_current_columns(connection); !r) return r;
  } else {
    // Tables come first, so the migrations find every table present; on an older file the existing
    // tables keep their old shape at this step.
    if (auto r = mapped(connection.execute_batch(kSourceDbCreateBatch)); !r) return r;
    if (auto r = migrate_source_db_schema(connection); !r) return r;
    // After the migrations, once the indexed columns exist.
    if (auto r = mapped(connection.execute_batch(kSourceDbIndexBatch)); !r) return r;
    // Written last. Any failure above returns before this line, so the file keeps its old version
    // and the next open runs the whole sequence again, which the IF NOT EXISTS statements allow.
    if (auto r = mapped(connection.pragma_update("user_version", kSourceDbSchemaVersion)); !r) return r;
  }
  // Runs on both paths, after the schema is current, and its result becomes the result of the
  // whole call.
  if (purge_invalid_paths) return remove_invalid_wav_paths(connection);
  return {};
}

}  // namespace ombrel_library::sample_sources::db
