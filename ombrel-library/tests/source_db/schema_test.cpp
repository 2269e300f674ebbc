#include <gtest/gtest.h>

#include <set>

#include "sample_sources/db/migrations.h"
#include "sample_sources/db/open.h"
#include "sample_sources/db/schema.h"
#include "source_db/test_support.h"
#include "support/slog.h"

namespace {

using namespace ombrel_library;
using namespace ombrel_library::sample_sources::db;
using test_support::exec;
using test_support::query_int;
using test_support::query_texts;
using test_support::TempDir;

// Opens with the given role and the second argument fixed to false, as every test here does.
std::expected<SourceDb, SourceDbError> open_role(const std::filesystem::path& root, SourceDbRole role) {
  return open_source_db_for_role(root, false, role);
}

// Reads object names of one type from sqlite_master, leaving out SQLite's own 'sqlite_' objects.
// The result is a set, so order plays no part in the comparison.
std::set<std::string> names_of(sqlite::Connection& c, const char* type) {
  auto v = query_texts(c, std::string("SELECT name FROM sqlite_master WHERE type = '") + type +
                              "' AND name NOT LIKE 'sqlite_%'");
  return {v.begin(), v.end()};
}

// A fresh file gets the full table and index set, the version-4 column order of wav_files, and WAL
// journaling.
TEST(SourceDbSchema, NewFileGetsEveryTableAndIndexAtVersionFour) {
  TempDir root;
  auto db = open_role(root.path(), SourceDbRole::UserMetadataWrite);
  ASSERT_TRUE(db) << source_db_error_display(db.error());
  auto& c = db->connection;
  EXPECT_EQ(query_int(c, "PRAGMA user_version"), 4);
  EXPECT_EQ(names_of(c, "table"),
            (std::set<std::string>{"metadata", "wav_files", "source_tags", "wav_file_tags", "analysis_jobs",
                                   "analysis_job_progress_snapshots", "samples", "analysis_features", "features",
                                   "layout_umap", "hdbscan_clusters", "embeddings", "analysis_cache_features",
                                   "analysis_cache_embeddings", "ann_index_meta", "file_ops_journal",
                                   "pending_wav_renames"}));
  EXPECT_EQ(names_of(c, "index"),
            (std::set<std::string>{
                "idx_analysis_jobs_status_created_id", "idx_analysis_jobs_status_sample_id",
                "idx_layout_umap_model_version", "idx_layout_umap_xy", "idx_hdbscan_clusters_set",
                "idx_hdbscan_clusters_cluster_id", "idx_embeddings_model_id", "idx_cache_embeddings_model_id",
                "idx_wav_files_missing", "idx_wav_files_extension", "idx_wav_file_tags_tag_id",
                "idx_pending_wav_renames_hash", "idx_pending_wav_renames_facts",
                "idx_analysis_jobs_source_job_status_created", "idx_analysis_jobs_job_relative_path_status",
                "idx_analysis_jobs_job_status", "idx_file_ops_journal_stage"}));
  // On a new file the columns follow the declared order; a migrated file differs, because columns
  // added later are appended.
  EXPECT_EQ(test_support::column_names(c, "wav_files"),
            (std::vector<std::string>{"path", "file_size", "modified_ns", "tag", "looped", "locked", "sound_type",
                                      "user_tag", "tag_named", "missing", "extension", "last_played_at", "collection",
                                      "content_hash"}));
  EXPECT_EQ(query_texts(c, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});

  // Links follow their rows and must name one.
  exec(c, "INSERT INTO wav_files (path, file_size, modified_ns) VALUES ('a.wav', 1, 1);"
          "INSERT INTO source_tags (normalized_text, display_label) VALUES ('x', 'x');"
          "INSERT INTO wav_file_tags VALUES ('a.wav', 1);");
  // Refusing a link to an absent key needs foreign keys enabled on this connection. Deleting
  // 'a.wav' then takes its link with it, leaving zero.
  EXPECT_FALSE(c.execute_batch("INSERT INTO wav_file_tags VALUES ('nope.wav', 1)"));
  exec(c, "DELETE FROM wav_files WHERE path = 'a.wav'");
  EXPECT_EQ(query_int(c, "SELECT count(*) FROM wav_file_tags"), 0);
}

TEST(SourceDbSchema, ASecondOpenChangesNothingAndVersionSevenComesBack) {
  TempDir root;
  std::int64_t schema_cookie = 0;
  {
    auto db = open_role(root.path(), SourceDbRole::UserMetadataWrite);
    ASSERT_TRUE(db);
    exec(db->connection, "INSERT INTO wav_files (path, file_size, modified_ns, tag, extension) VALUES "
                         "('a.wav', 10, 20, 2, 'wav')");
    // schema_version is SQLite's schema cookie, and each schema change raises it; an equal value
    // after the second open shows that the open ran no DDL.
    schema_cookie = query_int(db->connection, "PRAGMA schema_version");
  }
  {
    auto db = open_role(root.path(), SourceDbRole::UserMetadataWrite);
    ASSERT_TRUE(db);
    EXPECT_EQ(query_int(db->connection, "PRAGMA schema_version"), schema_cookie);  // no DDL ran
    // Marks the file with a version above the highest one the setup creates.
    db->connection.pragma_update("user_version", 7);
  }
  // The third open sees version 7 and brings it back to 4, and the row written on the first open
  // keeps its values.
  auto db = open_role(root.path(), SourceDbRole::UserMetadataWrite);
  ASSERT_TRUE(db);
  EXPECT_EQ(query_int(db->connection, "PRAGMA user_version"), 4);
  EXPECT_EQ(query_int(db->connection, "SELECT tag FROM wav_files WHERE path = 'a.wav' AND file_size = 10"), 2);
}

TEST(SourceDbSchema, OldFilesGainColumnsWithTheirBackfills) {
  TempDir root;
  {
    // open_rw skips the schema setup, so the test can lay down a version-2 file by hand.
    auto c = test_support::open_rw(root / ".ombrel.db");
    exec(c, R"sql(
      CREATE TABLE wav_files (path TEXT PRIMARY KEY, file_size INTEGER NOT NULL, modified_ns INTEGER NOT NULL);
      INSERT INTO wav_files VALUES ('kick.wav', 1, 2), ('Drums/Snare.WAV', 3, 4), ('Loops.Old/kick.wav', 5, 6),
                                   ('kick.01.wav', 7, 8), ('README', 9, 10), ('x.ÄIFF', 11, 12);
      CREATE TABLE analysis_jobs (id INTEGER PRIMARY KEY AUTOINCREMENT, sample_id TEXT NOT NULL,
        job_type TEXT NOT NULL, content_hash TEXT, status TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0,
        created_at INTEGER NOT NULL, last_error TEXT, UNIQUE(sample_id, job_type));
      INSERT INTO analysis_jobs (sample_id, job_type, status, created_at) VALUES
        ('s1::kick.wav', 'analyze_sample', 'pending', 1),
        ('s1::gone.wav', 'analyze_sample', 'pending', 1),
        ('s1::dir/x.wav', 'analyze_sample', 'running', 1),
        ('x.wav', 'other', 'pending', 1),
        ('y.wav', 'other', 'done', 1);
      PRAGMA user_version = 2;
    )sql");
  }
  auto db = open_role(root.path(), SourceDbRole::UserMetadataWrite);
  ASSERT_TRUE(db) << source_db_error_display(db.error());
  auto& c = db->connection;
  EXPECT_EQ(query_int(c, "PRAGMA user_version"), 4);
  // Migrated columns are appended in migration order, so 'missing' comes right after 'tag' here
  // but after 'tag_named' in a new file.
  EXPECT_EQ(test_support::column_names(c, "wav_files"),
            (std::vector<std::string>{"path", "file_size", "modified_ns", "tag", "missing", "looped", "locked",
                                      "sound_type", "user_tag", "tag_named", "content_hash", "extension",
                                      "last_played_at", "collection"}));
  // The same extension rule as the row writer (Unicode lower-casing, not SQL lower()).
  EXPECT_EQ(query_texts(c, "SELECT path || '=' || extension FROM wav_files ORDER BY rowid"),
            (std::vector<std::string>{"kick.wav=wav", "Drums/Snare.WAV=wav", "Loops.Old/kick.wav=wav",
                                      "kick.01.wav=wav", "README=", "x.\u00c4IFF=\u00e4iff"}));
  // All six rows got tag 0, missing 0 and a NULL sound_type. In the extension backfill above, only
  // the part after the last dot of the file name counts: 'Loops.Old/kick.wav' and 'kick.01.wav'
  // give 'wav', and 'README' gives an empty string.
  EXPECT_EQ(query_int(c, "SELECT count(*) FROM wav_files WHERE tag = 0 AND missing = 0 AND sound_type IS NULL"), 6);
  EXPECT_EQ(query_int(c, "SELECT count(*) FROM sqlite_master WHERE name = 'idx_wav_files_extension'"), 1);

  // sample_id is split at '::' into source_id and relative_path. Ids without '::' get empty
  // strings in both, since concatenating a NULL would give NULL rather than '|'.
  EXPECT_EQ(query_texts(c, "SELECT source_id || '|' || relative_path FROM analysis_jobs ORDER BY id"),
            (std::vector<std::string>{"s1|kick.wav", "s1|gone.wav", "s1|dir/x.wav", "|", "|"}));
  // Only the running job gets running_at, and statuses are kept. In the snapshots, analyze_sample
  // counts just kick.wav as pending; gone.wav and dir/x.wav have no wav row. 'other' counts its
  // pending and done jobs.
  EXPECT_EQ(query_texts(c, "SELECT status || ':' || (running_at IS NOT NULL) FROM analysis_jobs ORDER BY id"),
            (std::vector<std::string>{"pending:0", "pending:0", "running:1", "pending:0", "done:0"}));
  // Jobs of "analyze_sample" count only when their file has a row.
  EXPECT_EQ(query_texts(c, "SELECT job_type || ' ' || pending || ' ' || running || ' ' || done || ' ' || failed "
                           "FROM analysis_job_progress_snapshots ORDER BY job_type"),
            (std::vector<std::string>{"analyze_sample 1 0 0 0", "other 1 0 1 0"}));
}

TEST(SourceDbSchema, AFailureHalfWayKeepsTheVersionAndTheNextOpenRepeats) {
  TempDir root;
  {
    // Builds a version-2 file whose 'samples' is a view, so the migration can get partway and then
    // fail.
    auto c = test_support::open_rw(root / ".ombrel.db");
    // `samples` is a view here, so adding its columns fails after the
    // wav_files columns were already added.
    exec(c, "CREATE TABLE wav_files (path TEXT PRIMARY KEY, file_size INTEGER NOT NULL, modified_ns INTEGER NOT NULL);"
            "INSERT INTO wav_files VALUES ('a.wav', 1, 2);"
            "CREATE VIEW samples AS SELECT 1 AS sample_id;"
            "PRAGMA user_version = 2;");
  }
  slog::CaptureGuard capture;
  auto failed = open_role(root.path(), SourceDbRole::UserMetadataWrite);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, SourceDbErrorKind::QueryFailed);
  std::vector<slog::Event> events;  // slow-phase notes may come too on a loaded machine
  // Only Warn-level events on the perf::source_db target are counted.
  for (auto& e : capture.events("perf::source_db")) {
    if (e.level == slog::Level::Warn) events.push_back(e);
  }
  // Two warnings, in order: the failed phase, named 'schema' in its field, then the open as a
  // whole.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].message, "Source DB open phase failed");
  EXPECT_EQ(events[0].field_text("phase"), "schema");
  EXPECT_EQ(events[1].message, "Source DB open failed");
  {
    auto c = test_support::open_rw(root / ".ombrel.db");
    // The version is not raised after the failing step, even though the extension column was
    // already added.
    EXPECT_EQ(query_int(c, "PRAGMA user_version"), 2);
    EXPECT_EQ(query_int(c, "SELECT extension = 'wav' FROM wav_files"), 1);  // the earlier steps stay applied
    // Dropping the view removes the cause of the failure, so the next open can finish.
    exec(c, "DROP VIEW samples");
  }
  // The repeated migration meets an extension column that already exists and still completes,
  // reaching version 4 with the one row kept.
  auto db = open_role(root.path(), SourceDbRole::UserMetadataWrite);
  ASSERT_TRUE(db) << source_db_error_display(db.error());
  EXPECT_EQ(query_int(db->connection, "PRAGMA user_version"), 4);
  EXPECT_EQ(query_int(db->connection, "SELECT count(*) FROM wav_files"), 1);
}

