// What the benchmarks share: wall-clock milliseconds, the median of a run's
// figures, the process's peak resident memory since the last reset, and the
// generated long WAV file.
#pragma once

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

namespace bench_support {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Resets VmHWM to the current resident size.
inline void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

inline double peak_rss_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Ten minutes of this signal is the benchmarks' long file: three tones and a
// little seeded noise, 48 kHz stereo 16-bit, written by our writer.
inline void write_tone_wav(const std::filesystem::path& path, std::uint64_t frames) {
  constexpr std::uint32_t kRate = 48000;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> noise(-0.01, 0.01);
  auto writer = ombrel::audio::wav::WavWriter::create_file(path, {2, kRate, 16, ombrel::audio::wav::SampleFormat::Int},
                                                           1 << 20);
  if (!writer) std::abort();
  for (std::uint64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double v = 0.3 * std::sin(2 * std::numbers::pi * 440 * t) + 0.2 * std::sin(2 * std::numbers::pi * 90 * t) +
                     0.1 * std::sin(2 * std::numbers::pi * 5000 * t);
    for (int c = 0; c < 2; ++c) {
      if (!writer->write_int(static_cast<std::int32_t>(std::lround((v + noise(rng)) * 32767)))) std::abort();
    }
  }
  if (!writer->finalize()) std::abort();
}

}  // namespace bench_support
