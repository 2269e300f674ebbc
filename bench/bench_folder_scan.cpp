// Reading a large source folder into a folder tree, against a bare recursive
// walk written here (opendir, readdir and a stat of every entry, three levels
// deep) over the same folders in the same run, page cache warm.
//
// The source: 10 x 10 x 10 folders holding 100 files each (100,000 files at
// depth 3) and a `.ombrel.db` with a row for every file, some rated, locked or
// in a collection, written through the storage library's write batches.
//
// Goals:
//   BM_ScanWalkVsBare      walk_vs_bare    >= 0.5  (scan job, a thread draining its channel)
//   BM_ApplyBatchesVsWalk  apply_vs_walk   <= 2    (all batches and the finish applied on the UI side)
//                          peak_rss_mb     <  300
//   BM_StartupReadVsBare   startup_vs_bare >= 0.5  (load_source_folder_tree)
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <variant>

#include "gui_app/folder_browser/state.h"
#include "gui_app/folder_scan_actions/ui.h"
#include "gui_app/folder_scan_actions/walk.h"
#include "sample_sources/db/open.h"
#include "sample_sources/db/write.h"
#include "support/channel.h"

namespace {

namespace fs = std::filesystem;
namespace db = ombrel_library::sample_sources::db;
namespace fb = ombrel::gui_app::folder_browser;
namespace scan = ombrel::gui_app::folder_scan_actions;
using Seconds = std::chrono::duration<double>;

struct Source {
  fs::path root;
  std::uint64_t files = 0;
  Source() {
    root = fs::temp_directory_path() / ("ombrel-bench-folder-scan-" + std::to_string(::getpid()));
    fs::create_directories(root);
    auto opened = db::open_source_db_for_role(root, true, db::SourceDbRole::UserMetadataWrite);
    if (!opened) std::abort();
    auto batch = db::begin_source_write_batch(*opened);
    if (!batch) std::abort();
    for (int a = 0; a < 10; ++a) {
      for (int b = 0; b < 10; ++b) {
        for (int c = 0; c < 10; ++c) {
          const std::string rel_dir = "pack" + std::to_string(a) + "/kit" + std::to_string(b) + "/take" + std::to_string(c);
          fs::create_directories(root / rel_dir);
          for (int i = 0; i < 100; ++i) {
            const std::string rel = rel_dir + "/Sample " + std::to_string(i) + ".wav";
            std::ofstream(root / rel) << "RIFF";
            const fs::path key(rel);
            if (!db::ensure_wav_file_row(*batch, key, 4, 1)) std::abort();
            if (i % 7 == 0 && !db::set_wav_file_rating(*batch, key, static_cast<std::int8_t>(i % 3 + 1))) std::abort();
            if (i % 11 == 0 && !db::set_wav_file_locked(*batch, key, true)) std::abort();
            if (i % 13 == 0 && !db::set_wav_file_collection(*batch, key, static_cast<std::uint8_t>(i % 6))) std::abort();
            ++files;
          }
        }
      }
    }
    if (!db::commit_source_write_batch(std::move(*batch))) std::abort();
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

// The bare walk: every entry stat'ed (links followed), folders entered to depth 3.
std::uint64_t bare_walk(const std::string& folder, int depth) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  std::uint64_t files = 0;
  while (const dirent* d = ::readdir(dir)) {
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    const std::string path = folder + "/" + d->d_name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth < 3) files += bare_walk(path, depth + 1);
    } else if (S_ISREG(st.st_mode)) {
      ++files;
    }
  }
  ::closedir(dir);
  return files;
}

// One timed bare walk: its files and seconds. Each benchmark iteration runs
// one right before the walk it is compared with, so both see the same load.
struct Timed {
  double files = 0;
  double seconds = 0;
  void add(double f, double s) {
    files += f;
    seconds += s;
  }
  double rate() const { return files / seconds; }
};

void time_bare_walk(Timed& bare) {
  const auto t0 = std::chrono::steady_clock::now();
  const std::uint64_t n = bare_walk(source().root.string(), 0);
  bare.add(static_cast<double>(n), Seconds(std::chrono::steady_clock::now() - t0).count());
}

using Msg = std::variant<scan::FolderScanProgress, scan::FolderScanDiscoveryBatch, scan::FolderScanFinished>;

// Keeps every message of a scan for the apply benchmark.
struct KeepingSink final : scan::ScanMessageSink {
  std::vector<scan::DiscoveryBatch> batches;
  void send_progress(scan::ScanProgress) override {}
  void send_batch(scan::DiscoveryBatch b) override { batches.push_back(std::move(b)); }
};