TEST(SourceDbSchema, VersionFourChecksOnlyTheLateColumns) {
  TempDir root;
  {
    auto c = test_support::open_rw(root / ".ombrel.db");
    // Marks a file as version 4 although it holds only base columns.
    exec(c, "CREATE TABLE wav_files (path TEXT PRIMARY KEY, file_size INTEGER NOT NULL, modified_ns INTEGER NOT NULL);"
            "CREATE TABLE pending_wav_renames (path TEXT PRIMARY KEY, file_size INTEGER NOT NULL);"
            "PRAGMA user_version = 4;");
  }
  auto db = open_role(root.path(), SourceDbRole::UserMetadataWrite);
  ASSERT_TRUE(db);
  auto& c = db->connection;
  // Only collection is added to wav_files, not tag or the other columns that earlier steps add, so
  // a version-4 file is taken to have those already.
  EXPECT_EQ(test_support::column_names(c, "wav_files"),
            (std::vector<std::string>{"path", "file_size", "modified_ns", "collection"}));
  // pending_wav_renames gains five late columns, appended after the two it had.
  EXPECT_EQ(test_support::column_names(c, "pending_wav_renames"),
            (std::vector<std::string>{"path", "file_size", "sound_type", "user_tag", "normal_tags", "collection",
                                      "tag_named"}));
  // A complete file runs no ALTER.
  const auto cookie = query_int(c, "PRAGMA schema_version");
  // On the now complete file the column check succeeds, and an unchanged schema_version shows it
  // ran no ALTER.
  ASSERT_TRUE(ensure_current_columns(c));
  EXPECT_EQ(query_int(c, "PRAGMA schema_version"), cookie);
}

