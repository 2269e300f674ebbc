// Dropping 1,000 selected files on another folder of a large source, against a
// bare loop written here that renames the same files with renameat2 and stats
// each, in the same run; and the rename of a folder holding 10,000 files.
//
// The source shows 100,000 rows: folder A holds the 1,000 files, folder B
// 10,000 rows, folder C the rest. A and B are real folders in a temporary
// directory with the 1,000 files on disk; the other rows are in the tree only.
// Each iteration drops the files from the folder that holds them onto the
// other one, so the direction alternates.
//
// Goals:
//   BM_DropFilesVsBare   drop_vs_bare <= 2 (drop_on_folder time over the bare loop's)
//   BM_RenameBigFolder   reported in ms (disk rename plus the tree rebase of 10,000 rows)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser_bench_support.h"
#include "gui_app/folder_browser/moves.h"
#include "gui_app/folder_browser/rename.h"
#include "gui_app/folder_browser/state.h"

namespace {

namespace fs = std::filesystem;
namespace fb = ombrel::gui_app::folder_browser;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMoved = 1'000;
constexpr std::size_t kRowsInB = 10'000;
constexpr std::size_t kRows = 100'000;

struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "ombrel-bench-moves-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code error;
    fs::remove_all(path, error);
  }
};

void touch(const fs::path& path) { std::ofstream(path, std::ios::binary) << "RIFF"; }

std::vector<fb::FileNode> tree_only_rows(const fs::path& folder, const char* prefix, std::size_t count) {
  std::vector<fb::FileNode> rows;
  rows.reserve(count);
  const auto now = std::chrono::system_clock::now();
  for (std::size_t i = 0; i < count; ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "%s %06zu.wav", prefix, i);
    rows.emplace_back(fb::build_file_entry_from_metadata(folder / name, fb::FileMetadata{1000, now}, 0, false,
                                                         std::nullopt, now));
  }
  fb::sort_file_rows(rows);
  return rows;
}

// A folder of `count` real files "{prefix} {n}.wav" with their rows.
fb::FolderEntry real_folder(const fs::path& folder, const char* prefix, std::size_t count) {
  fs::create_directories(folder);
  fb::FolderEntry entry = fb::empty_folder_tree_node(folder);
  for (std::size_t i = 0; i < count; ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "%s %05zu.wav", prefix, i);
    touch(folder / name);
    entry.files.emplace_back(fb::build_file_entry(folder / name, 0, false, std::nullopt));
  }
  fb::sort_file_rows(entry.files);
  return entry;
}

// A browser showing the source rooted at `root` with these top folders.
fb::FolderBrowserState showing(const fs::path& root, std::vector<fb::FolderEntry> folders) {
  fb::FolderEntry top = fb::empty_folder_tree_node(root);
  for (auto& folder : folders) fb::insert_child_sorted(top.children, std::move(folder));
  fb::FolderNode node(std::move(top));
  fb::FolderBrowserState state = bench_support::showing_bench_source(node, root);
  return state;
}

fb::FolderBrowserState make_state(const fs::path& root) {
  const fs::path a = root / "A";
  const fs::path b = root / "B";
  const fs::path c = root / "C";
  fs::create_directories(b);
  fs::create_directories(c);
  fb::FolderEntry folder_b = fb::empty_folder_tree_node(b);
  folder_b.files = tree_only_rows(b, "Kept", kRowsInB);
  fb::FolderEntry folder_c = fb::empty_folder_tree_node(c);
  folder_c.files = tree_only_rows(c, "Other", kRows - kRowsInB - kMoved);
  std::vector<fb::FolderEntry> folders;
  folders.push_back(real_folder(a, "Moved", kMoved));
  folders.push_back(std::move(folder_b));
  folders.push_back(std::move(folder_c));
  fb::FolderBrowserState state = showing(root, std::move(folders));
  state.selected_folder = fb::path_to_lossy_string(a);
  return state;
}

// Selects and drags every file row of the selected folder that the benchmark moves.
void drag_moved_files(fb::FolderBrowserState& state) {
  const fb::FolderEntry* folder = fb::selected_folder_entry(state);
  fb::DragPayload::Files files;
  state.selected_files.clear();
  for (const auto& row : folder->files) {
    if (!row->name.starts_with("Moved")) continue;
    files.files.push_back(fb::DragKey{row->path, row->os_path});
    state.selected_files.insert(row->path);
  }
  state.drag = fb::DragPayload{std::move(files)};
}

double bare_moves(const std::vector<fs::path>& names, const fs::path& from, const fs::path& to) {
  const auto start = Clock::now();
  struct stat info {};
  for (const fs::path& name : names) {
    const fs::path source = from / name;
    const fs::path destination = to / name;
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0) std::abort();
    if (::stat(destination.c_str(), &info) != 0) std::abort();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_DropFilesVsBare(benchmark::State& bench) {
  TempFolder dir;
  const fs::path root = dir.path / "lib";
  fb::FolderBrowserState state = make_state(root);
  std::vector<fs::path> names;
  for (std::size_t i = 0; i < kMoved; ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "Moved %05zu.wav", i);
    names.emplace_back(name);
  }
  fs::path here = root / "A";
  fs::path there = root / "B";
  double drop_total = 0.0;
  double bare_total = 0.0;
  for (auto _ : bench) {
    drag_moved_files(state);
    const auto start = Clock::now();
    auto result = fb::drop_on_folder(state, fb::path_to_lossy_string(there));
    const double drop = std::chrono::duration<double>(Clock::now() - start).count();
    if (!result || result->moves.size() != kMoved) {
      bench.SkipWithError(result ? "not every file moved" : result.error().c_str());
      return;
    }
    // There and back, so the disk agrees with the tree again.
    const double bare = (bare_moves(names, there, here) + bare_moves(names, here, there)) / 2.0;
    bench.SetIterationTime(drop);
    drop_total += drop;
    bare_total += bare;
    std::swap(here, there);
  }
  bench.counters["drop_ms"] = drop_total * 1e3 / static_cast<double>(bench.iterations());
  bench.counters["bare_ms"] = bare_total * 1e3 / static_cast<double>(bench.iterations());
  bench.counters["drop_vs_bare"] = drop_total / bare_total;
}
BENCHMARK(BM_DropFilesVsBare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RenameBigFolder(benchmark::State& bench) {
  TempFolder dir;
  const fs::path root = dir.path / "lib";
  fs::path big = root / "Big";
  std::vector<fb::FolderEntry> folders;
  folders.push_back(real_folder(big, "File", kRowsInB));
  fb::FolderBrowserState state = showing(root, std::move(folders));
  bool renamed = false;
  for (auto _ : bench) {
    const std::string key = fb::path_to_lossy_string(big);
    state.selected_folder = key;
    state.folder_edit = fb::FolderEdit{key, "", std::nullopt, 1};
    const auto start = Clock::now();
    const auto outcome =
        fb::apply_rename_edit(state, {fb::RenameEditEvent::Kind::Submitted, renamed ? "Big" : "Big renamed"});
    bench.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!outcome.renamed) {
      bench.SkipWithError(outcome.status.value_or("no status").c_str());
      return;
    }
    big = outcome.renamed->destination;
    renamed = !renamed;
  }
}
BENCHMARK(BM_RenameBigFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
