// Decode speed of the file decoder against Debian's ffmpeg command on the
// same ten-minute files, in the same run: WAV (16-bit stereo, written by our
// own writer), FLAC and MP3 (converted by ffmpeg). Goal: our decode takes at
// most 1.2 times the command's wall time. The command's time includes its
// start-up and reading the file from the page cache; ours decodes from memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "audio/decoder/decoder.h"
#include "audio/wav/wav.h"
#include "support/spawn.h"

namespace {

namespace fs = std::filesystem;
using ombrel::audio::SharedBytes;

constexpr std::uint32_t kRate = 44100;
// Ten minutes at 44.1 kHz: 10 × 60 × 44,100 = 26,460,000 frames per file.
constexpr std::uint64_t kFrames = 10ull * 60 * kRate;

// Callers treat any non-zero status as failure.
int run(const std::vector<std::string>& argv) { return support::run_and_wait(argv); }

// Built once: a temporary folder with the WAV, its FLAC and MP3 conversions, and each file's whole
// contents in memory, keyed by format name.
struct Files {
  fs::path dir;
  std::map<std::string, fs::path> paths;
  std::map<std::string, SharedBytes> bytes;

  Files() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the string must be writable; without a
    // folder there is nothing to benchmark, hence the abort.
    std::string pattern = (fs::temp_directory_path() / "ombrel-bench-decoder-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    // A chord with a little noise, so the lossless coder has real work.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-0.01, 0.01);
    auto writer = ombrel::audio::wav::WavWriter::create_file(
        dir / "long.wav", {2, kRate, 16, ombrel::audio::wav::SampleFormat::Int}, 1 << 20);
    if (!writer) std::abort();
    for (std::uint64_t i = 0; i < kFrames; ++i) {
      const double t = static_cast<double>(i) / kRate;
      // Peak amplitude is 0.3 + 0.2 + 0.1 = 0.6, plus at most 0.01 of noise, so 0.61 × 32767 ≈
      // 19,988 stays well inside 16 bits.
      const double v = 0.3 * std::sin(2 * std::numbers::pi * 440 * t) + 0.2 * std::sin(2 * std::numbers::pi * 554.37 * t) +
                       0.1 * std::sin(2 * std::numbers::pi * 659.25 * t);
      for (int c = 0; c < 2; ++c) {
        if (!writer->write_int(static_cast<std::int32_t>(std::lround((v + noise(rng)) * 32767)))) std::abort();
      }
    }
    if (!writer->finalize()) std::abort();
    paths["wav"] = dir / "long.wav";
    // ffmpeg picks the codec from the output extension; -y lets it overwrite.
    for (const char* ext : {"flac", "mp3"}) {
      const fs::path out = dir / (std::string("long.") + ext);
      if (run({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", paths["wav"].string(),
               out.string()}) != 0) {
        std::abort();
      }
      paths[ext] = out;
    }
    // Loading whole files here keeps disk reads out of our timed decode.
    for (const auto& [name, path] : paths) {
      std::ifstream in(path, std::ios::binary);
      bytes[name] = ombrel::audio::make_shared_bytes(
          std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
  }
  ~Files() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// A function-local static, so the files are made on first use, shared by all six benchmarks and
// removed at exit.
Files& files() {
  static Files f;
  return f;
}

void decode_ours(benchmark::State& state, const char* format) {
  const SharedBytes bytes = files().bytes.at(format);
  std::vector<float> block(8192);
  std::uint64_t samples = 0;
  for (auto _ : state) {
    // A new decoder per iteration, so each iteration decodes the file from its start.
    auto decoder = ombrel::audio::decoder::open_decoder_for_bytes(bytes);
    if (!decoder) {
      state.SkipWithError(decoder.error().c_str());
      return;
    }
    // Reset so the counters describe one full decode, not a sum over iterations.
    samples = 0;
    while (const std::size_t n = (*decoder)->read(block)) samples += n;
    benchmark::DoNotOptimize(block.data());
  }
  // Samples are interleaved stereo, so frames are half the count; for the WAV that is 26,460,000.
  state.counters["frames"] = static_cast<double>(samples / 2);
  // This rate counter multiplies by iterations and divides by elapsed time, giving seconds of
  // audio decoded per second.
  state.counters["audio_s_per_s"] = benchmark::Counter(static_cast<double>(samples / 2) / kRate,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void decode_ffmpeg_command(benchmark::State& state, const char* format) {
  const std::string path = files().paths.at(format).string();
  for (auto _ : state) {
    // One thread and a null muxer, so ffmpeg decodes and discards, like our loop.
    if (run({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1", "-i", path, "-f", "null",
             "-"}) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
}

// Real time, because the ffmpeg child's work does not show in this process's CPU time.
BENCHMARK_CAPTURE(decode_ours, wav, "wav")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decode_ffmpeg_command, wav, "wav")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decode_ours, flac, "flac")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decode_ffmpeg_command, flac, "flac")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decode_ours, mp3, "mp3")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(decode_ffmpeg_command, mp3, "mp3")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