TEST(SourceDbSchema, TagTextsMoveIntoTheCatalogue) {
  TempDir root;
  {
    auto c = test_support::open_rw(root / ".ombrel.db");
    // A version-1 file keeps sound types and user tags only as text columns on each row.
    exec(c, R"sql(
      CREATE TABLE wav_files (path TEXT PRIMARY KEY, file_size INTEGER NOT NULL, modified_ns INTEGER NOT NULL,
                              sound_type TEXT, user_tag TEXT);
      INSERT INTO wav_files VALUES ('a.wav', 1, 1, 'kick', '  Big   Room '),
                                   ('b.wav', 1, 1, NULL, 'BIG ROOM'),
                                   ('c.wav', 1, 1, NULL, char(9)),
                                   ('d.wav', 1, 1, NULL, '   ');
      PRAGMA user_version = 1;
    )sql");
  }
  auto db = open_role(root.path(), SourceDbRole::UserMetadataWrite);
  ASSERT_TRUE(db) << source_db_error_display(db.error());
  auto& c = db->connection;
  // Normalized text is lower-cased and trimmed, with inner runs of spaces collapsed, so '  Big
  // Room ' and 'BIG ROOM' share 'big room' and its label keeps a.wav's casing. The tab-only and
  // space-only user tags make no entry, and the sound type 'kick' gets the lower id.
  EXPECT_EQ(query_texts(c, "SELECT normalized_text || '|' || display_label FROM source_tags ORDER BY id"),
            (std::vector<std::string>{"kick|kick", "big room|Big Room"}));
  // a.wav links to both kick and Big Room, b.wav links only to Big Room, and c.wav and d.wav get
  // no links.
  EXPECT_EQ(query_texts(c, "SELECT wft.path || '>' || st.display_label FROM wav_file_tags wft "
                           "JOIN source_tags st ON st.id = wft.tag_id ORDER BY wft.path, st.id"),
            (std::vector<std::string>{"a.wav>kick", "a.wav>Big Room", "b.wav>Big Room"}));
  // Running the copy again adds nothing.
  ASSERT_TRUE(migrate_tag_catalog(c));
  // A second copy leaves 3 links and 2 tags.
  EXPECT_EQ(query_int(c, "SELECT count(*) FROM wav_file_tags"), 3);
  EXPECT_EQ(query_int(c, "SELECT count(*) FROM source_tags"), 2);
}

