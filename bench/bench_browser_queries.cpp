// The browser's selection queries, list window and re-sort on a large folder,
// each against a bare loop written here over the same rows in the same run.
//
// The folder: 100,000 rows (95,000 "Audio", the rest text files), sizes
// scattered, built in memory; 1,000 selected; the focus at row 50,000 of the
// sample list.
//
// Goals (time ratios per call):
//   BM_VisibleWindowVsBare     window_vs_bare     <= 2    (visible_file_window 128, 4, 2 vs finding the focus)
//   BM_SelectionQueriesVsBare  selection_vs_bare  <= 2    (worst of four queries vs probing the set per row)
//   BM_ResortVsBare            sort_vs_bare       <= 1.5  (first sort after the key changes vs std::stable_sort)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "browser_bench_support.h"
#include "gui_app/browser_queries.h"
#include "gui_app/folder_browser/file_selection.h"
#include "gui_app/folder_browser/state.h"

namespace {

namespace fs = std::filesystem;
namespace fb = ombrel::gui_app::folder_browser;
namespace bq = ombrel::gui_app::browser_queries;
using Clock = std::chrono::steady_clock;

// Every twentieth row (i % 20 == 0) is a text file, so 5,000 of the 100,000 rows are text.
constexpr std::size_t kRows = 100'000;
constexpr std::size_t kAudioRows = 95'000;

// Builds one folder of 100,000 rows with pseudo-random sizes and a shared timestamp. It sorts the
// rows, shows the folder as a bench source, selects up to 1,000 rows evenly spread over the sorted
// list and focuses position 50,000.
fb::FolderBrowserState make_state() {
  const fs::path root = "/bench/library/drums";
  fb::FolderEntry folder = fb::empty_folder_tree_node(root);
  const auto now = std::chrono::system_clock::now();
  // A fixed seed, so every run gets the same sizes.
  std::uint64_t seed = 88172645463325252ULL;
  for (std::size_t i = 0; i < kRows; ++i) {
    char name[48];
    const bool audio = i % 20 != 0;  // 5,000 text rows
    // The index is zero-padded to six digits. For example, i = 42 gives "Sample 000042.wav" or
    // "Notes 000042.txt".
    std::snprintf(name, sizeof name, audio ? "Sample %06zu.wav" : "Notes %06zu.txt", i);
    // The xorshift64 steps 13, 7 and 17, joined by the comma operator. The size is then taken as
    // seed modulo 5,000,000.
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    folder.files.push_back(fb::build_file_entry_from_metadata(root / name, fb::FileMetadata{seed % 5'000'000, now}, 0,
                                                              false, std::nullopt, now));
  }
  fb::sort_file_rows(folder.files);
  fb::FolderNode node(std::move(folder));

  fb::FolderBrowserState state = bench_support::showing_bench_source(node, root);
  const auto rows = fb::sorted_folder_files(state);
  // The stride is a thousandth of the list. The size check stops the selection at 1,000 entries.
  for (std::size_t i = 0; i < rows.size(); i += rows.size() / 1000) {
    if (state.selected_files.size() < 1000) state.selected_files.insert(rows[i]->path);
  }
  state.focused_file = rows[50'000]->path;
  return state;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The bare side scans the sorted rows linearly for the focused path. The query side asks for the
// window around the focus.
void BM_VisibleWindowVsBare(benchmark::State& bench) {
  fb::FolderBrowserState state = make_state();
  const auto rows = fb::sorted_folder_files(state);
  const std::vector<const fb::FileEntry*> bare_rows(rows.begin(), rows.end());
  double query = 0, bare = 0;
  for (auto _ : bench) {
    const auto t0 = Clock::now();
    std::size_t at = bare_rows.size();
    for (std::size_t i = 0; i < bare_rows.size(); ++i) {
      if (bare_rows[i]->path == *state.focused_file) {
        at = i;
        break;
      }
    }
    benchmark::DoNotOptimize(at);
    const auto t1 = Clock::now();
    // Resetting the offset makes every call start from the same scroll position.
    state.file_list_offset = 0;
    auto window = fb::visible_file_window(state, 128, 4, 2);
    benchmark::DoNotOptimize(window);
    const auto t2 = Clock::now();
    bare += seconds(t1 - t0);
    query += seconds(t2 - t1);
    // Manual time reports only the query. Both totals feed the ratio.
    bench.SetIterationTime(seconds(t2 - t1));
  }
  const double n = static_cast<double>(bench.iterations());
  bench.counters["window_us"] = query / n * 1e6;
  bench.counters["bare_us"] = bare / n * 1e6;
  bench.counters["window_vs_bare"] = query / bare;
}
BENCHMARK(BM_VisibleWindowVsBare)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_SelectionQueriesVsBare(benchmark::State& bench) {
  fb::FolderBrowserState state = make_state();
  const auto rows = fb::sorted_folder_files(state);
  const std::vector<const fb::FileEntry*> bare_rows(rows.begin(), rows.end());
  const auto& set = state.selected_files;
  double count_q = 0, paths_q = 0, entries_q = 0, row_paths_q = 0, count_b = 0, list_b = 0;
  for (auto _ : bench) {
    auto t = Clock::now();
    // Each lap adds the time since the previous lap to its counter and restarts the clock, so the
    // six steps are timed back to back.
    const auto lap = [&](double& into) {
      const auto now = Clock::now();
      into += seconds(now - t);
      t = now;
    };
    std::size_t count = 0;
    // The bare count probes the selected set once per row.
    for (const auto* row : bare_rows) count += set.contains(row->path) ? 1 : 0;
    benchmark::DoNotOptimize(count);
    lap(count_b);
    std::vector<fs::path> copied;
    for (const auto* row : bare_rows) {
      // The bare list copies the os_path of each selected row, in list order.
      if (set.contains(row->path)) copied.push_back(row->os_path);
    }
    benchmark::DoNotOptimize(copied);
    lap(list_b);
    benchmark::DoNotOptimize(fb::count_selected_files(state));
    lap(count_q);
    auto paths = fb::selected_file_paths(state);
    benchmark::DoNotOptimize(paths);
    lap(paths_q);
    auto entries = fb::selected_file_entries(state);
    benchmark::DoNotOptimize(entries);
    lap(entries_q);
    auto row_paths = bq::collect_selected_row_paths(fb::sorted_folder_files(state).rows(), state);
    benchmark::DoNotOptimize(row_paths);
    lap(row_paths_q);
    // All three lists must be as long as the bare copy, or the results are not comparable.
    if (paths.size() != copied.size() || row_paths.size() != copied.size()) bench.SkipWithError("lists differ");
  }
  const double n = static_cast<double>(bench.iterations());
  // The count query is compared with the bare count. The three list queries are compared with the
  // bare list copy.
  const double worst = std::max({count_q / count_b, paths_q / list_b, entries_q / list_b, row_paths_q / list_b});
  bench.counters["count_us"] = count_q / n * 1e6;
  bench.counters["paths_us"] = paths_q / n * 1e6;
  bench.counters["entries_us"] = entries_q / n * 1e6;
  bench.counters["row_paths_us"] = row_paths_q / n * 1e6;
  bench.counters["bare_count_us"] = count_b / n * 1e6;
  bench.counters["bare_list_us"] = list_b / n * 1e6;
  bench.counters["selection_vs_bare"] = worst;
}
BENCHMARK(BM_SelectionQueriesVsBare)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The comparison of the "size" column, written out: size, then the name with
// ASCII letters lowered.
bool bare_size_less(const fb::FileEntry* a, const fb::FileEntry* b) {
  if (a->size != b->size) return a->size < b->size;
  const std::string& x = a->name;
  const std::string& y = b->name;
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto lx = static_cast<unsigned char>(x[i]);
    auto ly = static_cast<unsigned char>(y[i]);
    // Only ASCII capitals are lowered, by adding 32; other bytes compare unchanged. For example,
    // 'S' (83) becomes 's' (115).
    if (lx >= 'A' && lx <= 'Z') lx = static_cast<unsigned char>(lx + 32);
    if (ly >= 'A' && ly <= 'Z') ly = static_cast<unsigned char>(ly + 32);
    if (lx != ly) return lx < ly;
  }
  // When one name is a prefix of the other, the shorter name sorts first.
  return x.size() < y.size();
}

// Each iteration first makes the list hold the name order without timing it. It then times a copy
// plus a stable sort by the bare comparison, and then the first size-sorted query after the key
// change.
void BM_ResortVsBare(benchmark::State& bench) {
  fb::FolderBrowserState state = make_state();
  // The stored rows are collected once. The copy made inside the timed region counts toward the
  // bare time.
  const std::vector<const fb::FileEntry*> stored = fb::collect_audio_file_rows(*state.tree[0]);
  double query = 0, bare = 0;
  for (auto _ : bench) {
    state.sort_key = "name";
    benchmark::DoNotOptimize(fb::sorted_folder_files(state).size());  // the list now holds the name order
    const auto t0 = Clock::now();
    std::vector<const fb::FileEntry*> rows = stored;
    std::stable_sort(rows.begin(), rows.end(), bare_size_less);
    benchmark::DoNotOptimize(rows.data());
    const auto t1 = Clock::now();
    state.sort_key = "size";
    const auto sorted = fb::sorted_folder_files(state);
    benchmark::DoNotOptimize(sorted.size());
    const auto t2 = Clock::now();
    // Only the first and last rows are checked against the bare order.
    if (sorted[0] != rows[0] || sorted[sorted.size() - 1] != rows.back()) bench.SkipWithError("orders differ");
    bare += seconds(t1 - t0);
    query += seconds(t2 - t1);
    bench.SetIterationTime(seconds(t2 - t1));
  }
  const double n = static_cast<double>(bench.iterations());
  bench.counters["sort_ms"] = query / n * 1e3;
  bench.counters["bare_ms"] = bare / n * 1e3;
  bench.counters["sort_vs_bare"] = query / bare;
}
// Manual time reports the query's re-sort alone. sort_vs_bare carries the comparison.
BENCHMARK(BM_ResortVsBare)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
