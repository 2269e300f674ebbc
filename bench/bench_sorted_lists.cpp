// One rebuild's list calls of the sample list for a folder of 100,000 audio
// files: the sorted rows as the list and its footer ask for them, the visible
// window, the collection rows and the selected count, with the sort memo
// valid (`frame_ms`) and with it dropped before every frame (`fresh_ms`).
//
// Goal: frame_ms under 2 ms. fresh_ms is reported.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "browser_bench_support.h"
#include "gui_app/folder_browser/file_selection.h"
#include "gui_app/folder_browser/state.h"

namespace {

namespace fs = std::filesystem;
namespace fb = ombrel::gui_app::folder_browser;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFiles = 100'000;

// Rows named out of order, a sixth of them in collections, 1,000 selected,
// the focus in the middle of the list.
fb::FolderBrowserState big_folder() {
  const fs::path root = "/bench/one/folder";
  fb::FolderEntry folder = fb::empty_folder_tree_node(root);
  const auto now = std::chrono::system_clock::now();
  folder.files.reserve(kFiles);
  for (std::size_t i = 0; i < kFiles; ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "%s hit %06zu.wav", i % 2 ? "Kick" : "snare", (i * 7919) % kFiles);
    fb::FileEntry row = fb::build_file_entry_from_metadata(root / name, fb::FileMetadata{i * 31 % 900'000, now}, 0,
                                                           false, std::nullopt, now);
    if (i % 6 == 0) row.collection = static_cast<std::uint8_t>(i % 5);
    folder.files.push_back(std::move(row));
  }
  fb::sort_file_rows(folder.files);
  fb::FolderNode node(std::move(folder));
  fb::FolderBrowserState state = bench_support::showing_bench_source(node, root);
  state.collections = fb::build_default_collections(0, 6);
  const auto rows = fb::sorted_folder_files(state);
  for (std::size_t i = 0; i < rows.size() && state.selected_files.size() < 1000; i += rows.size() / 1000) {
    state.selected_files.insert(rows[i]->path);
  }
  state.focused_file = rows[kFiles / 2]->path;
  return state;
}

double frame(fb::FolderBrowserState& state, bool fresh) {
  if (fresh) state.sorted_files_cache = {};
  const auto t0 = Clock::now();
  const fb::FileRowList list = fb::sorted_folder_files(state);
  const fb::FileListWindow window = fb::visible_file_window(state, 128, 4, 2);
  const auto collections = fb::collection_rows(state);
  const std::size_t selected = fb::count_selected_files(state);
  const std::size_t footer = fb::sorted_folder_files(state).size();
  benchmark::DoNotOptimize(list);
  benchmark::DoNotOptimize(window);
  benchmark::DoNotOptimize(collections);
  benchmark::DoNotOptimize(selected);
  benchmark::DoNotOptimize(footer);
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void BM_SortedListsFrame(benchmark::State& bench) {
  fb::FolderBrowserState state = big_folder();
  (void)fb::sorted_folder_files(state);  // the memo of the previous frame
  double memo = 0;
  for (auto _ : bench) {
    const double ms = frame(state, false);
    memo += ms;
    bench.SetIterationTime(ms / 1000.0);
  }
  // A few frames without the memo, outside the timed loop: each sorts and
  // indexes the whole folder again.
  double fresh = 0;
  constexpr int kFreshFrames = 5;
  for (int i = 0; i < kFreshFrames; ++i) fresh += frame(state, true);
  bench.counters["frame_ms"] = memo / static_cast<double>(bench.iterations());
  bench.counters["fresh_ms"] = fresh / kFreshFrames;
}
BENCHMARK(BM_SortedListsFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);


}  // namespace

BENCHMARK_MAIN();
