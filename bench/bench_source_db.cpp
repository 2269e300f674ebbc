// Listing the sample rows of a large source: list_wav_rows against a bare
// prepared-statement loop that runs the one-statement listing (labels from a
// subquery per row) over the same file. Goal: list_wav_rows within 2x of the
// bare loop. list_wav_rows reads the labels in a pass of their own, so it now
// runs below the bare loop's time.
//
// BM_ListWavRowsVsPlainScan: list_wav_rows against a plain scan of the same
// columns, filter and order without the tag subquery (goal: the scan at
// least 0.5x the listing's speed, i.e. the listing within 2x; `tags_ms` is
// what the subquery costs in the bare loop). BM_FirstListingInFreshConnection:
// the first list_wav_rows on a connection just opened, against the warm
// plain scan (same goal).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "sample_sources/db/keys.h"
#include "sample_sources/db/open.h"
#include "sample_sources/db/read.h"

namespace {

using namespace ombrel_library::sample_sources::db;
namespace fs = std::filesystem;

constexpr int kRows = 100'000;

struct Source {
  fs::path root;
  Source() {
    root = fs::temp_directory_path() / ("ombrel-bench-source-db-" + std::to_string(::getpid()));
    fs::create_directories(root);
    auto db = open_source_db_for_role(root, true, SourceDbRole::UserMetadataWrite);
    if (!db) std::abort();
    auto& c = db->connection;
    (void)c.execute_batch("BEGIN");
    (void)c.execute_batch("INSERT INTO source_tags (normalized_text, display_label) VALUES "
                          "('kick', 'Kick'), ('dark', 'dark'), ('big room', 'Big Room')");
    auto insert = c.prepare("INSERT INTO wav_files (path, file_size, modified_ns, tag, extension) "
                            "VALUES (?1, ?2, ?3, ?4, 'wav')");
    auto link = c.prepare("INSERT INTO wav_file_tags (path, tag_id) VALUES (?1, ?2)");
    for (int i = 0; i < kRows; ++i) {
      const std::string key = "pack" + std::to_string(i / 500) + "/drums/sample_" + std::to_string(i) + ".wav";
      (void)insert->bind_all(key, 1000 + i, 1700000000000000000LL + i, i % 7 - 3);
      (void)insert->execute();
      if (i % 10 == 0) {
        (void)link->bind_all(key, 1 + i % 3);
        (void)link->execute();
      }
    }
    (void)c.execute_batch("COMMIT");
  }
  ~Source() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Source& source() {
  static Source s;
  return s;
}

// Steps `sql` and touches every column the way a caller reading the raw
// values would: `texts` as text, `ints` as integers.
std::size_t step_all(SourceDb& db, const std::string& sql, std::initializer_list<int> texts,
                     std::initializer_list<int> ints) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db.connection.handle(), sql.c_str(), -1, &stmt, nullptr);
  std::size_t rows = 0, bytes = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int col : texts) {
      bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
      benchmark::DoNotOptimize(sqlite3_column_text(stmt, col));
    }
    for (int col : ints) benchmark::DoNotOptimize(sqlite3_column_int64(stmt, col));
    ++rows;
  }
  sqlite3_finalize(stmt);
  benchmark::DoNotOptimize(bytes);
  return rows;
}

// The one-statement listing, tag subquery included.
std::size_t bare_loop(SourceDb& db) {
  static const std::string sql = wav_rows_statement();
  return step_all(db, sql, {0, 3, 6, 10, 12}, {1, 2, 4, 5, 7, 8, 9, 11});
}

// The listing's columns, filter and order without the tag subquery.
std::size_t plain_scan(SourceDb& db) {
  static const std::string sql =
      "SELECT path, file_size, modified_ns, content_hash, tag, looped, sound_type, locked, missing, last_played_at, "
      "user_tag, tag_named FROM wav_files WHERE " +
      supported_extension_filter() + " ORDER BY path ASC";
  return step_all(db, sql, {0, 3, 6, 10}, {1, 2, 4, 5, 7, 8, 9, 11});
}

