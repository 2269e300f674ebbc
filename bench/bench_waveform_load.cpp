// Time to the first waveform of a sample load, cold (empty cache folder),
// against Debian's ffmpeg decoding the same file to nothing, alternating in
// the same iterations: a ten-minute 48 kHz stereo 16-bit WAV (our writer) and
// an MP3 converted from it (libmp3lame, 192 kb/s). Goal: ratio_to_ffmpeg at
// most 1.5. Then a cache hit of a ten-second WAV against a raw read(2) of its
// cache file into a fresh buffer. Goal: at most 10 ms and 2x the raw read.
// The ten-minute files' hits are reported too.
// The cache file is written by the background writer after the load has
// returned its record, so "time to first waveform" (ours_ms) does not hold
// it; background_store_ms is that write, timed on the writer's thread, and
// the run waits for it before ffmpeg's turn.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "app_dirs/resolution.h"
#include "audio/wav/wav.h"
#include "bench_support.h"
#include "gui_app/waveform/audio_file/cache_writer.h"
#include "gui_app/waveform/audio_file/file_io.h"
#include "gui_app/waveform/audio_file/load.h"
#include "support/spawn.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrel::gui_app::waveform::audio_file;
using bench_support::Clock;

constexpr std::uint32_t kRate = 48000;

using bench_support::median;
using bench_support::ms_since;
using bench_support::peak_rss_mb;
using bench_support::reset_peak_rss;

using bench_support::write_tone_wav;

struct Fixtures {
  fs::path dir;
  fs::path app;
  std::map<std::string, fs::path> paths;

