/*
 * Checks the library database schema: the tables, indexes and columns that the first library
 * operation creates, the connection settings open_library_db applies, and how older table layouts
 * are migrated on open. Each test uses AppDir, so library.db lands in a temporary folder of its
 * own. Setup and inspection go through a separate raw connection from open_file, while the code
 * under test opens its own. The tests show that a migration leaves a second open with nothing to
 * do, and that a failed rebuild leaves the old table as it was. Open failures and the table and
 * column probes are covered too.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "diagnostics/db_debug.h"
#include "library_test_support.h"
#include "sample_sources/library/library.h"
#include "sample_sources/library/schema_checks.h"
#include "support/slog.h"

namespace {

namespace lib = ombrel_library::sample_sources::library;
using library_test::AppDir;
using library_test::columns;
using library_test::exec;
using library_test::open_file;
using library_test::rows;
using Strings = std::vector<std::string>;

const std::map<std::string, Strings> kCurrentColumns = {
    {"metadata", {"key", "value"}},
    {"sources", {"id", "root", "sort_order"}},
    {"analysis_jobs",
     {"id", "sample_id", "job_type", "content_hash", "status", "attempts", "created_at", "last_error"}},
    {"samples",
     {"sample_id", "content_hash", "size", "mtime_ns", "duration_seconds", "sr_used", "analysis_version", "bpm",
      "long_sample_mark"}},
    {"analysis_features", {"sample_id", "content_hash", "features"}},
    {"features", {"sample_id", "feat_version", "vec_blob", "light_dsp_blob", "rms", "computed_at"}},
    {"layout_umap", {"sample_id", "model_id", "umap_version", "x", "y", "created_at"}},
    {"hdbscan_clusters", {"sample_id", "model_id", "method", "umap_version", "cluster_id", "created_at"}},
    {"embeddings", {"sample_id", "model_id", "dim", "dtype", "l2_normed", "vec", "created_at"}},
    {"analysis_cache_features",
     {"content_hash", "analysis_version", "feat_version", "vec_blob", "light_dsp_blob", "rms", "computed_at",
      "duration_seconds", "sr_used"}},
    {"analysis_cache_embeddings",
     {"content_hash", "analysis_version", "model_id", "dim", "dtype", "l2_normed", "vec", "created_at"}},
    {"ann_index_meta", {"model_id", "index_path", "count", "params_json", "updated_at"}},
};

TEST(LibrarySchema, FirstOperationCreatesEveryObjectAndASecondOpenChangesNothing) {
  AppDir app;
  // On a fresh directory, a load creates the file and the whole schema and returns an empty list
  // of sources.
  auto loaded = lib::load_library_state();
  ASSERT_TRUE(loaded) << loaded.error().display();
  EXPECT_TRUE(loaded->empty());

  auto c = open_file(app.db_path());
  // ORDER BY name sorts plain text, so indexes appear among the tables. SQLite's own sqlite_
  // objects are left out.
  EXPECT_EQ(rows(c, "SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"),
            (Strings{"table analysis_cache_embeddings", "table analysis_cache_features", "table analysis_features",
                     "table analysis_jobs", "table ann_index_meta", "table embeddings", "table features",
                     "table hdbscan_clusters", "index idx_analysis_jobs_status_created_id",
                     "index idx_analysis_jobs_status_sample_id", "index idx_cache_embeddings_model_id",
                     "index idx_embeddings_model_id", "index idx_hdbscan_clusters_cluster_id",
                     "index idx_hdbscan_clusters_set", "index idx_layout_umap_model_version",
                     "index idx_layout_umap_xy", "table layout_umap", "table metadata", "table samples",
                     "table sources"}));
  for (const auto& [table, expected] : kCurrentColumns) EXPECT_EQ(columns(c, table), expected) << table;
  // WAL mode is stored in the file, so the raw connection sees it as well, and user_version stays
  // 0.
  EXPECT_EQ(rows(c, "PRAGMA journal_mode"), Strings{"wal"});
  EXPECT_EQ(rows(c, "PRAGMA user_version"), Strings{"0"});

  // Any ALTER or rebuild would move the schema version.
  const Strings version = rows(c, "PRAGMA schema_version");
  const Strings schema = rows(c, "SELECT sql FROM sqlite_master ORDER BY name");
  // A second open through the library code, on a file that is already current.
  auto db = lib::open_library_db();
  ASSERT_TRUE(db) << db.error().display();
  EXPECT_EQ(rows(db->connection, "PRAGMA foreign_keys"), Strings{"1"});
  EXPECT_EQ(rows(db->connection, "PRAGMA busy_timeout"), Strings{"5000"});
  EXPECT_EQ(rows(db->connection, "PRAGMA cache_size"), Strings{"-64000"});
  EXPECT_EQ(rows(db->connection, "PRAGMA wal_autocheckpoint"), Strings{"4096"});
  EXPECT_EQ(rows(db->connection, "PRAGMA journal_size_limit"), Strings{"67108864"});
  // Read on the raw connection c, which was opened before the second open, so the schema version
  // and text are compared across it.
  EXPECT_EQ(rows(c, "PRAGMA schema_version"), version);
  EXPECT_EQ(rows(c, "SELECT sql FROM sqlite_master ORDER BY name"), schema);
}

TEST(LibrarySchema, OlderTablesAreBroughtUpToDate) {
  struct Case {
    std::string name;
    std::string setup;                // run on a fresh file before the first open
    std::string table;                // then checked: its columns
    Strings columns;
    std::string query;                // and these rows
    Strings rows;
  };
  // hex() turns blob values into comparable text; SQLite writes it in uppercase.
  const std::string kEmbeddingRow =
      "SELECT sample_id, model_id, dim, dtype, l2_normed, hex(vec), created_at FROM embeddings ORDER BY sample_id";
  // Trace of the first case: the table has only vec_blob, so it is rebuilt; vec takes vec_blob's
  // bytes, and dtype, l2_normed and created_at get f32, 1 and 0. ('s1','clap',3,x'0102') therefore
  // reads back as s1|clap|3|f32|1|0102|0. When vec and vec_blob both exist, the rebuild takes
  // vec_blob (CC), resets dtype and l2_normed, and drops the old vec. An existing created_at of 99
  // becomes 0. Columns added to samples, analysis_jobs and features are appended after the
  // existing ones, and samples never gains long_sample_mark this way.
  const std::vector<Case> cases = {
      {"embeddings with the blob column only are rebuilt with the defaults",
       "CREATE TABLE embeddings (sample_id TEXT PRIMARY KEY, model_id TEXT NOT NULL, dim INTEGER NOT NULL,"
       " vec_blob BLOB NOT NULL) WITHOUT ROWID;"
       "INSERT INTO embeddings VALUES ('s1', 'clap', 3, x'0102'), ('s2', 'other', 512, x'ff');",
       "embeddings", kCurrentColumns.at("embeddings"), kEmbeddingRow,
       {"s1|clap|3|f32|1|0102|0", "s2|other|512|f32|1|FF|0"}},
      {"embeddings lacking only created_at gain it with 0",
       "CREATE TABLE embeddings (sample_id TEXT PRIMARY KEY, model_id TEXT NOT NULL, dim INTEGER NOT NULL,"
       " dtype TEXT NOT NULL, l2_normed INTEGER NOT NULL, vec BLOB NOT NULL) WITHOUT ROWID;"
       "INSERT INTO embeddings VALUES ('s1', 'clap', 2, 'f16', 0, x'aa'), ('s2', 'clap', 2, 'f32', 1, x'bb');",
       "embeddings", kCurrentColumns.at("embeddings"), kEmbeddingRow,
       {"s1|clap|2|f16|0|AA|0", "s2|clap|2|f32|1|BB|0"}},
      {"embeddings without created_at but with the blob column are rebuilt",
       "CREATE TABLE embeddings (sample_id TEXT PRIMARY KEY, model_id TEXT NOT NULL, dim INTEGER NOT NULL,"
       " dtype TEXT NOT NULL, l2_normed INTEGER NOT NULL, vec BLOB, vec_blob BLOB) WITHOUT ROWID;"
       "INSERT INTO embeddings VALUES ('s1', 'clap', 2, 'f16', 0, x'aa', x'cc');",
       "embeddings", kCurrentColumns.at("embeddings"), kEmbeddingRow, {"s1|clap|2|f32|1|CC|0"}},
      {"embeddings with created_at and the blob column are rebuilt",
       "CREATE TABLE embeddings (sample_id TEXT PRIMARY KEY, model_id TEXT NOT NULL, dim INTEGER NOT NULL,"
       " vec_blob BLOB NOT NULL, created_at INTEGER NOT NULL) WITHOUT ROWID;"
       "INSERT INTO embeddings VALUES ('s1', 'clap', 4, x'dd', 99);",
       "embeddings", kCurrentColumns.at("embeddings"), kEmbeddingRow, {"s1|clap|4|f32|1|DD|0"}},
      {"samples gain bpm but not the long-sample mark",
       "CREATE TABLE samples (sample_id TEXT PRIMARY KEY, content_hash TEXT NOT NULL, size INTEGER NOT NULL,"
       " mtime_ns INTEGER NOT NULL, duration_seconds REAL, sr_used INTEGER, analysis_version TEXT);"
       "INSERT INTO samples VALUES ('a', 'h', 1, 2, 0.5, 44100, 'v1');",
       "samples",
       {"sample_id", "content_hash", "size", "mtime_ns", "duration_seconds", "sr_used", "analysis_version", "bpm"},
       "SELECT sample_id, sr_used, analysis_version, bpm FROM samples", {"a|44100|v1|<null>"}},
      {"samples missing several columns gain them in order",
       "CREATE TABLE samples (sample_id TEXT PRIMARY KEY, content_hash TEXT NOT NULL, size INTEGER NOT NULL,"
       " mtime_ns INTEGER NOT NULL, bpm REAL);",
       "samples",
       {"sample_id", "content_hash", "size", "mtime_ns", "bpm", "duration_seconds", "sr_used", "analysis_version"},
       "SELECT count(*) FROM samples", {"0"}},
      {"analysis jobs gain the content hash",
       "CREATE TABLE analysis_jobs (id INTEGER PRIMARY KEY AUTOINCREMENT, sample_id TEXT NOT NULL,"
       " job_type TEXT NOT NULL, status TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0,"
       " created_at INTEGER NOT NULL, last_error TEXT, UNIQUE(sample_id, job_type));"
       "INSERT INTO analysis_jobs (sample_id, job_type, status, created_at) VALUES ('a', 'bpm', 'queued', 7);",
       "analysis_jobs",
       {"id", "sample_id", "job_type", "status", "attempts", "created_at", "last_error", "content_hash"},
       "SELECT sample_id, status, content_hash FROM analysis_jobs", {"a|queued|<null>"}},
      {"features and the feature cache gain their two columns",
       "CREATE TABLE features (sample_id TEXT PRIMARY KEY, feat_version INTEGER NOT NULL,"
       " vec_blob BLOB NOT NULL, computed_at INTEGER NOT NULL) WITHOUT ROWID;"
       "CREATE TABLE analysis_cache_features (content_hash TEXT PRIMARY KEY, analysis_version TEXT NOT NULL,"
       " feat_version INTEGER NOT NULL, vec_blob BLOB NOT NULL, computed_at INTEGER NOT NULL,"
       " duration_seconds REAL NOT NULL, sr_used INTEGER NOT NULL, rms REAL) WITHOUT ROWID;",
       "features", {"sample_id", "feat_version", "vec_blob", "computed_at", "light_dsp_blob", "rms"},
       "SELECT group_concat(name) FROM pragma_table_info('analysis_cache_features')",
       {"content_hash,analysis_version,feat_version,vec_blob,computed_at,duration_seconds,sr_used,rms,"
        "light_dsp_blob"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppDir app;
    {
      // The setup connection closes at the end of the block, before the library opens the file.
      auto file = open_file(app.db_path());
      exec(file, c.setup);
    }
    for (int round = 0; round < 2; ++round) {  // the second open must leave the result as it is
      auto db = lib::open_library_db();
      ASSERT_TRUE(db) << db.error().display();
    }
    auto file = open_file(app.db_path());
    EXPECT_EQ(columns(file, c.table), c.columns);
    EXPECT_EQ(rows(file, c.query), c.rows);
    // Every migrated file ends with the embeddings model index and with no leftover table named
    // embeddings_new.
    EXPECT_EQ(rows(file, "SELECT count(*) FROM sqlite_master WHERE name = 'idx_embeddings_model_id'"), Strings{"1"});
    EXPECT_EQ(rows(file, "SELECT count(*) FROM sqlite_master WHERE name = 'embeddings_new'"), Strings{"0"});
  }
}

// A table with neither vec nor vec_blob cannot be rebuilt, because the copy fails on the missing
// column. The open returns QueryFailed with SQLite's message, and the unchanged columns and row,
// together with the absence of embeddings_new, show the attempt was undone.
TEST(LibrarySchema, AnEmbeddingsTableThatCannotBeRebuiltFailsTheOpenAndStaysAsItWas) {
  AppDir app;
  {
    auto file = open_file(app.db_path());
    exec(file,
         "CREATE TABLE embeddings (sample_id TEXT PRIMARY KEY, model_id TEXT NOT NULL, dim INTEGER NOT NULL,"
         " created_at INTEGER NOT NULL) WITHOUT ROWID;"
         "INSERT INTO embeddings VALUES ('s1', 'clap', 4, 5);");
  }
  auto db = lib::open_library_db();
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().kind, lib::LibraryError::Kind::QueryFailed);
  EXPECT_EQ(db.error().display(), "Library database query failed: no such column: vec_blob");
  auto file = open_file(app.db_path());
  EXPECT_EQ(columns(file, "embeddings"), (Strings{"sample_id", "model_id", "dim", "created_at"}));
  EXPECT_EQ(rows(file, "SELECT * FROM embeddings"), Strings{"s1|clap|4|5"});
  EXPECT_EQ(rows(file, "SELECT count(*) FROM sqlite_master WHERE name = 'embeddings_new'"), Strings{"0"});
}

struct DebugEventsOn {
  // Turns database debug events on for its scope, so the test can show that these failures emit no
  // timing event even when events are allowed.
  DebugEventsOn() { ombrel_library::diagnostics::set_db_debug_events_enabled(true); }
  ~DebugEventsOn() { ombrel_library::diagnostics::set_db_debug_events_enabled(false); }
};

TEST(LibrarySchema, OpenFailuresGiveTheLibraryTextsAndNoTimingEvent) {
  ombrel_testing::TempDir dir;
  {
    // One regular file to place an app directory under, and a folder named library.db so the
    // database file itself cannot be opened.
    std::ofstream(dir / "plain-file") << "x";
    std::filesystem::create_directories(dir / "db-is-a-folder" / "library.db");
  }
  struct Case {
    std::string name;
    // base, profile and app_dir feed the three ScopedThreadOverrides arguments in that order;
    // nullopt leaves that part unset.
    std::optional<std::filesystem::path> base;
    std::optional<std::string> profile;
    std::optional<std::filesystem::path> app_dir;
    lib::LibraryError::Kind kind;
    std::string text;
  };
  // A profile with a slash is refused as InvalidProfile. An app dir below a regular file fails in
  // CreateDir with the system message. A folder in place of library.db gets past directory
  // creation but fails to open as a database.
  const std::vector<Case> cases = {
      {"invalid profile", dir.path(), "bad/name", std::nullopt, lib::LibraryError::Kind::InvalidProfile,
       "Invalid library persistence profile 'bad/name'"},
      {"application directory under a file", std::nullopt, std::nullopt, dir / "plain-file" / "app",
       lib::LibraryError::Kind::CreateDir,
       "Could not create library directory " + (dir / "plain-file" / "app").string() + ": Not a directory"},
      {"library.db is a folder", std::nullopt, std::nullopt, dir / "db-is-a-folder",
       lib::LibraryError::Kind::QueryFailed, "Library database query failed: unable to open database file"},
  };
  DebugEventsOn events_on;
  // Open, load and save are each checked, and all three report the same error text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ombrel_library::app_dirs::ScopedThreadOverrides overrides(c.base, c.profile, c.app_dir);
    slog::CaptureGuard capture;
    auto db = lib::open_library_db();
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().kind, c.kind);
    EXPECT_EQ(db.error().display(), c.text);
    auto loaded = lib::load_library_state();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().display(), c.text);
    const std::vector<ombrel_library::sample_sources::SampleSource> none;
    auto saved = lib::save_library_state(none);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().display(), c.text);
    // Even with the switch on, none of these failures produces a debug event.
    EXPECT_TRUE(capture.events(ombrel_library::diagnostics::kDbDebugTarget).empty());
  }
}

// library_table_exists counts only tables, so an index name gives false. A name containing quotes
// is matched literally and finds nothing. The value_or defaults make an error fail the check as
// well. library_table_columns returns an empty set, not an error, for a table that does not exist.
TEST(LibrarySchema, ProbesOfTablesAndColumns) {
  AppDir app;
  auto db = lib::open_library_db();
  ASSERT_TRUE(db) << db.error().display();
  EXPECT_EQ(lib::library_table_exists(*db, "sources").value_or(false), true);
  EXPECT_EQ(lib::library_table_exists(*db, "idx_embeddings_model_id").value_or(true), false);  // an index
  EXPECT_EQ(lib::library_table_exists(*db, "sources' OR '1'='1").value_or(true), false);
  auto cols = lib::library_table_columns(*db, "sources");
  ASSERT_TRUE(cols);
  EXPECT_EQ(*cols, (std::set<std::string>{"id", "root", "sort_order"}));
  auto none = lib::library_table_columns(*db, "no_such_table");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
