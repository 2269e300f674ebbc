/*
 * Tests the multi-level min/max summary and the four-lane signal it is built from.
 * prepare_gpu_signal gives four floats per frame: three lanes kept in [0, 1] and, in lane 3, the
 * raw sample. build_gpu_signal_summary stores that signal as level 0 in (v, v) pairs. Each higher
 * level then halves the time buckets, taking the per-lane min of the firsts and max of the
 * seconds, and copies an odd last bucket as it is. Other tests cover band_gain's limits, the
 * one-frame placeholder sample, collected levels and how the path key treats equal paths.
 */
#include "gui_app/waveform/audio_file/gpu_signal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <thread>

#include "gui_app/waveform/audio_file/file_io.h"
#include "waveform_test_support.h"

namespace {

using namespace waveform_test;

// Fixes the path, a three-byte buffer and 2 channels so that each test varies only the mono
// samples and the rate.
LoadedSample summarise(std::vector<float> mono, std::uint32_t rate = 48000) {
  return build_gpu_signal_summary("s.wav", ombrel::audio::make_shared_bytes({1, 2, 3}), rate, 2, std::move(mono));
}

TEST(WaveformSignal, LevelsHalveTheTimeBucketsAndCopyAnOddLastOne) {
  struct Case {
    std::size_t frames;
    std::vector<std::uint64_t> time_buckets;
  };
  // The level count is bit_width(frames) and each level has ceil(half) of the one below, so 9
  // frames give 9, 5, 3, 2 and stop at four levels rather than running down to 1.
  const std::vector<Case> cases = {{1, {1}}, {5, {5, 3, 2}}, {8, {8, 4, 2, 1}}, {9, {9, 5, 3, 2}}};
  for (const auto& c : cases) {
    const auto mono = noise(c.frames, 0.8f, c.frames);
    const auto s = summarise(mono);
    const auto& levels = s.summary->levels;
    ASSERT_EQ(levels.size(), c.time_buckets.size()) << c.frames;
    EXPECT_EQ(s.summary->frames, c.frames);
    EXPECT_EQ(s.summary->lanes, 4u);
    EXPECT_EQ(s.frames, c.frames);
    for (std::size_t k = 0; k < levels.size(); ++k) {
      // Frames per bucket double with each level: 1, 2, 4, 8.
      EXPECT_EQ(levels[k].bucket_frames, 1u << k);
      // Every time bucket holds four lane pairs, so a level's buffer is its time count times 4.
      ASSERT_EQ(levels[k].buckets->size(), c.time_buckets[k] * 4) << "F=" << c.frames << " level " << k;
      if (k == 0) continue;
      const auto& below = *levels[k - 1].buckets;
      const auto& here = *levels[k].buckets;
      for (std::size_t t = 0; t < c.time_buckets[k]; ++t) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
          const auto& a = below[2 * t * 4 + lane];
          // With an odd count below there is no partner for the last bucket: with 5 below, t = 2
          // gives 2 * 2 + 1 = 5, which is not < 5, so the pair is copied unchanged.
          const bool has_b = 2 * t + 1 < c.time_buckets[k - 1];
          const auto expected = has_b ? std::pair{std::min(a.first, below[(2 * t + 1) * 4 + lane].first),
                                                  std::max(a.second, below[(2 * t + 1) * 4 + lane].second)}
                                      : a;
          EXPECT_EQ(here[t * 4 + lane], expected) << "F=" << c.frames << " level " << k << " t " << t;
        }
      }
    }
    // Level 0 holds (v, v) of each value; lane 3 is the raw sample.
    for (std::size_t f = 0; f < c.frames; ++f) {
      EXPECT_EQ((*levels[0].buckets)[f * 4 + 3], std::pair(mono[f], mono[f]));
    }
  }
}

// The summary builds level 0 without holding the signal (the balance is
// applied while level 1 is built); it must still be the signal's (v, v),
// non-finite values as 0, balanced or not, on and across block edges.
TEST(WaveformSignal, LevelZeroIsTheBalancedSignal) {
  struct Case {
    const char* name;
    std::vector<float> mono;
  };
  // One sample set to NaN checks that non-finite values in the prepared signal come out as 0 in
  // level 0.
  auto with_nan = audio_decode_test::tone(48000, 1, 9000, 3000, 0.9);
  with_nan[5000] = std::nanf("");
  auto mixed = audio_decode_test::tone(48000, 1, 8193, 60, 0.8);
  const auto hiss = noise(8193, 0.05f, 3);
  for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] += hiss[i];
  const std::vector<Case> cases = {
      {"one frame", {0.5f}},
      {"two frames", {0.5f, -0.25f}},
      {"noise over a block edge", noise(4097, 0.8f, 11)},
      {"low tone and hiss", mixed},
      {"a NaN from the middle on", with_nan},
      {"silence", std::vector<float>(5000, 0.0f)},
      {"quiet below every floor", noise(3000, 0.000001f, 5)},
  };
  for (const auto& c : cases) {
    // The reference signal uses the same 44100 rate as the summary, because the balance the
    // summary applies depends on the rate.
    const auto signal = prepare_gpu_signal(c.mono, 44100);
    const auto s = summarise(c.mono, 44100);
    const auto& level0 = *s.summary->levels.at(0).buckets;
    ASSERT_EQ(level0.size(), signal->size()) << c.name;
    for (std::size_t i = 0; i < signal->size(); ++i) {
      // A non-finite prepared value is expected as (0, 0); a finite one is expected as its own (v,
      // v).
      const float v = std::isfinite((*signal)[i]) ? (*signal)[i] : 0.0f;
      ASSERT_EQ(level0[i], std::pair(v, v)) << c.name << " value " << i;
    }
  }
}

