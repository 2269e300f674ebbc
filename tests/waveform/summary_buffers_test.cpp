#include "gui_app/waveform/audio_file/summary_buffers.h"

#include "gui_app/waveform/audio_file/file_io.h"
#include "gui_app/waveform/audio_file/wav_decode.h"
#include "waveform_test_support.h"

namespace {

using namespace waveform_test;

// Released level storage is handed to the next level it fits, never while
// an owner still holds it, never far too big, and the pool stays bounded.
TEST(WaveformSummaryPool, ReleasedStorageIsReusedOnlyWhenFreeAndFitting) {
  drain_summary_pool();
  const std::size_t count = 100'000;
  auto a = new_summary_buckets(count);
  a->assign(count, {0.5f, 0.5f});
  const auto* storage = a->data();
  auto held = new_summary_buckets(count);
  EXPECT_NE(held->data(), storage);

  a.reset();
  EXPECT_EQ(summary_pool_counters().pooled_bytes, count * 8);
  auto too_small = new_summary_buckets(count / 3);  // would waste more than it uses
  EXPECT_EQ(summary_pool_counters().pooled_bytes, count * 8);
  auto b = new_summary_buckets(count - 10);
  EXPECT_TRUE(b->empty()) << "reused storage starts empty";
  EXPECT_GE(b->capacity(), count - 10);
  b->resize(count - 10);
  EXPECT_EQ(b->data(), storage);
  EXPECT_EQ(summary_pool_counters().pooled_bytes, 0u);

  // More than the pool holds is freed, not kept.
  auto big = new_summary_buckets(kSummaryPoolBytes / 8 + 1);
  big->resize(1);
  big.reset();
  EXPECT_LE(summary_pool_counters().pooled_bytes, kSummaryPoolBytes);
  EXPECT_EQ(summary_pool_counters().pooled_bytes, 0u);
  drain_summary_pool();
}

// Summaries built and read back into reused storage are the ones stored.
TEST(WaveformSummaryPool, HitsIntoReusedStorageEqualTheStoredRecord) {
  ombrel_testing::TempDir dir, cache;
  drain_summary_pool();
  const auto path = dir / "reuse.wav";
  audio_decode_test::write_file(path, audio_decode_test::wav_16(8000, 2, noise(2 * 30000, 0.7f, 9)));
  const auto bytes = ombrel::audio::make_shared_bytes(file_bytes(path));
  const auto before = summary_pool_counters().reused;
  std::optional<LoadedSample> first;
  {
    auto decoded = decode_wav_frames(path, bytes);
    ASSERT_TRUE(decoded.has_value());
    first = *decoded;
    store_cached_waveform_in(cache.path(), *first);
  }
  for (int round = 0; round < 3; ++round) {
    auto hit = load_cached_waveform_in(cache.path(), path, bytes);
    ASSERT_TRUE(hit.has_value());
    expect_same_sample(*first, *hit);
    auto again = decode_wav_frames(path, bytes);  // built into storage the hit before released
    ASSERT_TRUE(again.has_value());
    expect_same_sample(*first, *again);
  }
  EXPECT_GT(summary_pool_counters().reused, before);
  drain_summary_pool();
}

}  // namespace

namespace {

// Storage taken ahead for every level has each level's room, empty, and is
// handed out once; asked for more than it holds, new storage comes instead.
TEST(WaveformSummaryPool, StorageTakenAheadHasEachLevelsRoom) {
  struct Case {
    std::uint64_t frames;
    std::vector<std::uint64_t> buckets;
  };
  const std::vector<Case> cases = {{0, {4}}, {1, {4}}, {5, {20, 12, 8}}, {9, {36, 20, 12, 8}}};
  for (const auto& c : cases) {
    ASSERT_EQ(summary_level_count(c.frames), c.buckets.size()) << c.frames;
    SummaryStorage storage(c.frames);
    ASSERT_EQ(storage.levels(), c.buckets.size());
    for (std::size_t k = 0; k < c.buckets.size(); ++k) {
      EXPECT_EQ(summary_level_buckets(c.frames, k), c.buckets[k]) << c.frames << " level " << k;
      auto level = storage.take(k, c.buckets[k]);
      ASSERT_TRUE(level);
      EXPECT_TRUE(level->empty());
      EXPECT_GE(level->capacity(), c.buckets[k]);
    }
  }
  // A level asked for twice, or for more room than was taken, gets new storage.
  drain_summary_pool();
  SummaryStorage storage(1'000'000);
  auto first = storage.take(0, 4'000'000);
  const auto* taken = first->data();
  auto again = storage.take(0, 4'000'000);
  EXPECT_NE(again->data(), taken);
  auto bigger = storage.take(1, 4'000'000);
  EXPECT_GE(bigger->capacity(), 4'000'000u);
}

}  // namespace
