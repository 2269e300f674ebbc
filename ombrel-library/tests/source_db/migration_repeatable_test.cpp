// An upgrade cut off anywhere, or a file left half upgraded by an earlier
// build, never hides a row: a column and its fill are stored together, and a
// fill that never ran is done on the next read-write open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "sample_sources/db/open.h"
#include "sample_sources/db/read.h"
#include "source_db/test_support.h"

namespace {

using namespace ombrel_library;
using namespace ombrel_library::sample_sources::db;
using test_support::exec;
using test_support::query_int;
using test_support::query_texts;
using test_support::TempDir;

// A version-2 file: three rated sounds and a running analysis job, before
// `extension`, `running_at` and the later columns existed.
constexpr const char* kVersionTwo = R"sql(
  CREATE TABLE wav_files (path TEXT PRIMARY KEY, file_size INTEGER NOT NULL, modified_ns INTEGER NOT NULL,
                          tag INTEGER NOT NULL DEFAULT 0, sound_type TEXT);
  INSERT INTO wav_files VALUES ('kick.wav', 1, 2, 3, 'kick'), ('Loops/Snare.WAV', 3, 4, -2, NULL),
                               ('hat.wav', 5, 6, 1, 'hat');
  CREATE TABLE analysis_jobs (id INTEGER PRIMARY KEY AUTOINCREMENT, sample_id TEXT NOT NULL,
    job_type TEXT NOT NULL, content_hash TEXT, status TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL, last_error TEXT, UNIQUE(sample_id, job_type));
  INSERT INTO analysis_jobs (sample_id, job_type, status, created_at) VALUES ('s::kick.wav', 'analyze_sample',
                                                                             'running', 1);
  PRAGMA user_version = 2;
)sql";

// `c` closes when the function returns, so the fixture is fully written before the library opens
// the file.
void write_version_two(const std::filesystem::path& db) {
  auto c = test_support::open_rw(db);
  exec(c, kVersionTwo);
}

// "path rating [tags]" of every listed row, as the browser would see it.
std::vector<std::string> listed(const std::filesystem::path& root) {
  // Opening with the write role is what runs any pending upgrade or fill, so taking a listing also
  // finishes whatever a cut-off upgrade left.
  auto db = open_source_db_for_role(root, false, SourceDbRole::UserMetadataWrite);
  if (!db) {
    // ADD_FAILURE records a non-fatal failure, and the empty result then also fails the caller's
    // comparison with kAllRows without stopping the remaining cases.
    ADD_FAILURE() << source_db_error_display(db.error());
    return {};
  }
  auto rows = list_wav_rows(*db);
  if (!rows) {
    ADD_FAILURE() << source_db_error_display(rows.error());
    return {};
  }
  std::vector<std::string> out;
  for (const WavRow& row : *rows) {
    // One line per row: the path, a space, the rating, then each normal tag separated by spaces.
    std::string line = row.path.string() + " " + std::to_string(row.rating);
    for (const std::string& tag : row.normal_tags) line += " " + tag;
    out.push_back(line);
  }
  return out;
}

// The expected lines for the three rows of kVersionTwo: the old `tag` column shows up as the
// rating and `sound_type` as the single tag, so Snare, whose sound_type is NULL, has no tag word;
// the lines follow the order `list_wav_rows` returns.
const std::vector<std::string> kAllRows = {"Loops/Snare.WAV -2", "hat.wav 1 hat", "kick.wav 3 kick"};

