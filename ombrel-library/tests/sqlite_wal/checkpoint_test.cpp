/*
 * Tests the WAL checkpoint policy. run_wal_checkpoint_policy_with checks the size of the -wal file
 * beside a database and tries a passive checkpoint once it reaches kLargeWalBytes, logging the
 * outcome under sqlite_wal::kTarget. A WalCheckpointAttempts object shared across calls spaces
 * attempts per database path. A FakeClock passed in as a function makes that spacing and the
 * elapsed times exact. Sparse -wal files give the needed sizes without writing data.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "sample_sources/db/open.h"
#include "source_db/test_support.h"
#include "sqlite_wal/checkpoint.h"
#include "support/slog.h"

namespace {

using namespace ombrel_library;
using namespace std::chrono_literals;
using test_support::TempDir;
using sqlite_wal::Clock;
namespace fs = std::filesystem;

// A source database in WAL mode with no connection left open.
fs::path make_wal_db(const fs::path& root) {
  // The SourceDb is destroyed on return, so only its path is kept and no connection stays open.
  auto db = sample_sources::db::open_source_db_for_role(root, true, sample_sources::db::SourceDbRole::UserMetadataWrite);
  EXPECT_TRUE(db);
  return db->db_path;
}

// A sparse -wal file of the given size (an invalid log that SQLite treats as empty).
void make_sparse_wal(const fs::path& db_path, std::uint64_t size) {
  const fs::path wal = db_path.string() + "-wal";
  test_support::write_file(wal, "");
  // truncate extends the empty file to size bytes without writing any data.
  ASSERT_EQ(::truncate(wal.c_str(), static_cast<off_t>(size)), 0);
}

struct FakeClock {
  // The clock starts at a fixed point and moves only when a test changes now, so elapsed time
  // reads as zero otherwise.
  Clock::time_point now = Clock::time_point(1000h);
  std::function<Clock::time_point()> fn() {
    // The lambda captures this, so the FakeClock must outlive every use of the returned function.
    return [this] { return now; };
  }
};

std::size_t evaluations(const slog::CaptureGuard& capture) {
  return capture.count("Evaluated WAL checkpoint policy", sqlite_wal::kTarget);
}

TEST(WalCheckpointPolicy, RunsFromThirtyTwoMebibytes) {
  TempDir root;
  const fs::path db = make_wal_db(root.path());
  sqlite_wal::WalCheckpointAttempts attempts;
  FakeClock clock;
  {
    slog::CaptureGuard capture;
    // Calls under the threshold log nothing and do not start the spacing window: the next call at
    // the same clock time still attempts.
    sqlite_wal::run_wal_checkpoint_policy_with(db, "source_db", "user_metadata_write", attempts, clock.fn());
    make_sparse_wal(db, sqlite_wal::kLargeWalBytes - 1);
    sqlite_wal::run_wal_checkpoint_policy_with(db, "source_db", "user_metadata_write", attempts, clock.fn());
    EXPECT_TRUE(capture.events().empty());
  }
  make_sparse_wal(db, sqlite_wal::kLargeWalBytes);
  slog::CaptureGuard capture;
  sqlite_wal::run_wal_checkpoint_policy_with(db, "source_db", "user_metadata_write", attempts, clock.fn());
  const auto events = capture.events(sqlite_wal::kTarget);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, "Evaluated WAL checkpoint policy");
  EXPECT_EQ(events[0].level, slog::Level::Info);
  // 33554432 is 32 << 20, the threshold exactly; elapsed_ms is 0 because the fake clock never
  // moved.
  const std::pair<const char*, const char*> fields[] = {
      {"action", "wal_checkpoint"}, {"database_kind", "source_db"}, {"role", "user_metadata_write"},
      {"mode", "passive"},          {"wal_bytes_before", "33554432"}, {"busy", "false"},
      {"elapsed_ms", "0"},
  };
  for (const auto& [name, value] : fields) EXPECT_EQ(events[0].field_text(name), value) << name;
  EXPECT_TRUE(fs::exists(db));
}

TEST(WalCheckpointPolicy, AttemptsAreSpacedFifteenWholeSecondsPerDatabase) {
  TempDir root_a, root_b;
  const fs::path a = make_wal_db(root_a.path());
  const fs::path b = make_wal_db(root_b.path());
  sqlite_wal::WalCheckpointAttempts attempts;
  FakeClock clock;
  const Clock::time_point start = clock.now;
  struct Step {
    std::chrono::nanoseconds at;
    const fs::path* db;
    bool attempt;
  };
  // Attempts on one path need a gap of at least 15 s. At 10 s and 14.999 s they are refused; 15 s
  // is allowed and restarts the window, so 29 s is refused. Path b keeps its own window.
  const Step steps[] = {
      {0s, &a, true},   {0s, &b, true},  // independent databases, same instant
      {10s, &a, false}, {14999ms, &a, false}, {15s, &a, true}, {29s, &a, false},
      {15s, &b, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.db->string() + " at " + std::to_string(step.at.count()));
    clock.now = start + std::chrono::duration_cast<Clock::duration>(step.at);
    // 40 MiB keeps every step above the threshold, so only the spacing decides.
    make_sparse_wal(*step.db, 40u << 20);
    slog::CaptureGuard capture;
    sqlite_wal::run_wal_checkpoint_policy_with(*step.db, "source_db", "user_metadata_write", attempts, clock.fn());
    EXPECT_EQ(evaluations(capture), step.attempt ? 1u : 0u);
  }
}

TEST(WalCheckpointPolicy, FailuresAreWarningsAndCreateNothing) {
  TempDir root;
  // No database is created here, only a sparse -wal beside its path, so the checkpoint has to
  // fail.
  const fs::path db = root / ".ombrel.db";
  make_sparse_wal(db, sqlite_wal::kLargeWalBytes);
  sqlite_wal::WalCheckpointAttempts attempts;
  FakeClock clock;
  slog::CaptureGuard capture;
  sqlite_wal::run_wal_checkpoint_policy_with(db, "source_db", "user_metadata_write", attempts, clock.fn());
  const auto events = capture.events(sqlite_wal::kTarget);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, slog::Level::Warn);
  EXPECT_EQ(events[0].message, "WAL checkpoint policy evaluation failed");
  // The size after the failed attempt is reported as the unchanged 32 MiB, and the error field is
  // filled.
  EXPECT_EQ(events[0].field_text("wal_bytes_after"), "33554432");
  EXPECT_FALSE(events[0].field_text("error").empty());
  EXPECT_FALSE(fs::exists(db));

  // A failed attempt starts the window too.
  slog::CaptureGuard again;
  sqlite_wal::run_wal_checkpoint_policy_with(db, "source_db", "user_metadata_write", attempts, clock.fn());
  EXPECT_TRUE(again.events().empty());

  // Metadata that cannot be read for another reason than absence.
  const fs::path loop = root / "loop.db";
  // A symlink pointing at itself makes the metadata read fail for a reason other than absence,
  // which is logged once.
  fs::create_symlink(loop.string() + "-wal", loop.string() + "-wal");
  slog::CaptureGuard unreadable;
  EXPECT_EQ(sqlite_wal::wal_file_size(loop.string() + "-wal"), std::nullopt);
  EXPECT_EQ(unreadable.count("Could not read WAL file metadata"), 1u);
  // A missing folder, or a path that runs through a regular file, counts as absent: nullopt and no
  // further log.
  EXPECT_EQ(sqlite_wal::wal_file_size(root / "nothing/here.db-wal"), std::nullopt);
  EXPECT_EQ(sqlite_wal::wal_file_size(root / ".ombrel.db-wal/x"), std::nullopt);  // a file as a folder
  EXPECT_EQ(unreadable.count("Could not read WAL file metadata"), 1u);
}

TEST(WalCheckpointPolicy, SlowEventOnlyForAnUnbusyLongCheckpointLeavingALargeFile) {
  struct Case {
    bool busy;
    std::uint64_t after;
    std::chrono::nanoseconds elapsed;
    bool slow;
  };
  const Case cases[] = {
      {false, 32u << 20, 50ms, true},  {false, 32u << 20, 49ms, false}, {true, 32u << 20, 2s, false},
      {false, (32u << 20) - 1, 2s, false}, {false, 64u << 20, 1s, true},
  };
  // The slow event needs all three conditions: not busy, at least 50 ms elapsed, and at least 32
  // MiB left after. Failing any one leaves only the evaluation event.
  for (const auto& c : cases) {
    slog::CaptureGuard capture;
    sqlite_wal::report_wal_checkpoint("source_db", "user_metadata_write", 40u << 20, c.after, c.elapsed,
                                      sqlite_wal::WalCheckpointRow{c.busy, 10, 5});
    const auto events = capture.events();
    ASSERT_EQ(events.size(), c.slow ? 2u : 1u);
    if (c.slow) {
      EXPECT_EQ(events[1].message, "Passive WAL checkpoint completed slowly and left a large WAL file");
      EXPECT_EQ(events[1].field_text("action"), "wal_checkpoint_slow");
      // elapsed_ms holds the whole milliseconds of the elapsed time, 50 for the 50 ms case.
      EXPECT_EQ(events[1].field_text("elapsed_ms"), std::to_string(c.elapsed / 1ms));
    }
  }
}

}  // namespace
