/*
 * Tests for the waveform decode cache and the peak analysis that feeds it. The cache tests drive a
 * WaveformDecodeCache directly through insert and lookup, or indirectly through load_waveform on a
 * renderer. They check eviction order, byte accounting, tick wrap, access-log compaction, the
 * poisoned-lock bypass and the miss-count telemetry. The counters from decode_cache_counters() are
 * shared by every cache in the process, so each test compares deltas taken around its own calls.
 * The peak tests check bucket and envelope sizing, the per-frame min/max/mean rule, and that
 * block-wise and split-and-appended accumulation give bit-identical results to feeding one frame
 * at a time.
 */
#include "waveform/decode/cache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include <fmt/format.h>

#include "support/blake3.h"
#include "support/slog.h"
#include "testing/child_process.h"
#include "waveform/peak_analysis.h"
#include "waveform_test_support.h"

namespace {

using namespace waveform_test;
using namespace ombrel::waveform::decode::cache;
using namespace ombrel::waveform::peak_analysis;
using ombrel::audio::wav::SampleFormat;

// Keys differ only in byte 0, which wraps through uint8_t, so callers must keep i below 256 to get
// distinct keys.
DecodeKey key_of(int i) {
  DecodeKey k{};
  k[0] = static_cast<std::uint8_t>(i);
  k[31] = 0xAB;
  return k;
}

// Builds an entry of `samples` floats at 0.5 with an empty envelope, so its cost in the cache
// depends only on the sample count.
std::shared_ptr<const DecodedWaveform> waveform_of(std::size_t samples) {
  DecodedWaveform w;
  w.samples = std::make_shared<const std::vector<float>>(samples, 0.5f);
  w.envelope = std::make_shared<const std::vector<float>>();
  return std::make_shared<const DecodedWaveform>(std::move(w));
}

// A ninth insert into a cache of eight evicts exactly one entry. Without a refresh that is key 0,
// the oldest. With a refresh, the lookup makes key 0 recent and key 1 goes instead.
TEST(DecodeCache, EvictsTheLeastRecentlyUsedAndALookupRefreshes) {
  for (bool refresh : {false, true}) {
    WaveformDecodeCache cache;
    for (int i = 0; i < 8; ++i) decode_cache_insert(cache, key_of(i), waveform_of(10));
    // Each entry costs 40 bytes of samples (10 floats of 4 bytes) plus 32, so eight entries give 8
    // × 72 = 576.
    EXPECT_EQ(cache.resident_bytes, 8u * (40 + 32));
    if (refresh) {
      ASSERT_TRUE(decode_cache_lookup(cache, key_of(0)).has_value());
    }
    // The counters are process-wide and other tests move them, so only the change across this
    // insert is checked.
    const auto evicts = decode_cache_counters().evicts;
    decode_cache_insert(cache, key_of(8), waveform_of(10));
    EXPECT_EQ(cache.entries.size(), 8u);
    EXPECT_EQ(decode_cache_counters().evicts, evicts + 1);
    EXPECT_EQ(cache.entries.contains(key_of(0)), refresh);
    EXPECT_EQ(cache.entries.contains(key_of(1)), !refresh);
    EXPECT_TRUE(cache.entries.contains(key_of(8)));
    EXPECT_EQ(cache.resident_bytes, 8u * (40 + 32));
  }
}

// Reinserting key 1 must subtract the old 100-float entry (400 + 32 bytes) before adding the new
// 10-float one, which leaves 40 + 32 rather than 504.
TEST(DecodeCache, ReplacingAKeyKeepsTheResidentBytesTrue) {
  WaveformDecodeCache cache;
  decode_cache_insert(cache, key_of(1), waveform_of(100));
  decode_cache_insert(cache, key_of(1), waveform_of(10));
  EXPECT_EQ(cache.entries.size(), 1u);
  EXPECT_EQ(cache.resident_bytes, 40u + 32u);
  EXPECT_FALSE(decode_cache_lookup(cache, key_of(2)).has_value());
  // Ticks are never 0 and wrap to 1.
  cache.next_tick = UINT64_MAX;
  // A hit stamps the entry with the current tick, UINT64_MAX, and advancing past it wraps
  // next_tick to 1 rather than 0.
  ASSERT_TRUE(decode_cache_lookup(cache, key_of(1)).has_value());
  EXPECT_EQ(cache.entries.at(key_of(1)).last_used, UINT64_MAX);
  EXPECT_EQ(cache.next_tick, 1u);
}

// Two inserts plus 62 lookups make 64 access records. The 65th record, from the lookup below,
// triggers one compaction that rebuilds the log.
TEST(DecodeCache, TheAccessLogIsRebuiltAt65Records) {
  WaveformDecodeCache cache;
  decode_cache_insert(cache, key_of(1), waveform_of(1));
  decode_cache_insert(cache, key_of(2), waveform_of(1));
  const auto compactions = decode_cache_counters().compactions;
  for (int i = 0; i < 62; ++i) ASSERT_TRUE(decode_cache_lookup(cache, key_of(i % 2 + 1)).has_value());
  EXPECT_EQ(cache.access_log.size(), 64u);
  EXPECT_EQ(decode_cache_counters().compactions, compactions);
  // Key 1 is the one just looked up, so after the rebuild it is the newest record and key 2 the
  // oldest.
  ASSERT_TRUE(decode_cache_lookup(cache, key_of(1)).has_value());
  EXPECT_EQ(decode_cache_counters().compactions, compactions + 1);
  ASSERT_EQ(cache.access_log.size(), 2u);
  // One record per entry, oldest first.
  EXPECT_EQ(cache.access_log[0].key, key_of(2));
  EXPECT_EQ(cache.access_log[1].key, key_of(1));
  EXPECT_LT(cache.access_log[0].tick, cache.access_log[1].tick);
}

// With the same renderer the second load is served from the cache, so it shares the first
// decode_id. Once the cache is marked poisoned, the load skips it, decodes afresh and counts each
// skipped access.
TEST(DecodeCache, APoisonedCacheIsBypassedAndCounted) {
  const auto bytes = ombrel::audio::make_shared_bytes(
      audio_decode_test::wav_16(8000, 1, audio_decode_test::tone(8000, 1, 100, 100, 0.5)));
  const auto renderer = new_waveform_renderer(1200, 320);
  auto first = load_waveform(renderer, bytes);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(renderer.shared->cache.entries.size(), 1u);
  auto again = load_waveform(renderer, bytes);  // the same renderer: a hit, no new decode
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->decode_id, first->decode_id);

