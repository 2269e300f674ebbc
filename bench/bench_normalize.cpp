// In-place normalization of a ten-minute 48 kHz stereo 16-bit WAV (our
// writer) against Debian's sox doing the same (32-bit float output, gain to
// 0 dBFS), alternating in the same iterations, each on its own copy in the
// same folder. Ours flushes the result to the device before the rename, so
// sox's time includes `sync out.wav`. Goal: ratio_to_sox at most 1.5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "audio/wav/wav.h"
#include "bench_support.h"
#include "gui_app/waveform/normalize.h"
#include "support/spawn.h"

namespace {

namespace fs = std::filesystem;
using bench_support::Clock;

constexpr std::uint32_t kRate = 48000;

using bench_support::median;
using bench_support::ms_since;
using bench_support::peak_rss_mb;
using bench_support::reset_peak_rss;

using bench_support::write_tone_wav;

struct Fixture {
  fs::path dir;
  fs::path source;
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "ombrel-bench-normalize-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    source = dir / "source.wav";
    write_tone_wav(source, std::uint64_t{kRate} * 600);
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}


void BM_NormalizeVsSox(benchmark::State& state) {
  Fixture& f = fixture();
  const fs::path ours_path = f.dir / "ours.wav";
  const fs::path in_path = f.dir / "in.wav";
  const fs::path out_path = f.dir / "out.wav";
  std::vector<double> ours;
  std::vector<double> theirs;
  std::vector<double> rss;
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(f.source, ours_path, fs::copy_options::overwrite_existing);
    fs::copy_file(f.source, in_path, fs::copy_options::overwrite_existing);
    fs::remove(out_path);
    support::run_and_wait({"sync"});
    state.ResumeTiming();

    reset_peak_rss();
    auto t = Clock::now();
    if (!ombrel::gui_app::waveform::normalize_wav_in_place(ours_path)) std::abort();
    ours.push_back(ms_since(t));
    rss.push_back(peak_rss_mb());

    t = Clock::now();
    if (support::run_and_wait({"sox", "-V1", in_path.string(), "-e", "floating-point", "-b", "32", out_path.string(), "gain",
                               "-n"}) != 0 ||
        support::run_and_wait({"sync", out_path.string()}) != 0) {
      std::abort();
    }
    theirs.push_back(ms_since(t));
  }
  state.counters["ours_ms"] = median(ours);
  state.counters["sox_ms"] = median(theirs);
  state.counters["ratio_to_sox"] = median(ours) / median(theirs);
  state.counters["peak_rss_mb"] = median(rss);
}

}  // namespace

BENCHMARK(BM_NormalizeVsSox)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
