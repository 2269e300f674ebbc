// Write batches on a source database: the commit latency of a ten-row rating
// step, and 10,000 single-row batches in a row (batches per second).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "sample_sources/db/open.h"
#include "sample_sources/db/write.h"

namespace {

using namespace ombrel_library::sample_sources::db;
namespace fs = std::filesystem;

// Gives each benchmark its own empty folder under the system temp directory, and deletes it with
// its contents when it goes out of scope.
struct TempRoot {
  fs::path path;
  explicit TempRoot(const std::string& name) {
    // The process id in the name keeps two benchmark processes from sharing a folder.
    path = fs::temp_directory_path() / ("ombrel-bench-" + name + "-" + std::to_string(::getpid()));
    fs::create_directories(path);
  }
  ~TempRoot() {
    std::error_code ec;
    // The error_code overload does not throw, so a failed removal cannot throw from the
    // destructor.
    fs::remove_all(path, ec);
  }
};

// Writes one batch of `count` rows, from kit/sample_<first>.wav onward; only a failed commit
// aborts.
void rate(SourceDb& db, int first, int count, std::int8_t rating) {
  auto batch = begin_source_write_batch(db);
  for (int i = first; i < first + count; ++i) {
    const std::string path = "kit/sample_" + std::to_string(i) + ".wav";
    (void)ensure_wav_file_row(*batch, path, 1000, 1700000000000000000LL);
    (void)set_wav_file_rating(*batch, path, rating);
    (void)set_wav_file_locked(*batch, path, false);
  }
  if (!commit_source_write_batch(std::move(*batch))) std::abort();
}

void BM_TenRowRatingBatch(benchmark::State& state) {
  TempRoot root("ten-row");
  auto db = open_source_db_for_role(root.path, true, SourceDbRole::UserMetadataWrite);
  std::int8_t rating = 1;
  for (auto _ : state) {
    rate(*db, 0, 10, rating);
    // Cycles 1, 2, 3, 1 (1%3+1=2, 2%3+1=3, 3%3+1=1), so each batch changes all ten ratings.
    rating = static_cast<std::int8_t>(rating % 3 + 1);
  }
}
BENCHMARK(BM_TenRowRatingBatch)->Unit(benchmark::kMicrosecond);

void BM_TenThousandSingleRowBatches(benchmark::State& state) {
  for (auto _ : state) {
    // Creating the database and removing its folder at scope end stay untimed.
    state.PauseTiming();
    {
      TempRoot root("single-row");
      auto db = open_source_db_for_role(root.path, true, SourceDbRole::UserMetadataWrite);
      state.ResumeTiming();
      for (int i = 0; i < 10'000; ++i) rate(*db, i, 1, 2);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  // Each iteration commits 10,000 batches, so items per second reads as batches per second.
  state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_TenThousandSingleRowBatches)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