  renderer.shared->poisoned = true;
  const auto poison = decode_cache_counters().lock_poison;
  auto bypassed = load_waveform(renderer, bytes);
  ASSERT_TRUE(bypassed.has_value());
  EXPECT_NE(bypassed->decode_id, first->decode_id);
  EXPECT_EQ(decode_cache_counters().lock_poison, poison + 2);  // the lookup and the insert
  // The bypassed decode has a new id but must hold the same samples as the cached one.
  EXPECT_EQ(*bypassed->samples, *first->samples);
}

// The body runs twice in child processes, once with OMBREL_HOTPATH_TELEMETRY set to 1 and once to
// 0. Each run gets its own environment and its own process-wide counters. The 1024th miss must log
// exactly one Info snapshot only when the switch is on.
TEST(DecodeCache, The1024thMissLogsASnapshotOnlyWithTheSwitchOn) {
  if (auto c = ombrel_testing::child_case()) {
    slog::CaptureGuard capture;
    WaveformDecodeCache cache;
    while (decode_cache_counters().misses < 1023) (void)decode_cache_lookup(cache, key_of(1));
    // No snapshot may appear before the 1024th miss, whichever way the switch is set.
    EXPECT_EQ(capture.count(kTelemetryMessage), 0u);
    (void)decode_cache_lookup(cache, key_of(1));
    const auto events = capture.events(kTelemetryTarget);
    if (*c == "on") {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].level, slog::Level::Info);
      EXPECT_EQ(events[0].message, kTelemetryMessage);
      std::vector<std::string> names;
      for (const auto& f : events[0].fields) names.push_back(f.name);
      // The snapshot's fields are checked by name and in this exact order.
      EXPECT_EQ(names, (std::vector<std::string>{"module", "lock_acquires", "avg_lock_wait_us", "lock_poison", "hits",
                                                 "misses", "inserts", "evicts", "compactions", "resident_bytes",
                                                 "peak_resident_bytes"}));
      EXPECT_EQ(events[0].field_text("module"), "waveform_decode_cache");
      EXPECT_EQ(events[0].field_text("misses"), "1024");
      // With one thread, the average lock wait recorded here is expected to read 0.
      EXPECT_EQ(events[0].field_text("avg_lock_wait_us"), "0");
    } else {
      EXPECT_TRUE(events.empty());
    }
    return;
  }
  for (const char* value : {"on", "off"}) {
    auto r = ombrel_testing::run_in_child(value, {.set = {{"OMBREL_HOTPATH_TELEMETRY", value == std::string("on") ? "1" : "0"}}});
    EXPECT_EQ(r.exit_code, 0) << value << r.output();
  }
}

