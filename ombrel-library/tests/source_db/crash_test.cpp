// A writer process killed at random moments never leaves a batch half stored.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "sample_sources/db/open.h"
#include "sample_sources/db/write.h"
#include "source_db/test_support.h"

namespace {

using namespace ombrel_library;
using namespace ombrel_library::sample_sources::db;
using test_support::TempDir;

constexpr int kFilesPerBatch = 5;

std::string batch_file(std::int64_t batch, int i) {
  return "b" + std::to_string(batch) + "/f" + std::to_string(i) + ".wav";
}

// The child: commits batches numbered from `first` and reports each number
// on `out` once its commit returned. Never returns.
[[noreturn]] void write_batches(const std::filesystem::path& root, std::int64_t first, int out) {
  auto db = open_source_db_for_role(root, true, SourceDbRole::UserMetadataWrite);
  if (!db) ::_exit(2);
  for (std::int64_t k = first;; ++k) {
    auto batch = begin_source_write_batch(*db);
    if (!batch) ::_exit(3);
    for (int i = 0; i < kFilesPerBatch; ++i) {
      if (!ensure_wav_file_row(*batch, batch_file(k, i), static_cast<std::uint64_t>(k), i) ||
          !set_wav_file_rating(*batch, batch_file(k, i), static_cast<std::int8_t>(k % 3 + 1)) ||
          !add_wav_file_tag(*batch, batch_file(k, i), "batch " + std::to_string(k))) {
        ::_exit(4);
      }
    }
    if (!commit_source_write_batch(std::move(*batch))) ::_exit(5);
    if (::write(out, &k, sizeof k) != sizeof k) ::_exit(6);
  }
}

TEST(SourceDbCrashSafety, KilledWritersLeaveWholeBatchesOnly) {
  TempDir root;
  std::mt19937 random(std::random_device{}());
  std::set<std::int64_t> reported;
  std::int64_t next = 0;
  for (int round = 0; round < 24; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      write_batches(root.path(), next, fds[1]);
    }
    ::close(fds[1]);
    // Let it commit a few batches (or none), then kill it somewhere in the next.
    const int wait_for = static_cast<int>(random() % 4);
    std::int64_t k = 0;
    for (int i = 0; i < wait_for && ::read(fds[0], &k, sizeof k) == sizeof k; ++i) reported.insert(k);
    ::usleep(static_cast<useconds_t>(random() % 4000));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer stopped by itself: " << status;
    while (::read(fds[0], &k, sizeof k) == sizeof k) reported.insert(k);
    ::close(fds[0]);

    auto c = test_support::open_rw(root / ".ombrel.db");
    ASSERT_EQ(test_support::query_texts(c, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    // A writer killed during its first open may leave a file without tables.
    if (test_support::query_int(c, "SELECT count(*) FROM sqlite_master WHERE name = 'wav_files'") == 0) {
      EXPECT_TRUE(reported.empty());
      continue;
    }
    // Every batch present is whole: all its files, ratings and tag links.
    auto stmt = c.prepare(
        "SELECT file_size, count(*), min(tag) = max(tag), "
        "(SELECT count(*) FROM wav_file_tags wft WHERE wft.path IN "
        "  (SELECT path FROM wav_files w2 WHERE w2.file_size = wav_files.file_size)) "
        "FROM wav_files GROUP BY file_size");
    ASSERT_TRUE(stmt) << stmt.error().message;
    std::set<std::int64_t> present;
    while (*stmt->step()) {
      const std::int64_t batch = *stmt->get_int64(0);
      present.insert(batch);
      EXPECT_EQ(*stmt->get_int64(1), kFilesPerBatch) << "batch " << batch;
      EXPECT_EQ(*stmt->get_int64(2), 1) << "batch " << batch;
      EXPECT_EQ(*stmt->get_int64(3), kFilesPerBatch) << "batch " << batch;
    }
    for (std::int64_t r : reported) EXPECT_TRUE(present.contains(r)) << "reported batch " << r << " is missing";
    next = present.empty() ? next : *present.rbegin() + 1;
  }
  EXPECT_FALSE(reported.empty());
}

}  // namespace