TEST(MigrationRepeatable, AFillThatNeverRanIsDoneOnTheNextOpen) {
  struct Case {
    const char* name;
    // Brings a fresh version-2 file to the state a cut-off upgrade left.
    void (*damage)(const std::filesystem::path& root);
  };
  const Case cases[] = {
      {"killed between adding the columns and filling them (still version 2)",
       [](const std::filesystem::path& root) {
         // Both columns are added with their defaults ('' and NULL) and nothing is filled, while
         // user_version stays 2, so the next open must run a step whose columns already exist.
         auto c = test_support::open_rw(root / ".ombrel.db");
         exec(c, "ALTER TABLE wav_files ADD COLUMN extension TEXT NOT NULL DEFAULT '';"
                 "ALTER TABLE analysis_jobs ADD COLUMN running_at INTEGER;");
       }},
      {"and then upgraded to version 4 by a build that skipped the fill",
       [](const std::filesystem::path& root) {
         { ASSERT_TRUE(open_source_db_for_role(root, false, SourceDbRole::UserMetadataWrite)); }
         // After a complete upgrade, the filled values are blanked to mimic a build that reached
         // version 4 without filling, so the open must notice the empty fill even though the
         // version is already current.
         auto c = test_support::open_rw(root / ".ombrel.db");
         exec(c, "UPDATE wav_files SET extension = ''; UPDATE analysis_jobs SET running_at = NULL;");
         ASSERT_EQ(query_int(c, "PRAGMA user_version"), 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    write_version_two(root / ".ombrel.db");
    c.damage(root.path());
    EXPECT_EQ(listed(root.path()), kAllRows);
    auto conn = test_support::open_rw(root / ".ombrel.db");
    // All three rows, "Loops/Snare.WAV" included, must end up with the lowered extension "wav"
    // from the fill.
    EXPECT_EQ(query_int(conn, "SELECT count(*) FROM wav_files WHERE extension = 'wav'"), 3);
    EXPECT_EQ(query_int(conn, "PRAGMA user_version"), 4);
  }
}

// Each case makes one step's fill fail and then checks that the column it added is gone, that
// user_version is still 2, and that a later open succeeds once the cause is removed.
TEST(MigrationRepeatable, AFillThatFailsTakesItsColumnWithIt) {
  struct Case {
    const char* table;
    const char* column;
  };
  // A trigger that refuses updates makes the fill of one step fail after
  // its column was added.
  const Case cases[] = {{"wav_files", "extension"}, {"analysis_jobs", "running_at"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    TempDir root;
    write_version_two(root / ".ombrel.db");
    {
      auto conn = test_support::open_rw(root / ".ombrel.db");
      // The trigger aborts every UPDATE on the table, so the fill of the step that added this
      // column fails after its ALTER TABLE.
      exec(conn, std::string("CREATE TRIGGER refuse BEFORE UPDATE ON ") + c.table +
                     " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
    auto failed = open_source_db_for_role(root.path(), false, SourceDbRole::UserMetadataWrite);
    // The failing fill has to surface as a failed open, not as a database that is partly upgraded.
    ASSERT_FALSE(failed);
    {
      auto conn = test_support::open_rw(root / ".ombrel.db");
      const auto columns = test_support::column_names(conn, c.table);
      // The column is absent, so adding it and filling it were undone together.
      EXPECT_EQ(std::find(columns.begin(), columns.end(), c.column), columns.end());
      EXPECT_EQ(query_int(conn, "PRAGMA user_version"), 2);
      EXPECT_TRUE(conn.is_autocommit());
      // With the trigger gone, the next open can run the whole upgrade again from version 2.
      exec(conn, "DROP TRIGGER refuse");
    }
    EXPECT_EQ(listed(root.path()), kAllRows);
    auto conn = test_support::open_rw(root / ".ombrel.db");
    // The single job row, which has status 'running', must receive a positive running_at from the
    // fill.
    EXPECT_EQ(query_int(conn, "SELECT count(*) FROM analysis_jobs WHERE running_at > 0"), 1);
  }
}

// Runs upgrades of the version-two fixture in child processes, kills them at random points, and
// checks after every kill that a write open still lists every row.
TEST(MigrationRepeatable, UpgradesKilledAnywhereLoseNoRow) {
  TempDir root;
  const auto db = root / ".ombrel.db";
  const auto fixture = root / "version-two.db";
  write_version_two(fixture);
  // The -wal and -shm files are deleted along with the database, so a log left by a killed child
  // cannot be replayed into the new copy.
  const auto fresh_copy = [&] {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db.string() + suffix);
    std::filesystem::copy_file(fixture, db);
  };
  // In the child, `_exit` ends the process without running the test framework's exit handlers; the
  // exit code is 0 only if the open and upgrade succeeded.
  const auto upgrade_in_child = [&]() -> pid_t {
    const pid_t child = ::fork();
    if (child == 0) {
      auto opened = open_source_db_for_role(root.path(), false, SourceDbRole::UserMetadataWrite);
      ::_exit(opened ? 0 : 1);
    }
    return child;
  };

  // How long a whole upgrade takes here, so the kills spread over all of it.
  fresh_copy();
  const auto started = std::chrono::steady_clock::now();
  // An untimed reference run whose duration sets how far into an upgrade the kills may land.
  const pid_t timed = upgrade_in_child();
  ASSERT_GE(timed, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(timed, &status, 0), timed);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  // The kill window is five quarters of the measured time, with a floor of 200 us; for example 800
  // us gives 1000 us, and 100 us gives 125 us, which is raised to 200 us, so some kills also fall
  // after a child has finished.
  const auto span = static_cast<unsigned>(std::max<std::int64_t>(whole.count() * 5 / 4, 200));

  std::mt19937 random(std::random_device{}());
  int cut_off = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  // Up to 300 trials, but no new trial starts after four seconds.
  for (int trial = 0; trial < 300 && std::chrono::steady_clock::now() < deadline; ++trial) {
    fresh_copy();
    const pid_t child = upgrade_in_child();
    ASSERT_GE(child, 0);
    ::usleep(random() % span);
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Only children that were actually stopped by the signal count as cut off; those that finished
    // before the kill exited normally.
    if (WIFSIGNALED(status)) ++cut_off;
    // `listed` both finishes whatever the killed child left and checks that no row went missing.
    ASSERT_EQ(listed(root.path()), kAllRows) << "trial " << trial << ", killed after up to " << span << " us";
  }
  // At least one kill has to land while an upgrade is running, otherwise the loop showed nothing
  // about cut-off upgrades.
  EXPECT_GT(cut_off, 0);
  // Stores the number of killed upgrades in the test report.
  RecordProperty("killed_upgrades", cut_off);
}

}  // namespace