// A long file's key is hashed beside its decode (an empty cache misses
// whatever the key): it must still be the key the entry is filed under, a
// second load through the renderer a hit, and each miss counted once.
TEST(DecodeCache, ALongFilesKeyWorkedOutBesideTheDecodeFilesItsEntry) {
  // 1,200,000 stereo 16-bit frames are 4,800,000 bytes of data, above the 4 MiB (4,194,304-byte)
  // bound asserted below.
  auto big = [](double hz) {
    return ombrel::audio::make_shared_bytes(
        audio_decode_test::wav_16(44100, 2, audio_decode_test::tone(44100, 2, 1'200'000, hz, 0.5)));
  };
  const auto a = big(440), b = big(220);
  ASSERT_GE(a->size(), std::size_t{4} << 20);
  const auto renderer = new_waveform_renderer(1200, 320);
  struct Step {
    const ombrel::audio::SharedBytes* bytes;
    bool hit;
  };
  // Each file loads twice: a miss then a hit. Tones at 440 and 220 Hz give different bytes and so
  // different keys.
  const std::vector<Step> steps = {{&a, false}, {&a, true}, {&b, false}, {&b, true}};
  std::vector<std::uint64_t> ids;
  for (const auto& step : steps) {
    // Hits, misses and inserts are compared as deltas because the counters are shared across the
    // process.
    const auto before = decode_cache_counters();
    auto w = load_waveform(renderer, *step.bytes);
    ASSERT_TRUE(w.has_value()) << w.error();
    const auto after = decode_cache_counters();
    EXPECT_EQ(after.hits - before.hits, step.hit ? 1u : 0u);
    EXPECT_EQ(after.misses - before.misses, step.hit ? 0u : 1u);
    EXPECT_EQ(after.inserts - before.inserts, step.hit ? 0u : 1u);
    // The entry must be filed under the BLAKE3 hash of the whole file, however the key was worked
    // out during the load.
    EXPECT_TRUE(renderer.shared->cache.entries.contains(support::blake3(**step.bytes)));
    ids.push_back(w->decode_id);
  }
  EXPECT_EQ(ids[1], ids[0]);
  EXPECT_EQ(ids[3], ids[2]);
  EXPECT_NE(ids[2], ids[0]);
  EXPECT_EQ(renderer.shared->cache.entries.size(), 2u);
}