TEST(SourceDbSchema, MaintenanceOpensPurgeInvalidKeys) {
  TempDir root;
  {
    // A write-role open lets rows with invalid keys, and links to them, be stored.
    auto db = open_role(root.path(), SourceDbRole::UserMetadataWrite);
    ASSERT_TRUE(db);
    exec(db->connection, "INSERT INTO wav_files (path, file_size, modified_ns) VALUES "
                         "('a.wav', 1, 1), ('../b.wav', 1, 1), ('C:/c.wav', 1, 1);"
                         "INSERT INTO source_tags (normalized_text, display_label) VALUES ('t', 't');"
                         "INSERT INTO wav_file_tags VALUES ('a.wav', 1), ('../b.wav', 1), ('C:/c.wav', 1);");
  }
  // The log target of the purge warnings.
  const char* target = "ombrel_library::sample_sources::db::schema::migrations::invalid_paths";
  {
    slog::CaptureGuard capture;
    // A further write-role open keeps all three rows and logs nothing to that target.
    auto db = open_role(root.path(), SourceDbRole::UserMetadataWrite);
    ASSERT_TRUE(db);
    EXPECT_EQ(query_int(db->connection, "SELECT count(*) FROM wav_files"), 3);
    EXPECT_TRUE(capture.events(target).empty());
  }
  slog::CaptureGuard capture;
  // The Maintenance open removes '../b.wav' and 'C:/c.wav' along with their links, leaving only
  // 'a.wav' in both tables.
  auto db = open_role(root.path(), SourceDbRole::Maintenance);
  ASSERT_TRUE(db);
  EXPECT_EQ(query_texts(db->connection, "SELECT path FROM wav_files"), std::vector<std::string>{"a.wav"});
  EXPECT_EQ(query_texts(db->connection, "SELECT path FROM wav_file_tags"), std::vector<std::string>{"a.wav"});
  const auto events = capture.events(target);
  // There is one Warn per removed key, in the byte order of the keys.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].level, slog::Level::Warn);
  EXPECT_EQ(events[0].message, "Removing wav row with invalid relative path: ../b.wav");
  EXPECT_EQ(events[1].message, "Removing wav row with invalid relative path: C:/c.wav");
}

}  // namespace
