// Start-up construction of the application state against a bare read of the
// same source databases.
//
// BM_LoadDefaultStateVsBare: three sources with 100,000 sample rows in all
// (1 to 3 tags each; the files need not exist) and a fake audio host. Each
// iteration runs `load_default_state` and, right after it, a bare loop that
// opens the three files with sqlite3_open_v2, steps the listing statement and
// copies the joined path texts and tag texts into an unordered_map. Goal:
// `ratio` (ours / bare) at most 2. The share of each start-up step is
// reported from separate timings of the steps in the same iterations.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/host/fake_backend.h"
#include "config/asset_paths.h"
#include "config/config_io.h"
#include "gui_app/audio_settings/audio_output.h"
#include "gui_app/folder_browser/state.h"
#include "gui_app/metadata_tags/tag_cache.h"
#include "gui_app/state/gui_app.h"
#include "sample_sources/db/open.h"
#include "sample_sources/db/read.h"
#include "sample_sources/db/write.h"

namespace {

namespace fs = std::filesystem;
namespace db = ombrel_library::sample_sources::db;
using Clock = std::chrono::steady_clock;

// Total rows across all sources. Row i goes to source i % 3, because the fill loop starts at s and
// steps by kSources, so the sources get 33,334, 33,333 and 33,333 rows.
constexpr int kRows = 100000;
constexpr int kSources = 3;

// Builds everything once in a fresh temporary directory: a config home, three source directories
// each filled in one write batch, and a saved config that lists the sources. The destructor
// removes the whole directory.
struct Fixture {
  fs::path dir;
  std::vector<fs::path> roots;

