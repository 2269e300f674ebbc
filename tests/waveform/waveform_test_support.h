// What the waveform tests share: a recording progress sink with a fake clock,
// a private application folder for the cache, generated WAV files and a
// field-for-field comparison of loaded records.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_dirs/resolution.h"
#include "audio/wav/wav.h"
#include "audio_decode/fixtures.h"
#include "gui_app/waveform/audio_file/cache_writer.h"
#include "gui_app/waveform/audio_file/loaded_sample.h"
#include "gui_app/waveform/audio_file/progress.h"
#include "testing/temp_dir.h"

namespace waveform_test {

namespace fs = std::filesystem;
using namespace ombrel::gui_app::waveform::audio_file;

// A clock that the test moves by hand.
struct FakeClock {
  std::shared_ptr<std::chrono::steady_clock::time_point> now =
      std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} +
                                                              std::chrono::hours(1));
  // Each reading moves the clock on by `step` afterwards (0: stands still).
  std::shared_ptr<std::chrono::milliseconds> step = std::make_shared<std::chrono::milliseconds>(0);
  void advance(std::chrono::milliseconds d) const { *now += d; }
  ProgressClock clock() const {
    return [now = now, step = step] {
      const auto t = *now;
      *now += *step;
      return t;
    };
  }
};

// A reporter whose sink records every value sent; `open` false makes the
// sink act as a closed channel.
struct RecordingReporter {
  std::shared_ptr<std::vector<float>> sent = std::make_shared<std::vector<float>>();
  std::shared_ptr<bool> open = std::make_shared<bool>(true);
  FakeClock clock;
  ProgressReporter reporter;

  explicit RecordingReporter(std::chrono::milliseconds step = std::chrono::milliseconds(100)) {
    *clock.step = step;
    reporter = new_progress_reporter(
        7,
        [sent = sent, open = open](std::uint64_t load_id, float v) {
          EXPECT_EQ(load_id, 7u);
          if (!*open) return false;
          sent->push_back(v);
          return true;
        },
        clock.clock());
  }
};

// The application folder (and so cache/waveforms) of the test's thread.
class AppDirScope {
 public:
  AppDirScope() : scope_(std::nullopt, std::nullopt, dir_.path()) {}
  // Loads write their cache files in the background: none may land in the
  // folder while it is being removed.
  ~AppDirScope() { ombrel::gui_app::waveform::audio_file::wait_for_cache_writes(); }
  AppDirScope(const AppDirScope&) = delete;
  AppDirScope& operator=(const AppDirScope&) = delete;
  fs::path waveforms() const { return dir_.path() / "cache" / "waveforms"; }
  const fs::path& root() const { return dir_.path(); }

 private:
  ombrel_testing::TempDir dir_;
  ombrel_library::app_dirs::ScopedThreadOverrides scope_;
};

inline std::vector<std::uint8_t> wav_of(ombrel::audio::wav::WavSpec spec, const std::vector<std::int32_t>& samples) {
  auto bytes = ombrel::audio::wav::encode_wav(spec, samples);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error());
  return bytes.value_or(std::vector<std::uint8_t>{});
}
inline std::vector<std::uint8_t> wav_of(ombrel::audio::wav::WavSpec spec, const std::vector<float>& samples) {
  auto bytes = ombrel::audio::wav::encode_wav(spec, samples);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error());
  return bytes.value_or(std::vector<std::uint8_t>{});
}

// Seeded noise in [-amplitude, amplitude].
inline std::vector<float> noise(std::size_t count, float amplitude, std::uint64_t seed) {
  std::vector<float> out(count);
  std::uint64_t x = seed * 6364136223846793005ull + 1442695040888963407ull;
  for (auto& v : out) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    v = amplitude * (static_cast<float>(x >> 40) / static_cast<float>(1 << 24) * 2.0f - 1.0f);
  }
  return out;
}

inline std::vector<std::uint8_t> file_bytes(const fs::path& path) { return audio_decode_test::read_file(path); }

inline void expect_same_summary(const GpuSignalSummary& a, const GpuSignalSummary& b) {
  EXPECT_EQ(a.frames, b.frames);
  EXPECT_EQ(a.lanes, b.lanes);
  ASSERT_EQ(a.levels.size(), b.levels.size());
  for (std::size_t k = 0; k < a.levels.size(); ++k) {
    EXPECT_EQ(a.levels[k].bucket_frames, b.levels[k].bucket_frames) << "level " << k;
    ASSERT_TRUE(a.levels[k].buckets && b.levels[k].buckets);
    EXPECT_TRUE(*a.levels[k].buckets == *b.levels[k].buckets) << "level " << k;
  }
}

inline void expect_same_sample(const LoadedSample& a, const LoadedSample& b) {
  EXPECT_EQ(a.path, b.path);
  ASSERT_TRUE(a.bytes && b.bytes);
  EXPECT_TRUE(*a.bytes == *b.bytes);
  EXPECT_EQ(a.content_revision, b.content_revision);
  EXPECT_EQ(a.channels, b.channels);
  EXPECT_EQ(a.frames, b.frames);
  EXPECT_EQ(a.sample_rate, b.sample_rate);
  ASSERT_TRUE(a.summary && b.summary);
  expect_same_summary(*a.summary, *b.summary);
}

// Names of the files in a folder, sorted.
inline std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace waveform_test