  Fixtures() {
    std::string pattern = (fs::temp_directory_path() / "ombrel-bench-waveform-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    app = dir / "app";
    if (!ombrel_library::app_dirs::set_app_data_dir_override(app)) std::abort();
    paths["wav"] = dir / "ten-minutes.wav";
    write_tone_wav(paths["wav"], 10ull * 60 * kRate);
    paths["mp3"] = dir / "ten-minutes.mp3";
    if (support::run_and_wait({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i",
                               paths["wav"].string(), "-c:a", "libmp3lame", "-b:a", "192k",
                               paths["mp3"].string()}) != 0) {
      std::abort();
    }
    paths["short"] = dir / "ten-seconds.wav";
    write_tone_wav(paths["short"], 10ull * kRate);
  }
  ~Fixtures() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path waveforms() const { return app / "cache" / "waveforms"; }
  void clear_cache() const {
    std::error_code ec;
    fs::remove_all(waveforms(), ec);
  }
  std::uint64_t cache_bytes() const {
    std::uint64_t total = 0;
    std::error_code ec;
    for (fs::directory_iterator it(waveforms(), ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() == ".wfc") total += fs::file_size(it->path());
    }
    return total;
  }
};

Fixtures& fixtures() {
  static Fixtures f;
  return f;
}


// Times of the phases, taken from the progress reports as they pass each
// phase's first value.
struct PhaseClock {
  Clock::time_point start;
  std::vector<std::pair<float, double>> marks;  // (value, ms since start)
  double at_or_after(float value) const {
    for (const auto& [v, ms] : marks) {
      if (v >= value) return ms;
    }
    return marks.empty() ? 0 : marks.back().second;
  }
};

void BM_ColdLoad(benchmark::State& state, const std::string& which) {
  const auto& f = fixtures();
  const fs::path path = f.paths.at(which);
  std::vector<double> ours, theirs, rss, cache_mb, read_ms, decode_ms, signal_ms, levels_ms, store_ms, background_ms;
  for (auto _ : state) {
    f.clear_cache();
    PhaseClock phases;
    // The reporter's clock moves 50 ms a reading, so only the rule of a rise
    // of 0.01 thins the marks out; the sink stamps them with the real time.
    auto fake_now = std::make_shared<Clock::time_point>(Clock::now());
    auto reporter = new_progress_reporter(
        1,
        [&](std::uint64_t, float v) {
          phases.marks.emplace_back(v, ms_since(phases.start));
          return true;
        },
        [fake_now] { return *fake_now += std::chrono::milliseconds(50); });
    reset_peak_rss();
    phases.start = Clock::now();
    auto loaded = load_sample_with_progress(path, reporter);
    const double total = ms_since(phases.start);
    if (!loaded) {
      state.SkipWithError(loaded.error().c_str());
      return;
    }
    ours.push_back(total);
    wait_for_cache_writes();
    background_ms.push_back(cache_writer_counters().last_store_ms);
    rss.push_back(peak_rss_mb());
    cache_mb.push_back(static_cast<double>(f.cache_bytes()) / (1024.0 * 1024.0));
    // Phase ends: reading (0.07, its last mark before 0.08), decoding and
    // downmix (0.48 or the WAV path's 0.62), signal (0.89), levels (0.98);
    // store_ms is what is left: the hand-off to the writer.
    const double read_end = phases.at_or_after(0.07f);
    const double decode_end = phases.at_or_after(0.48f);
    const double signal_end = phases.at_or_after(0.89f);
    const double levels_end = phases.at_or_after(0.98f);
    read_ms.push_back(read_end);
    decode_ms.push_back(decode_end - read_end);
    signal_ms.push_back(signal_end - decode_end);
    levels_ms.push_back(levels_end - signal_end);
    store_ms.push_back(total - levels_end);

    const auto t = Clock::now();
    if (support::run_and_wait({"ffmpeg", "-nostdin", "-v", "quiet", "-i", path.string(), "-f", "null", "-"}) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    theirs.push_back(ms_since(t));
  }
  state.counters["ours_ms"] = median(ours);
  state.counters["ffmpeg_ms"] = median(theirs);
  state.counters["ratio_to_ffmpeg"] = median(ours) / median(theirs);
  state.counters["peak_rss_mb"] = median(rss);
  state.counters["cache_file_mb"] = median(cache_mb);
  state.counters["read_ms"] = median(read_ms);
  state.counters["decode_ms"] = median(decode_ms);
  state.counters["signal_ms"] = median(signal_ms);
  state.counters["levels_ms"] = median(levels_ms);
  state.counters["store_ms"] = median(store_ms);
  state.counters["background_store_ms"] = median(background_ms);
}

void BM_CacheHit(benchmark::State& state, const std::string& which) {
  const auto& f = fixtures();
  const fs::path path = f.paths.at(which);
  f.clear_cache();
  auto first = load_sample_quiet(path);
  if (!first) {
    state.SkipWithError(first.error().c_str());
    return;
  }
  wait_for_cache_writes();
  const fs::path cache_file = *waveform_cache_path(path, *file_len_and_modified_ns(path));
  std::vector<double> hits, raws;
  for (auto _ : state) {
    auto t = Clock::now();
    auto again = load_sample_quiet(path);
    hits.push_back(ms_since(t));
    if (!again) {
      state.SkipWithError(again.error().c_str());
      return;
    }
    t = Clock::now();
    {
      const int fd = ::open(cache_file.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st{};
      ::fstat(fd, &st);
      std::vector<std::uint8_t> buf(static_cast<std::size_t>(st.st_size));
      std::size_t have = 0;
      while (have < buf.size()) {
        const ssize_t got = ::read(fd, buf.data() + have, buf.size() - have);
        if (got <= 0) break;
        have += static_cast<std::size_t>(got);
      }
      ::close(fd);
      benchmark::DoNotOptimize(buf.data());
    }
    raws.push_back(ms_since(t));
  }
  state.counters["hit_ms"] = median(hits);
  state.counters["raw_read_ms"] = median(raws);
  state.counters["ratio_to_raw_read"] = median(hits) / median(raws);
  state.counters["cache_file_mb"] = static_cast<double>(fs::file_size(cache_file)) / (1024.0 * 1024.0);
}

BENCHMARK_CAPTURE(BM_ColdLoad, wav, std::string("wav"))->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColdLoad, mp3, std::string("mp3"))->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CacheHit, ten_seconds_wav, std::string("short"))->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CacheHit, ten_minutes_wav, std::string("wav"))->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CacheHit, ten_minutes_mp3, std::string("mp3"))->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