  Fixture() {
    // mkdtemp rewrites the XXXXXX of this writable array in place, and dir takes the resulting
    // path.
    char pattern[] = "/tmp/ombrel-bench-app-state-XXXXXX";
    dir = mkdtemp(pattern);
    // The config home is set, with overwrite on, before save_config runs at the end of the
    // constructor.
    setenv("OMBREL_CONFIG_HOME", (dir / "home").c_str(), 1);
    fs::create_directories(dir / "home");
    const char* tags[] = {"kick", "snare", "hat", "808", "dark", "punchy", "wide", "loop"};
    ombrel::config::AppConfig config;
    for (int s = 0; s < kSources; ++s) {
      const fs::path root = dir / ("source" + std::to_string(s));
      fs::create_directories(root);
      roots.push_back(root);
      config.sources.push_back({"src" + std::to_string(s), root});
      auto opened = db::open_source_db_for_role(root, false, db::SourceDbRole::UserMetadataWrite);
      auto batch = db::begin_source_write_batch(*opened);
      // Source s holds the rows i = s, s+3, s+6 and so on, spread over 97 folders by i % 97. For
      // example, i = 100 gives "folder3/sample100.wav".
      for (int i = s; i < kRows; i += kSources) {
        const std::string path = "folder" + std::to_string(i % 97) + "/sample" + std::to_string(i) + ".wav";
        (void)db::ensure_wav_file_row(*batch, path, 1000, 0);
        // Row i gets i % 3 + 1 tags, at indices (i + 3t) % 8. For i = 5 that is indices 5, 0 and
        // 3, giving "punchy", "kick" and "808".
        for (int t = 0; t <= i % 3; ++t) (void)db::add_wav_file_tag(*batch, path, tags[(i + t * 3) % 8]);
      }
      (void)db::commit_source_write_batch(std::move(*batch));
    }
    (void)ombrel::config::save_config(config);
  }
  ~Fixture() {
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing out of the
    // destructor.
    fs::remove_all(dir, ec);
  }
};

// The baseline: for each root it opens .ombrel.db read-only, steps the listing statement and maps
// "root/" plus column 0 to column 12. A null text becomes an empty string. It returns the entry
// count, so the work cannot be dropped.
std::size_t bare_read(const std::vector<fs::path>& roots) {
  std::unordered_map<std::string, std::string> map;
  const std::string sql = db::wav_rows_statement();
  for (const auto& root : roots) {
    sqlite3* handle = nullptr;
    sqlite3_open_v2((root / ".ombrel.db").c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr);
    const std::string prefix = root.string() + "/";
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* path = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      const auto* tags = reinterpret_cast<const char*>(sqlite3_column_text(statement, 12));
      // emplace keeps the first value for a repeated key. The root prefix keeps equal relative
      // paths from different sources apart.
      map.emplace(prefix + (path ? path : ""), tags ? tags : "");
    }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
  }
  return map.size();
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_LoadDefaultStateVsBare(benchmark::State& state) {
  // A static local, so the files and database rows are built on the first call only and shared by
  // every iteration.
  static Fixture fixture;
  ombrel::audio::host::FakeDeviceSpec device;
  device.name = "Speakers";
  device.ranges = std::vector<ombrel::audio::host::OutputConfigRange>{
      {2, 48000, 48000, std::nullopt, ombrel::audio::host::OutputSampleFormat::F32}};
  // A fake audio host named "Wasapi" with one "Speakers" device that offers a stereo 48 kHz F32
  // range.
  ombrel::audio::host::FakeBackend backend({{"Wasapi", false, {device}, 0, std::nullopt}}, "Wasapi");
  double ours = 0, bare = 0, config = 0, tags = 0, browser = 0, audio = 0;
  std::size_t entries = 0;
  // The bare read runs right after load_default_state in the same iteration, so both see the same
  // cache conditions.
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto app = ombrel::gui_app::load_default_state({&backend, {}});
    auto t1 = Clock::now();
    // Only the last iteration's tag cache size is reported.
    entries = app->tag_cache.size();
    benchmark::DoNotOptimize(bare_read(fixture.roots));
    auto t2 = Clock::now();
    ours += ms(t1 - t0);
    bare += ms(t2 - t1);

    // The steps on their own.
    auto s0 = Clock::now();
    // The start-up steps are timed again one by one, on fresh objects. The audio step works on the
    // app built in this iteration.
    auto loaded = ombrel::config::load_config();
    auto s1 = Clock::now();
    ombrel::gui_app::metadata_tags::SampleTagCache cache;
    for (const auto& source : loaded->sources) (void)ombrel::gui_app::metadata_tags::load_source_tag_cache(source.root, cache);
    auto s2 = Clock::now();
    auto built = ombrel::gui_app::folder_browser::build_folder_browser_from_sources(loaded->sources,
                                                                                    ombrel::config::asset_directory());
    auto s3 = Clock::now();
    ombrel::gui_app::audio_settings::refresh_audio_options(*app);
    (void)ombrel::gui_app::audio_settings::ensure_audio_player(*app);
    auto s4 = Clock::now();
    benchmark::DoNotOptimize(built);
    config += ms(s1 - s0);
    tags += ms(s2 - s1);
    browser += ms(s3 - s2);
    audio += ms(s4 - s3);
  }
  // Sums divided by the iteration count give per-iteration means. The ratio of the sums equals the
  // ratio of those means.
  const double n = static_cast<double>(state.iterations());
  const double steps = config + tags + browser + audio;
  state.counters["ours_ms"] = ours / n;
  state.counters["bare_ms"] = bare / n;
  state.counters["ratio"] = ours / bare;
  state.counters["entries"] = static_cast<double>(entries);
  // Each share is a step's total over the total of the four separately timed steps, so the four
  // shares add up to 1. They are not shares of load_default_state's own time.
  state.counters["share_config"] = config / steps;
  state.counters["share_tags"] = tags / steps;
  state.counters["share_browser"] = browser / steps;
  state.counters["share_audio"] = audio / steps;
}
// A fixed count of five iterations. All the reported figures come from the function's own clocks.
BENCHMARK(BM_LoadDefaultStateVsBare)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