double peak_rss_mb() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_ScanWalkVsBare(benchmark::State& state) {
  const Source& src = source();
  Timed bare, walk;
  for (auto _ : state) {
    state.PauseTiming();
    time_bare_walk(bare);
    state.ResumeTiming();
    auto [sender, receiver] = support::unbounded_channel<Msg>();
    std::thread drain([&receiver] {
      while (receiver.recv()) {
      }
    });
    const auto t0 = std::chrono::steady_clock::now();
    scan::ScanResult result;
    {
      support::Sender<Msg> job_sender = std::move(sender);
      result = scan::run_folder_scan_job(scan::FolderScanRequest{"bench", "bench", src.root, 1}, job_sender);
    }  // the last sender goes: the drain ends
    drain.join();
    walk.add(static_cast<double>(result.file_count), Seconds(std::chrono::steady_clock::now() - t0).count());
    benchmark::DoNotOptimize(result);
  }
  // Split by phase: the same scan with its messages dropped where they are
  // made (no channel, no other thread), and the bare walk's time.
  struct DroppingSink final : scan::ScanMessageSink {
    void send_progress(scan::ScanProgress) override {}
    void send_batch(scan::DiscoveryBatch) override {}
  } dropping;
  Timed quiet;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const scan::ScanResult result = scan::run_folder_scan_job({"bench", "bench", src.root, 1}, dropping);
    quiet.add(static_cast<double>(result.file_count), Seconds(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["phase_scan_no_channel_ms"] = quiet.seconds * 1000.0 / 3;
  state.counters["phase_scan_ms"] = walk.seconds * 1000.0 / static_cast<double>(state.iterations());
  state.counters["bare_ms"] = bare.seconds * 1000.0 / static_cast<double>(state.iterations());
  state.counters["files"] = static_cast<double>(src.files);
  state.counters["bare_files_per_s"] = bare.rate();
  state.counters["walk_files_per_s"] = walk.rate();
  state.counters["walk_vs_bare"] = walk.rate() / bare.rate();
}
BENCHMARK(BM_ScanWalkVsBare)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ApplyBatchesVsWalk(benchmark::State& state) {
  const Source& src = source();
  double walk_seconds = 0;
  double apply_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    KeepingSink sink;
    const auto w0 = std::chrono::steady_clock::now();
    scan::ScanResult result = scan::run_folder_scan_job(scan::FolderScanRequest{"bench", "bench", src.root, 1}, sink);
    walk_seconds += Seconds(std::chrono::steady_clock::now() - w0).count();
    fb::FolderBrowserState browser;
    fb::BrowserSource waiting = fb::new_source_entry("bench", "bench", src.root);
    waiting.scan_active = true;
    waiting.scan_request = 1;
    browser.sources.push_back(std::move(waiting));
    fb::show_source_tree(browser, "bench", fb::empty_folder_tree_node(src.root));
    state.ResumeTiming();

    const auto a0 = std::chrono::steady_clock::now();
    for (const auto& batch : sink.batches) scan::merge_discovery_batch(browser, batch);
    scan::apply_finished_scan(browser, result);
    apply_seconds += Seconds(std::chrono::steady_clock::now() - a0).count();
    benchmark::DoNotOptimize(browser);
  }
  state.counters["apply_vs_walk"] = apply_seconds / walk_seconds;
  state.counters["apply_ms"] = apply_seconds * 1000.0 / static_cast<double>(state.iterations());
  state.counters["walk_ms"] = walk_seconds * 1000.0 / static_cast<double>(state.iterations());
  state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_ApplyBatchesVsWalk)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartupReadVsBare(benchmark::State& state) {
  const Source& src = source();
  Timed bare, startup;
  for (auto _ : state) {
    state.PauseTiming();
    time_bare_walk(bare);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    fb::FolderNode tree = scan::load_source_folder_tree(src.root);
    const double seconds = Seconds(std::chrono::steady_clock::now() - t0).count();
    std::uint64_t n = 0;
    for (const auto& a : tree->children)
      for (const auto& b : a->children)
        for (const auto& c : b->children) n += c->files.size();
    startup.add(static_cast<double>(n), seconds);
    benchmark::DoNotOptimize(tree);
  }
  // Split by phase: the row index alone, the walk with an empty index.
  double index_s = 0, walk_s = 0;
  for (int i = 0; i < 3; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    const scan::ScanRowIndex index = scan::read_source_row_index(src.root);
    index_s += Seconds(std::chrono::steady_clock::now() - t0).count();
    t0 = std::chrono::steady_clock::now();
    auto tree = scan::build_folder_tree_from_rows(src.root, 0, src.root, {}, fb::system_wall_clock());
    walk_s += Seconds(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(index);
    benchmark::DoNotOptimize(tree);
  }
  state.counters["phase_index_ms"] = index_s * 1000.0 / 3;
  state.counters["phase_walk_no_db_ms"] = walk_s * 1000.0 / 3;
  state.counters["bare_ms"] = bare.seconds * 1000.0 / static_cast<double>(state.iterations());
  state.counters["startup_files_per_s"] = startup.rate();
  state.counters["startup_vs_bare"] = startup.rate() / bare.rate();
}
BENCHMARK(BM_StartupReadVsBare)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