// The pyramid is built a block of level-0 times at a time, on several
// threads for a long signal. Every level must still be, to the bit (signed
// zeros included), the one the level-by-level rule builds from level 0, and
// level 0 the balanced signal; progress goes out from the calling thread
// only and never falls back.
TEST(WaveformSignal, BlockPyramidIsTheLevelByLevelOne) {
  // Frame counts sit on and around the block size: one less, exactly one, one more, several blocks
  // with a remainder, and a long 61-block run.
  constexpr std::size_t chunk = kSummaryBlockTimes;
  const std::vector<std::size_t> frame_counts = {1, 2, 3, chunk - 1, chunk, chunk + 1, 3 * chunk + 5, 61 * chunk + 7};
  for (const std::size_t frames : frame_counts) {
    auto mono = noise(frames, 0.7f, frames);
    // Runs of +0 and -0 (min and max of the two differ only in order).
    for (std::size_t i = 0; i < frames; i += 7) mono[i] = (i / 7) % 2 == 0 ? 0.0f : -0.0f;
    RecordingReporter recording(std::chrono::milliseconds(1000));
    const auto caller = std::this_thread::get_id();
    auto sink = recording.reporter.sink;
    // Wraps the recording sink so that every progress report also asserts it runs on the test's
    // own thread.
    recording.reporter.sink = [sink, caller](std::uint64_t id, float v) {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      return sink(id, v);
    };
    const auto s = build_gpu_signal_summary("s.wav", ombrel::audio::make_shared_bytes({1}), 48000, 1,
                                            std::vector<float>(mono), &recording.reporter);
    const auto& levels = s.summary->levels;
    // Example: 3 frames give bit_width(3) = 2 levels, with 3 and then 2 time buckets.
    ASSERT_EQ(levels.size(), std::bit_width(frames)) << frames;

    const auto signal = prepare_gpu_signal(mono, 48000);
    SummaryBuckets balanced;
    for (const float x : *signal) {
      const float v = std::isfinite(x) ? x : 0.0f;
      balanced.emplace_back(v, v);
    }
    SummaryBuckets below = *levels[0].buckets;
    ASSERT_EQ(below.size(), balanced.size()) << frames;
    // memcmp compares bits, so a -0 where the reference has +0 fails here, although == would pass
    // it.
    ASSERT_EQ(std::memcmp(below.data(), balanced.data(), below.size() * sizeof(below[0])), 0) << frames;
    for (std::size_t k = 1; k < levels.size(); ++k) {
      const std::size_t below_times = below.size() / 4;
      SummaryBuckets expected;
      // The condition 2 * t < below_times gives ceil(below_times / 2) time buckets, matching the
      // halving rule.
      for (std::size_t t = 0; 2 * t < below_times; ++t) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
          const auto& a = below[2 * t * 4 + lane];
          if (2 * t + 1 < below_times) {
            const auto& b = below[(2 * t + 1) * 4 + lane];
            expected.emplace_back(std::min(a.first, b.first), std::max(a.second, b.second));
          } else {
            expected.push_back(a);
          }
        }
      }
      const auto& here = *levels[k].buckets;
      ASSERT_EQ(here.size(), expected.size()) << frames << " level " << k;
      ASSERT_EQ(std::memcmp(here.data(), expected.data(), here.size() * sizeof(here[0])), 0)
          << frames << " level " << k;
      below = std::move(expected);
    }
    const auto& sent = *recording.sent;
    ASSERT_FALSE(sent.empty()) << frames;
    // Progress must never go back and must stay within 0.62 to 0.99 over the whole build.
    EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end())) << frames;
    EXPECT_GE(sent.front(), 0.62f) << frames;
    EXPECT_LE(sent.back(), 0.99f) << frames;
  }
}