// Integer samples are scaled by 2^(bits−1). For example, 16384 at 16 bits gives 16384 / 32768 =
// 0.5, and 1 << 29 at 32 bits gives 2^29 / 2^31 = 0.25.
TEST(DecodeCache, HeldWavSamplesAreDividedByTwoToTheBitsLessOne) {
  struct Case {
    ombrel::audio::wav::WavSpec spec;
    std::vector<std::int32_t> ints;
    std::vector<float> expected;
  };
  // The fifth WavSpec field sets the container to 3 bytes, so 20-bit samples are scaled by 2^19 =
  // 524288, and 262144 maps to 0.5.
  const std::vector<Case> cases = {
      {{1, 8000, 8, SampleFormat::Int}, {-128, 127, 64}, {-1.0f, 127 / 128.0f, 0.5f}},
      {{2, 8000, 16, SampleFormat::Int}, {-32768, 32767, 16384, -1}, {-1.0f, 32767 / 32768.0f, 0.5f, -1 / 32768.0f}},
      {{1, 8000, 24, SampleFormat::Int}, {-8388608, 4194304}, {-1.0f, 0.5f}},
      {{1, 8000, 32, SampleFormat::Int}, {INT32_MIN, 1 << 29}, {-1.0f, 0.25f}},
      // 20 valid bits in a 24-bit container.
      {{1, 8000, 20, SampleFormat::Int, 3}, {-524288, 262144}, {-1.0f, 0.5f}},
  };
  for (const auto& c : cases) {
    const auto bytes = ombrel::audio::make_shared_bytes(wav_of(c.spec, c.ints));
    auto w = load_waveform(new_waveform_renderer(1200, 320), bytes);
    ASSERT_TRUE(w.has_value()) << c.spec.bits_per_sample << ": " << w.error();
    EXPECT_EQ(*w->samples, c.expected) << c.spec.bits_per_sample << " bits";
  }
  // Float samples are taken as they are, not limited.
  auto f = load_waveform(new_waveform_renderer(1200, 320),
                         ombrel::audio::make_shared_bytes(wav_of({1, 8000, 32, SampleFormat::Float}, std::vector<float>{1.5f, -0.25f})));
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(*f->samples, (std::vector<float>{1.5f, -0.25f}));
}

// Builds `frames` frames of 16-bit 44.1 kHz WAV. For more than two channels, every channel after
// the first holds −v.
std::vector<std::uint8_t> long_wav(std::uint16_t channels, std::uint64_t frames) {
  // Left rises, right falls by the same steps: frame f holds (f % 20000, -(f % 20000)).
  std::vector<std::int32_t> samples(frames * channels);
  for (std::uint64_t f = 0; f < frames; ++f) {
    for (std::uint16_t c = 0; c < channels; ++c) {
      const auto v = static_cast<std::int32_t>(f % 20000);
      samples[f * channels + c] = c == 0 ? v : -v;
    }
  }
  return wav_of({channels, 44100, 16, SampleFormat::Int}, samples);
}

