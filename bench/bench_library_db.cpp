// Library database operations as the configuration layer makes them: every
// load and save opens library.db afresh (settings, schema batch, probes), so
// one whole operation must stay below the 15 ms "slow" threshold.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_dirs/resolution.h"
#include "sample_sources/library/library.h"

namespace {

namespace lib = ombrel_library::sample_sources::library;
using ombrel_library::sample_sources::SampleSource;
namespace fs = std::filesystem;

struct BenchAppDir {
  fs::path path = fs::temp_directory_path() / ("ombrel-bench-library-" + std::to_string(::getpid()));
  ombrel_library::app_dirs::ScopedThreadOverrides overrides{std::nullopt, std::nullopt, path};
  ~BenchAppDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::vector<SampleSource> sources(int count) {
  std::vector<SampleSource> out;
  for (int i = 0; i < count; ++i) {
    out.push_back({"source-" + std::to_string(i), "/home/user/Samples/Kit " + std::to_string(i)});
  }
  return out;
}

void BM_LibraryLoad(benchmark::State& state) {
  BenchAppDir dir;
  if (!lib::save_library_state(sources(static_cast<int>(state.range(0))))) std::abort();
  for (auto _ : state) {
    auto loaded = lib::load_library_state();
    if (!loaded) std::abort();
    benchmark::DoNotOptimize(loaded->size());
  }
}
BENCHMARK(BM_LibraryLoad)->Arg(20)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_LibrarySave(benchmark::State& state) {
  BenchAppDir dir;
  const auto list = sources(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!lib::save_library_state(list)) std::abort();
  }
}
BENCHMARK(BM_LibrarySave)->Arg(20)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