TEST(WaveformSignal, SignalLanesFollowTheBandsAndStayInRange) {
  const auto mono = audio_decode_test::tone(48000, 1, 4800, 3000, 0.9);
  const auto signal = prepare_gpu_signal(mono, 48000);
  // The prepared signal has four floats per frame.
  ASSERT_EQ(signal->size(), mono.size() * 4);
  float high = 0, low = 0;
  for (std::size_t f = 0; f < mono.size(); ++f) {
    for (std::size_t lane = 0; lane < 3; ++lane) {
      EXPECT_GE((*signal)[f * 4 + lane], 0.0f);
      EXPECT_LE((*signal)[f * 4 + lane], 1.0f);
    }
    // Lane 3 is an exact copy of the input sample.
    EXPECT_EQ((*signal)[f * 4 + 3], mono[f]);
    low = std::max(low, (*signal)[f * 4]);
    high = std::max(high, (*signal)[f * 4 + 2]);
  }
  EXPECT_GT(high, low) << "a 3 kHz tone lives in the high band";

  // Sample rate 0 behaves as 1.
  EXPECT_EQ(*prepare_gpu_signal(mono, 0), *prepare_gpu_signal(mono, 1));
  // Silence skips the balance: every envelope stays 0.
  const auto silent = prepare_gpu_signal(std::vector<float>(1000, 0.0f), 48000);
  EXPECT_TRUE(std::all_of(silent->begin(), silent->end(), [](float v) { return v == 0.0f; }));
  EXPECT_TRUE(prepare_gpu_signal(std::vector<float>{}, 48000)->empty());
}

TEST(WaveformSignal, BandGainIsCappedBelowTheFloorAndQuarteredWithoutShare) {
  struct Case {
    const char* name;
    float p, sum, target, floor, ceiling, expected;
  };
  const std::vector<Case> cases = {
      // share 0.05 <= 0.12: w = 0, gain at its lower limit.
      {"no share", 0.05f, 1.0f, 0.98f, 0.08f, 2.6f, 0.25f},
      // below the floor: never above 1, however large the raw gain would be.
      {"below the floor", 0.05f, 0.06f, 0.98f, 0.08f, 2.6f, 1.0f},
      // full share (s = 1, w = 1): target / p, within the ceiling.
      {"full share", 0.5f, 0.5f, 0.74f, 0.05f, 2.8f, 0.74f / 0.5f},
      {"ceiling", 0.1f, 0.1f, 0.98f, 0.08f, 2.6f, 2.6f},
  };
  for (const auto& c : cases) {
    // EXPECT_FLOAT_EQ allows a few ULPs, so 0.74f / 0.5f need not match bit for bit.
    EXPECT_FLOAT_EQ(band_gain(c.p, c.sum, c.target, c.floor, c.ceiling), c.expected) << c.name;
  }
}

// The empty placeholder has one channel, one frame and rate 0. Its content revision is the hash of
// no bytes, and its single level holds four (0, 0) buckets.
TEST(WaveformSignal, ThePlaceholderIsOneSilentFrame) {
  const auto empty = empty_loaded_sample();
  EXPECT_TRUE(empty.path.empty());
  EXPECT_EQ(empty.byte_count(), 0u);
  EXPECT_EQ(empty.channels, 1u);
  EXPECT_EQ(empty.frames, 1u);
  EXPECT_EQ(empty.sample_rate, 0u);
  EXPECT_EQ(empty.content_revision, hash_audio_content({}));
  ASSERT_EQ(empty.summary->levels.size(), 1u);
  EXPECT_EQ(empty.summary->levels[0].bucket_frames, 1u);
  EXPECT_EQ(*empty.summary->levels[0].buckets, SummaryBuckets(4, {0.0f, 0.0f}));
  EXPECT_EQ(empty.summary->frames, 1u);
  EXPECT_EQ(empty.summary->lanes, 4u);
}

// Levels are compared by bucket_frames and by bucket contents, level by level and in order.
TEST(WaveformSignal, CollectedLevelsShareTheSummarysBuckets) {
  const auto s = summarise(noise(100, 0.5f, 9));
  const auto levels = collect_summary_levels(s.summary->levels);
  ASSERT_EQ(levels.size(), s.summary->levels.size());
  for (std::size_t k = 0; k < levels.size(); ++k) {
    EXPECT_EQ(levels[k].bucket_frames, s.summary->levels[k].bucket_frames);
    EXPECT_EQ(*levels[k].buckets, *s.summary->levels[k].buckets);
  }
}

// Redundant separators and "." segments give the same key. A change to the name, frame count, rate
// or channel count each gives a different one.
TEST(WaveformSignal, SurfaceKeyFollowsPathAsPathAndShape) {
  const auto base = hash_path_key("/a/b/c.wav", 100, 48000, 2);
  EXPECT_EQ(hash_path_key("/a//b/./c.wav", 100, 48000, 2), base);
  EXPECT_NE(hash_path_key("/a/b/d.wav", 100, 48000, 2), base);
  EXPECT_NE(hash_path_key("/a/b/c.wav", 101, 48000, 2), base);
  EXPECT_NE(hash_path_key("/a/b/c.wav", 100, 44100, 2), base);
  EXPECT_NE(hash_path_key("/a/b/c.wav", 100, 48000, 1), base);
}

}  // namespace
