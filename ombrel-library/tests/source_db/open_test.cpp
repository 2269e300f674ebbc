/*
 * Tests how a source folder's database is opened for each role: roots that are not folders, a
 * missing file under the read role, the legacy file name being read in place and then moved
 * together with its -wal and -shm files by a write open, the refusal of write opens in
 * user-library folders, the thresholds of slow-open telemetry, and a file that is not a database
 * being left byte for byte unchanged. Effects are observed through directory listings, a
 * `slog::CaptureGuard` that collects log events, and direct SQL on the files through test_support.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "diagnostics/db_debug.h"
#include "sample_sources/db/open.h"
#include "sample_sources/db/read.h"
#include "sample_sources/db/telemetry.h"
#include "source_db/test_support.h"
#include "support/slog.h"

namespace {

using namespace ombrel_library;
using namespace ombrel_library::sample_sources::db;
using namespace std::chrono_literals;
using test_support::exec;
using test_support::query_int;
using test_support::TempDir;
namespace fs = std::filesystem;

// Only the names of the entries directly in `dir`; as a set they compare without depending on
// iteration order.
std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Makes `<dir>/<name>` a WAL database whose rows live only in its -wal file,
// with the -wal and -shm files beside it (copied while the writer is open).
void make_wal_database(const fs::path& staging, const fs::path& dir, const std::string& name,
                       const std::string& table) {
  // With automatic checkpoints off, the table and its row stay in the -wal file, and the copies
  // are taken while `c` is still open, so the copied main file lacks them and the side files must
  // travel with it.
  const fs::path src = staging / "src.db";
  auto c = test_support::open_rw(src);
  exec(c, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE " + table +
              "(v); INSERT INTO " + table + " VALUES (7);");
  fs::copy_file(src, dir / name);
  fs::copy_file(fs::path(src.string() + "-wal"), dir / (name + "-wal"));
  fs::copy_file(fs::path(src.string() + "-shm"), dir / (name + "-shm"));
}

TEST(SourceDbOpen, RootsThatAreNoFoldersAndMissingFiles) {
  TempDir dir;
  test_support::write_file(dir / "file", "x");
  // The capture is installed before any open, so the final check sees every event these failed
  // opens might log.
  slog::CaptureGuard capture;
  // A missing path and a plain file both give SourceNotDirectory under both roles, even though the
  // second argument is true.
  for (const fs::path& root : {dir / "missing", dir / "file"}) {
    for (auto role : {SourceDbRole::UiRead, SourceDbRole::UserMetadataWrite}) {
      auto db = open_source_db_for_role(root, true, role);
      ASSERT_FALSE(db);
      EXPECT_EQ(db.error().kind, SourceDbErrorKind::SourceNotDirectory);
      EXPECT_EQ(source_db_error_display(db.error()), "Source folder is not a directory: " + root.string());
    }
  }
  const fs::path empty = dir / "empty";
  fs::create_directory(empty);
  // The read role does not create a database: it fails with ReadOnlyMissingFile naming the current
  // file name, and leaves the folder empty.
  auto db = open_source_db_for_role(empty, true, SourceDbRole::UiRead);
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().kind, SourceDbErrorKind::ReadOnlyMissingFile);
  EXPECT_EQ(db.error().path, empty / ".ombrel.db");
  EXPECT_TRUE(listing(empty).empty());
  EXPECT_TRUE(capture.events().empty());
}

TEST(SourceDbOpen, LegacyFileIsReadInPlaceAndMovedByAWrite) {
  TempDir staging, root;
  make_wal_database(staging.path(), root.path(), ".ombrel_samples.db", "legacy");
  const auto before = listing(root.path());
  {
    // A read-role open uses the legacy file under its old name and reports that path in `db_path`.
    auto db = open_source_db_for_role(root.path(), false, SourceDbRole::UiRead);
    ASSERT_TRUE(db) << source_db_error_display(db.error());
    EXPECT_EQ(db->db_path, root / ".ombrel_samples.db");
    EXPECT_EQ(db->role_label, "ui_read");
    EXPECT_EQ(query_int(db->connection, "SELECT v FROM legacy"), 7);
  }
  // The read-only open neither renamed nor added nor removed any file.
  EXPECT_EQ(listing(root.path()), before);

  // A write-role open moves the legacy file to the current name and upgrades it to version 4.
  auto db = open_source_db_for_role(root.path(), false, SourceDbRole::UserMetadataWrite);
  ASSERT_TRUE(db) << source_db_error_display(db.error());
  EXPECT_EQ(db->db_path, root / ".ombrel.db");
  // The row lived only in the log: it survived because the log moved along.
  EXPECT_EQ(query_int(db->connection, "SELECT v FROM legacy"), 7);
  EXPECT_EQ(query_int(db->connection, "PRAGMA user_version"), 4);
  // None of the three legacy files remains after the move.
  EXPECT_FALSE(fs::exists(root / ".ombrel_samples.db"));
  EXPECT_FALSE(fs::exists(root / ".ombrel_samples.db-wal"));
  EXPECT_FALSE(fs::exists(root / ".ombrel_samples.db-shm"));
}

TEST(SourceDbOpen, LegacyRenameDropsStaleSideFilesOfAnotherDatabase) {
  TempDir staging, other_staging, root, scratch;
  {
    // A legacy database with no side files of its own.
    auto c = test_support::open_rw(root / ".ombrel_samples.db");
    exec(c, "CREATE TABLE legacy(v); INSERT INTO legacy VALUES (1);");
  }
  // A log left behind by some other database under the current name.
  make_wal_database(other_staging.path(), scratch.path(), "foreign.db", "foreign_rows");
  // Side files from a different database sit under the current name; if the move kept them, SQLite
  // could apply that foreign log to the moved file.
  fs::copy_file(scratch / "foreign.db-wal", root / ".ombrel.db-wal");
  fs::copy_file(scratch / "foreign.db-shm", root / ".ombrel.db-shm");

  auto db = open_source_db_for_role(root.path(), false, SourceDbRole::UserMetadataWrite);
  ASSERT_TRUE(db) << source_db_error_display(db.error());
  EXPECT_EQ(query_int(db->connection, "SELECT v FROM legacy"), 1);
  // The foreign table is absent and the integrity check passes, so the stale log was not applied
  // to the moved file.
  EXPECT_EQ(query_int(db->connection, "SELECT count(*) FROM sqlite_master WHERE name = 'foreign_rows'"), 0);
  EXPECT_EQ(test_support::query_texts(db->connection, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

TEST(SourceDbOpen, BothFilesPresentLeavesTheLegacyFileAlone) {
  TempDir root;
  // The first open creates the current file; once a legacy file appears beside it, the second open
  // uses the current file and must not touch the legacy bytes.
  ASSERT_TRUE(open_source_db_for_role(root.path(), false, SourceDbRole::UserMetadataWrite));
  test_support::write_file(root / ".ombrel_samples.db", "legacy bytes");
  ASSERT_TRUE(open_source_db_for_role(root.path(), false, SourceDbRole::UserMetadataWrite));
  EXPECT_EQ(test_support::read_file(root / ".ombrel_samples.db"), "legacy bytes");
}

TEST(SourceDbOpen, UserLibraryFoldersAreRefusedForWritesOnly) {
  TempDir dir;
  const fs::path home = dir / "home";
  for (const char* sub : {"Music/Drums", "OneDrive/Kits", "DOWNLOADS/x", "Samples/Music", "musicx"}) {
    fs::create_directories(home / sub);
  }
  fs::create_directories(dir / "outside/Music");
  // HOME points at the temporary home for this test and is restored when the guard leaves scope.
  test_support::EnvGuard env("HOME", home.string());
  struct Case {
    fs::path root;
    bool like;
  };
  // Music, OneDrive and Downloads directly under home, in any letter case, and the folders below
  // them count as library-like; a deeper Music folder, a name that only begins with "music", home
  // itself and a Music folder outside home do not, and ".." is resolved before the check.
  const Case cases[] = {
      {home / "Music/Drums", true},   {home / "OneDrive/Kits", true}, {home / "DOWNLOADS/x", true},
      {home / "Music", true},         {home / "Samples/Music", false}, {home / "musicx", false},
      {home, false},                  {dir / "outside/Music", false},  {home / "Samples/../Music/Drums", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root.string());
    EXPECT_EQ(is_user_library_like_path(c.root), c.like);
    auto refused = open_source_db_for_role(c.root, false, SourceDbRole::UserMetadataWrite);
    if (c.like) {
      ASSERT_FALSE(refused);
      EXPECT_EQ(source_db_error_display(refused.error()),
                "Refusing to write `.ombrel.db` in user-library-like path: " + c.root.string() +
                    "; set OMBREL_ALLOW_USER_LIBRARY_DB_WRITE=1 to allow this");
      // Passing true as the second argument lets the write open through in a library-like folder.
      EXPECT_TRUE(open_source_db_for_role(c.root, true, SourceDbRole::UserMetadataWrite));
    } else {
      EXPECT_TRUE(refused);
    }
    // Reading is never refused (the folders now hold a database).
    EXPECT_TRUE(open_source_db_for_role(c.root, false, SourceDbRole::UiRead));
  }
  {
    // With HOME, HOMEDRIVE and USERPROFILE all unset, no home folder is known, so no path is
    // library-like.
    test_support::EnvGuard unset("HOME", std::nullopt);
    test_support::EnvGuard drive("HOMEDRIVE", std::nullopt);
    test_support::EnvGuard profile("USERPROFILE", std::nullopt);
    EXPECT_FALSE(is_user_library_like_path(home / "Music/Drums"));
  }
}

TEST(SourceDbOpen, TelemetryThresholds) {
  // Debug events are enabled for the rest of the test and switched off again when `debug_on`
  // leaves scope, even after a failed assertion returns early.
  struct DebugOn {
    DebugOn() { diagnostics::set_db_debug_events_enabled(true); }
    ~DebugOn() { diagnostics::set_db_debug_events_enabled(false); }
  } debug_on;
  // These paths are only written into log fields; the report functions do not open them.
  const fs::path root = "/src", db = "/src/.ombrel.db";
  struct Case {
    const char* what;
    bool phase;  // else total
    const char* label;
    bool read_only;
    std::chrono::nanoseconds elapsed;
    const char* message;  // nullptr: no event
  };
  // A phase is slow from 15 ms on, except under the job_worker role where even 900 ms logs
  // nothing; a total is slow from 40 ms on, while for job_worker 100 ms stays silent and 150 ms is
  // reported.
  const Case cases[] = {
      {"phase under 15 ms", true, "ui_read", true, 14999999ns, nullptr},
      {"phase at 15 ms", true, "ui_read", true, 15ms, "Source DB open phase was slow"},
      {"phase of a second", true, "user_metadata_write", false, 1s, "Source DB open phase was slow"},
      {"job worker phase", true, "job_worker", false, 900ms, nullptr},
      {"total under 40 ms", false, "user_metadata_write", false, 39ms, nullptr},
      {"total at 40 ms", false, "ui_read", true, 40ms, "Source DB open completed"},
      {"job worker total of 100 ms", false, "job_worker", false, 100ms, nullptr},
      {"job worker total of 150 ms", false, "job_worker", false, 150ms, "Source DB open completed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh capture for each case, so only the events of this one call are counted.
    slog::CaptureGuard capture;
    if (c.phase) {
      report_source_db_open_phase(root, db, c.label, "pragmas", c.read_only, c.elapsed, nullptr);
    } else {
      report_source_db_open_total(root, db, c.label, c.read_only, c.elapsed, nullptr);
    }
    const auto events = capture.events();
    if (!c.message) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    // Each slow report logs two events: the generic database debug event first, then the Info
    // event on the perf target.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].message, "Database debug event");
    EXPECT_EQ(events[0].field_text("outcome"), "slow");
    // The phase name is appended to "source_db.open." for a phase report, while a total report
    // always uses "source_db.open_total".
    EXPECT_EQ(events[0].field_text("operation"), c.phase ? "source_db.open.pragmas" : "source_db.open_total");
    EXPECT_EQ(events[1].target, "perf::source_db");
    EXPECT_EQ(events[1].level, slog::Level::Info);
    EXPECT_EQ(events[1].message, c.message);
    EXPECT_EQ(events[1].field_text("mode"), c.label);
    // elapsed_ms holds whole milliseconds by integer division, so 1s gives "1000" and 15ms gives
    // "15".
    EXPECT_EQ(events[1].field_text("elapsed_ms"), std::to_string(c.elapsed / 1ms));
    EXPECT_EQ(events[1].field_text("db_path"), "/src/.ombrel.db");
  }
  slog::CaptureGuard capture;
  const auto busy = SourceDbError::busy();
  // With an error passed in, even 1 ms under job_worker is reported: as a Warn failure whose busy
  // flag is set and whose error text is the display text of the busy error.
  report_source_db_open_phase(root, db, "job_worker", "schema", false, 1ms, &busy);
  const auto events = capture.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].field_text("operation"), "source_db.open.schema");
  EXPECT_EQ(events[0].field_text("error"), "Database is busy, please retry");
  EXPECT_EQ(events[1].level, slog::Level::Warn);
  EXPECT_EQ(events[1].message, "Source DB open phase failed");
  EXPECT_EQ(events[1].field_text("busy"), "true");
  EXPECT_EQ(events[1].field_text("phase"), "schema");
}

TEST(SourceDbOpen, AFileThatIsNoDatabaseIsNeverChanged) {
  TempDir root;
  // 8192 bytes of 'Z' do not form an SQLite header, so any open or query of the file must fail.
  const std::string bytes(8192, 'Z');
  test_support::write_file(root / ".ombrel.db", bytes);
  const auto before = listing(root.path());

  auto read = open_source_db_for_role(root.path(), false, SourceDbRole::UiRead);
  // The read open may fail at once or only at the first query, depending on when the header is
  // first read; either way the message must be the same.
  if (read) {
    auto rows = list_wav_rows(*read);
    ASSERT_FALSE(rows);
    EXPECT_EQ(source_db_error_display(rows.error()), "Database query failed: file is not a database");
  } else {
    EXPECT_EQ(source_db_error_display(read.error()), "Database query failed: file is not a database");
  }
  slog::CaptureGuard capture;
  // The write open fails with QueryFailed and logs exactly one phase failure and one overall open
  // failure.
  auto write = open_source_db_for_role(root.path(), false, SourceDbRole::UserMetadataWrite);
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().kind, SourceDbErrorKind::QueryFailed);
  EXPECT_EQ(source_db_error_display(write.error()), "Database query failed: file is not a database");
  EXPECT_EQ(capture.count("Source DB open phase failed"), 1u);
  EXPECT_EQ(capture.count("Source DB open failed"), 1u);

  // The bytes and the folder listing are unchanged, so the failed opens neither rewrote nor
  // renamed the file and left no side files behind.
  EXPECT_EQ(test_support::read_file(root / ".ombrel.db"), bytes);
  EXPECT_EQ(listing(root.path()), before);
}

}  // namespace