void BM_ListWavRowsVsPlainScan(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto db = open_source_db_for_role(source().root, true, SourceDbRole::UiRead);
  std::chrono::nanoseconds plain{0}, bare{0}, listed{0};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(plain_scan(*db));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(bare_loop(*db));
    const auto t2 = Clock::now();
    auto rows = list_wav_rows(*db);
    benchmark::DoNotOptimize(rows);
    const auto t3 = Clock::now();
    plain += t1 - t0;
    bare += t2 - t1;
    listed += t3 - t2;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["plain_ms"] = static_cast<double>(plain.count()) / n * 1e-6;
  state.counters["list_ms"] = static_cast<double>(listed.count()) / n * 1e-6;
  state.counters["tags_ms"] = static_cast<double>((bare - plain).count()) / n * 1e-6;
  state.counters["plain_over_list"] = static_cast<double>(plain.count()) / static_cast<double>(listed.count());
}
BENCHMARK(BM_ListWavRowsVsPlainScan)->Unit(benchmark::kMillisecond);

void BM_FirstListingInFreshConnection(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto warm = open_source_db_for_role(source().root, true, SourceDbRole::UiRead);
  plain_scan(*warm);
  std::chrono::nanoseconds plain{0}, first{0};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(plain_scan(*warm));
    const auto t1 = Clock::now();
    state.PauseTiming();
    auto fresh = open_source_db_for_role(source().root, true, SourceDbRole::UiRead);
    state.ResumeTiming();
    const auto t2 = Clock::now();
    auto rows = list_wav_rows(*fresh);
    benchmark::DoNotOptimize(rows);
    const auto t3 = Clock::now();
    plain += t1 - t0;
    first += t3 - t2;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_list_ms"] = static_cast<double>(first.count()) / n * 1e-6;
  state.counters["warm_plain_ms"] = static_cast<double>(plain.count()) / n * 1e-6;
  state.counters["plain_over_first"] = static_cast<double>(plain.count()) / static_cast<double>(first.count());
}
BENCHMARK(BM_FirstListingInFreshConnection)->Unit(benchmark::kMillisecond);

void BM_ListWavRows(benchmark::State& state) {
  auto db = open_source_db_for_role(source().root, true, SourceDbRole::UiRead);
  std::size_t rows = 0;
  for (auto _ : state) {
    auto listed = list_wav_rows(*db);
    rows += listed->size();
    benchmark::DoNotOptimize(listed);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(rows));
}
BENCHMARK(BM_ListWavRows)->Unit(benchmark::kMillisecond);

void BM_BareListingLoop(benchmark::State& state) {
  auto db = open_source_db_for_role(source().root, true, SourceDbRole::UiRead);
  std::size_t rows = 0;
  for (auto _ : state) rows += bare_loop(*db);
  state.SetItemsProcessed(static_cast<std::int64_t>(rows));
}
BENCHMARK(BM_BareListingLoop)->Unit(benchmark::kMillisecond);

// Both in the same iterations; `ratio` is list_wav_rows time over bare time.
void BM_ListWavRowsVsBare(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto db = open_source_db_for_role(source().root, true, SourceDbRole::UiRead);
  std::chrono::nanoseconds bare{0}, listed{0};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(bare_loop(*db));
    const auto t1 = Clock::now();
    auto rows = list_wav_rows(*db);
    benchmark::DoNotOptimize(rows);
    const auto t2 = Clock::now();
    bare += t1 - t0;
    listed += t2 - t1;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ratio"] = static_cast<double>(listed.count()) / static_cast<double>(bare.count());
  state.counters["list_rows_per_s"] = kRows * iterations / (static_cast<double>(listed.count()) * 1e-9);
  state.counters["bare_rows_per_s"] = kRows * iterations / (static_cast<double>(bare.count()) * 1e-9);
}
BENCHMARK(BM_ListWavRowsVsBare)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