TEST(PeakAnalysis, LongWavsAreStreamedAndShortOnesHeld) {
  struct Case {
    std::uint16_t channels;
    std::uint64_t frames;
    bool streamed;
  };
  // 3,000,000 stereo frames are expected to be streamed into peaks and an envelope, while
  // 2,500,000 are held as samples.
  for (const auto& c : {Case{2, 3'000'000, true}, Case{2, 2'500'000, false}}) {
    const auto bytes = ombrel::audio::make_shared_bytes(long_wav(c.channels, c.frames));
    auto w = load_waveform(new_waveform_renderer(1200, 320), bytes);
    ASSERT_TRUE(w.has_value()) << w.error();
    EXPECT_EQ(decoded_frames(*w), c.frames);
    EXPECT_EQ(decoded_channels(*w), c.channels);
    EXPECT_NEAR(w->duration_secs, c.frames / 44100.0, 1e-3);
    if (!c.streamed) {
      EXPECT_EQ(w->sample_count(), c.frames * c.channels);
      // Held samples stay interleaved, so index 2 × 12345 + 1 is the right channel of frame 12345.
      EXPECT_EQ((*w->samples)[2 * 12345 + 1], -12345.0f / 32768.0f);
      EXPECT_EQ(w->peaks, nullptr);
      EXPECT_EQ(w->envelope_count(), 0u);
      continue;
    }
    // A streamed load holds no samples. Its 3,000,000 frames fall into 1,000,000 buckets of 3
    // frames, and into 600,000 envelope windows of 5 frames at 44100 / 5 = 8820 Hz.
    EXPECT_EQ(w->sample_count(), 0u);
    ASSERT_NE(w->peaks, nullptr);
    EXPECT_EQ(w->peaks->bucket_frames, 3u);
    EXPECT_EQ(w->peaks->mono.size(), 1'000'000u);
    ASSERT_TRUE(w->peaks->left.has_value() && w->peaks->right.has_value());
    EXPECT_EQ(w->peaks->left->size(), 1'000'000u);
    EXPECT_EQ(w->peaks->right->size(), 1'000'000u);
    EXPECT_EQ(w->envelope_window, 5u);
    EXPECT_EQ(w->envelope_rate, 8820u);
    EXPECT_EQ(w->envelope_count(), 600'000u);
    const float step = 1.0f / 32768.0f;
    // Bucket 0 covers frames 0–2: left 0, 1, 2 and right 0, −1, −2. So mono spans −2..2 steps,
    // left 0..2 and right −2..0.
    EXPECT_EQ(w->peaks->mono[0], (PeakBucket{-2 * step, 2 * step}));
    EXPECT_EQ((*w->peaks->left)[0], (PeakBucket{0.0f, 2 * step}));
    EXPECT_EQ((*w->peaks->right)[0], (PeakBucket{-2 * step, 0.0f}));
    // Frames 2,999,997..2,999,999 are 19,997..19,999 on the left.
    EXPECT_EQ(w->peaks->left->back(), (PeakBucket{19997 * step, 19999 * step}));
    // Each frame's mean is (v + −v) / 2 = 0, so every window mean is 0.
    EXPECT_TRUE(std::all_of(w->envelope->begin(), w->envelope->end(), [](float v) { return v == 0.0f; }));
  }
}

TEST(PeakAnalysis, BucketsTakeMinMaxAndEnvelopeTheWindowMean) {
  // At 4,000,000 expected frames, the mono list is presized to 4,000,000 / 4 = 1,000,000 buckets.
  auto acc = new_peak_accumulator(16000, 2, 4'000'000);  // bucket_frames 4, window 2
  EXPECT_EQ(acc.bucket_frames, 4u);
  EXPECT_EQ(acc.envelope_window, 2u);
  EXPECT_EQ(acc.mono.size(), 1'000'000u);
  accumulate_peaks(acc, NAN, NAN, 0.0f, NAN, 0.0f);  // a NaN stored is replaced by the next value
  accumulate_peaks(acc, -0.5f, 0.25f, 0.5f, 0.1f, -0.2f);
  accumulate_peaks(acc, -0.1f, 0.75f, 0.25f, -0.3f, 0.4f);
  EXPECT_EQ(acc.mono[0], (PeakBucket{-0.5f, 0.75f}));
  // Left goes NaN, then 0.1, then −0.3. The NaN is displaced, leaving −0.3..0.1.
  EXPECT_EQ((*acc.left)[0], (PeakBucket{-0.3f, 0.1f}));
  EXPECT_EQ((*acc.right)[0], (PeakBucket{-0.2f, 0.4f}));
  // Buckets no frame reached hold kEmptyBucket until finish_peaks trims them. Three frames fit in
  // one bucket of 4, so one bucket is left.
  EXPECT_EQ(acc.mono[1], kEmptyBucket) << "a bucket no frame reached";
  const auto done = finish_peaks(std::move(acc));
  EXPECT_EQ(done.peaks.frames, 3u);
  EXPECT_EQ(done.peaks.mono.size(), 1u);
  EXPECT_EQ(done.envelope, (std::vector<float>{0.25f, 0.25f}));  // (0 + 0.5) / 2, then 0.25 / 1
  // The envelope rate is the sample rate divided by the window: 16000 / 2 = 8000.
  EXPECT_EQ(done.envelope_rate, 8000u);

  // No frame at all: one empty bucket, no envelope; mono has no side lists.
  auto mono = new_peak_accumulator(0, 1, 0);
  EXPECT_FALSE(mono.left.has_value());
  const auto none = finish_peaks(std::move(mono));
  EXPECT_EQ(none.peaks.mono, std::vector<PeakBucket>{kEmptyBucket});
  EXPECT_TRUE(none.envelope.empty());
  EXPECT_EQ(none.envelope_rate, 1u);

  // More frames than expected extend the lists.
  auto grow = new_peak_accumulator(8000, 1, 2);
  for (int i = 0; i < 5; ++i) accumulate_peaks(grow, 0.1f * i, 0.1f * i, 0.0f, std::nullopt, std::nullopt);
  EXPECT_EQ(finish_peaks(std::move(grow)).peaks.mono.size(), 5u);
}

// The block form gathers a bucket's frames before widening it; it must give
// exactly what the per-frame rule gives, whatever the block sizes, for
// samples beyond the unit range, NaNs (also as a bucket's first value) and
// more frames than expected.
TEST(PeakAnalysis, BlocksGiveExactlyThePerFrameResult) {
  struct Case {
    std::uint64_t channels;
    std::uint64_t expected_frames;  // sets bucket_frames and the window
    std::uint64_t frames;
  };
  // The last case expects 10 frames but feeds 300, covering growth past the presized lists.
  const std::vector<Case> cases = {{1, 3'000'000, 5000}, {2, 7'000'000, 6001}, {3, 2'000'000, 4097}, {2, 10, 300}};
  for (const auto& c : cases) {
    // Seeding with the frame count makes each case's random samples repeatable.
    std::mt19937 rng(static_cast<unsigned>(c.frames));
    std::uniform_real_distribution<float> value(-1.5f, 1.5f);
    std::vector<float> samples(c.frames * c.channels);
    for (auto& v : samples) v = value(rng);
    // NaNs every 997th sample, including sample 0, put a NaN first in the first bucket and scatter
    // others through the data.
    for (std::size_t i = 0; i < samples.size(); i += 997) samples[i] = NAN;
    samples[0] = NAN;

    // The reference applies the per-frame rule by hand. It clamps each sample to [−1, 1], takes
    // the channel min and max, and averages in double. Left and right are the first two channels
    // when there are at least two.
    auto per_frame = new_peak_accumulator(44100, c.channels, c.expected_frames);
    for (std::uint64_t f = 0; f < c.frames; ++f) {
      const float* frame = samples.data() + f * c.channels;
      float lo = std::clamp(frame[0], -1.0f, 1.0f), hi = lo;
      double sum = lo;
      for (std::uint64_t ch = 1; ch < c.channels; ++ch) {
        const float v = std::clamp(frame[ch], -1.0f, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        sum += v;
      }
      std::optional<float> left, right;
      if (c.channels >= 2) {
        left = std::clamp(frame[0], -1.0f, 1.0f);
        right = std::clamp(frame[1], -1.0f, 1.0f);
      }
      accumulate_peaks(per_frame, lo, hi, static_cast<float>(sum / static_cast<double>(c.channels)), left, right);
    }
    auto blocks = new_peak_accumulator(44100, c.channels, c.expected_frames);
    // Block sizes range over 0–40 frames, so empty blocks and blocks crossing bucket and window
    // edges both occur.
    std::uniform_int_distribution<std::uint64_t> block(0, 40);
    for (std::uint64_t f = 0; f < c.frames;) {
      const std::uint64_t n = std::min(block(rng), c.frames - f);
      accumulate_frames(blocks, samples.data() + f * c.channels, n, c.channels);
      f += n;
    }
    // The same frames in parts at once, split where nothing carries over.
    std::vector<FinishedPeaks> in_parts;
    for (const std::uint64_t parts : {2, 3, 4}) {
      auto whole = new_peak_accumulator(44100, c.channels, c.expected_frames);
      // The split points must be increasing and fall on both bucket and envelope-window
      // boundaries, so no partial bucket or window straddles a split.
      const auto points = split_points(whole, c.frames, parts);
      ASSERT_EQ(points.size(), parts - 1) << parts;
      for (std::size_t p = 0; p < points.size(); ++p) {
        EXPECT_EQ(points[p] % whole.bucket_frames, 0u);
        EXPECT_EQ(points[p] % whole.envelope_window, 0u);
        if (p > 0) EXPECT_GT(points[p], points[p - 1]);
      }
      if (parts == 2) {
        // A copy fed one frame stands mid-bucket unless bucket and window are both 1 frame, so
        // appending a continuation to it must be refused.
        auto wrong = whole;
        accumulate_frames(wrong, samples.data(), 1, c.channels);
        EXPECT_EQ(append_continuation(wrong, continuation_accumulator(whole, 1)),
                  whole.bucket_frames == 1 && whole.envelope_window == 1)
            << "only a split point can take a continuation";
      }
      // The first part goes straight into `whole`. Each later part is accumulated into its own
      // continuation, sized for its frames, then appended in order.
      accumulate_frames(whole, samples.data(), points[0], c.channels);
      for (std::size_t p = 0; p < points.size(); ++p) {
        const std::uint64_t to = p + 1 < points.size() ? points[p + 1] : c.frames;
        auto later = continuation_accumulator(whole, to - points[p]);
        accumulate_frames(later, samples.data() + points[p] * c.channels, to - points[p], c.channels);
        ASSERT_TRUE(append_continuation(whole, std::move(later))) << parts << " parts, part " << p;
      }
      in_parts.push_back(finish_peaks(std::move(whole)));
    }
    const auto a = finish_peaks(std::move(per_frame));
    const auto b = finish_peaks(std::move(blocks));
    auto same = [](const std::vector<PeakBucket>& x, const std::vector<PeakBucket>& y) {
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        // Floats are compared by their bits, so NaNs with equal bits match and +0 and −0 do not.
        auto eq = [](float p, float q) { return std::bit_cast<std::uint32_t>(p) == std::bit_cast<std::uint32_t>(q); };
        if (!eq(x[i].first, y[i].first) || !eq(x[i].second, y[i].second)) return false;
      }
      return true;
    };
    // When more frames are expected than kTargetBuckets, buckets must span several frames.
    if (c.expected_frames > kTargetBuckets) EXPECT_GT(a.peaks.bucket_frames, 1u) << c.channels;
    // In blocks, then in 2, 3 and 4 parts: each exactly the per-frame result.
    std::vector<const FinishedPeaks*> others = {&b};
    for (const auto& h : in_parts) others.push_back(&h);
    for (std::size_t k = 0; k < others.size(); ++k) {
      const FinishedPeaks& o = *others[k];
      // Entry 0 is the block run. Entries 1–3 are the 2-, 3- and 4-part runs, hence k + 1 parts.
      const std::string how = k == 0 ? "in blocks" : fmt::format("in {} parts", k + 1);
      EXPECT_TRUE(same(a.peaks.mono, o.peaks.mono)) << c.channels << " channels, " << how;
      EXPECT_EQ(a.peaks.left.has_value(), o.peaks.left.has_value());
      if (a.peaks.left && o.peaks.left) {
        EXPECT_TRUE(same(*a.peaks.left, *o.peaks.left)) << how;
        EXPECT_TRUE(same(*a.peaks.right, *o.peaks.right)) << how;
      }
      EXPECT_EQ(a.peaks.frames, o.peaks.frames) << how;
      ASSERT_EQ(a.envelope.size(), o.envelope.size()) << how;
      // The envelope is compared bytewise for the same exactness as the buckets.
      EXPECT_EQ(std::memcmp(a.envelope.data(), o.envelope.data(), a.envelope.size() * sizeof(float)), 0) << how;
    }
  }
}

}  // namespace
